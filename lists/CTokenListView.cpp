#include "lists/CTokenListView.h"

#include "lists/CSearchBuffer.h"
#include "lists/CTokenListModel.h"
#include "platform/core/StatusText.h"
#include "platform/qt/SourceString.h"
#include "resources/CommandIds.h"
#include "scanner/IdentChars.h"
#include "lists/CPaneHost.h"
#include "store/CBrowsableDatabase.h"

#include <QFocusEvent>

#include <string>

namespace {

/// The characters that extend the typed search: those of identifiers.
bool IsSearchCharacter(int ch)
{
    return ch >= 0 && ch < 256 && IsIdentChar(static_cast<unsigned char>(ch));
}

std::string Quoted(const char* lead, const char* text)
{
    return std::string(lead) + " \"" + text + "\"";
}

} // namespace

// ---- CTokenListBox ----------------------------------------------------------

CTokenListBox::CTokenListBox(CTokenListView* view) : CListBox(false, view), m_pView(view) {}

bool CTokenListBox::OnChar(int ch, bool shift)
{
    if (IsSearchCharacter(ch)) {
        // The first character starts a search; the next ones revise what it chose.
        const CPaneHost::Step step = g_searchBuffer.IsEmpty() ? CPaneHost::Step::Starts : CPaneHost::Step::Continues;
        g_searchBuffer.Append(static_cast<char>(ch)); // a 80th character is ignored
        m_pView->Find(g_searchBuffer.GetText(), true, step);
    } else if (ch == 9) {
        MovePane(shift);
        return false;
    } else if (ch == 8 && !g_searchBuffer.IsEmpty()) {
        g_searchBuffer.RemoveLast();
        if (g_searchBuffer.IsEmpty())
            SetStatusText("Empty search buffer");
        m_pView->Find(g_searchBuffer.GetText(), true, CPaneHost::Step::Continues);
    } else {
        g_searchBuffer.Clear();
        SetStatusText("Clear search buffer");
    }
    m_bSearchMessage = true;
    if (ch == 13 && m_pFrame)
        m_pFrame->AddToHistory();
    // The items carry no text, so the default handling would select nothing.
    return false;
}

void CTokenListBox::OnRButtonUp()
{
    if (m_pFrame)
        m_pFrame->AddToHistory();
}

bool CTokenListBox::Handles(int id) const
{
    return id == ID_HELP_CURRENT;
}

QString CTokenListBox::ItemToolTip(int i) const
{
    if (m_pDatabase && i >= 0 && static_cast<std::uint32_t>(i) < m_pDatabase->GetNameCount()) {
        const auto name = static_cast<std::uint32_t>(i);
        const std::string_view text = m_pDatabase->GetNameAt(name);
        if (text.size() > static_cast<std::size_t>(CTokenListModel::MAX_NAME))
            return QStringLiteral("%1 : %2")
                .arg(SourceString(text))
                .arg(m_pDatabase->GetNameRefCount(name));
    }
    return CListBox::ItemToolTip(i);
}

bool CTokenListBox::OnCommand(int id)
{
    if (id != ID_HELP_CURRENT)
        return false;
    const std::int32_t i = GetCurSel();
    m_bSearchMessage = false; // the help search writes its own message
    if (i >= 0 && m_pDatabase && static_cast<std::uint32_t>(i) < m_pDatabase->GetNameCount() && m_pFrame)
        m_pFrame->HelpOnWord(m_pDatabase->GetNameAt(static_cast<std::uint32_t>(i)).data());
    return true;
}

void CTokenListBox::focusOutEvent(QFocusEvent* event)
{
    // A menu opening or another program taking the activation does not end
    // the search; the focus going to another pane or window does.
    const Qt::FocusReason reason = event->reason();
    if (m_bSearchMessage && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
        m_bSearchMessage = false;
        SetStatusText("Ready");
    }
    CListBox::focusOutEvent(event);
}

// ---- CTokenListView ---------------------------------------------------------

CTokenListView::CTokenListView(QWidget* parent)
    : QWidget(parent), m_pModel(new CTokenListModel(this)), m_list(this)
{
    PlaceListInPane(this, m_list, m_pModel, QStringLiteral("Token list"));
    connect(&m_list, &CListBox::selChange, this, &CTokenListView::OnSelChange);
}

CTokenListView::~CTokenListView() = default;

void CTokenListView::SetDatabase(const CBrowsableDatabase* database)
{
    m_pDatabase = database;
    m_list.SetDatabase(database);
    m_pModel->SetDatabase(database);
}

void CTokenListView::SetFrame(CPaneHost* frame)
{
    m_pFrame = frame;
    m_list.SetFrame(frame);
}

void CTokenListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The framework's initial update: a database opened from a file shows
    // its tokens as soon as its window appears.
    if (!m_bInitialUpdateDone) {
        m_bInitialUpdateDone = true;
        FillList();
    }
}

void CTokenListView::FillList()
{
    m_pModel->Refill();
    m_list.SetCurSel(0);
    OnSelChange();
}

void CTokenListView::OnSelChange()
{
    ShowChosen(CPaneHost::Step::New);
}

void CTokenListView::ShowChosen(CPaneHost::Step step)
{
    const std::int32_t i = GetCurSel();
    if (!m_pDatabase || i < 0 || static_cast<std::uint32_t>(i) >= m_pDatabase->GetNameCount())
        return;
    if (m_pFrame)
        m_pFrame->ShowReferences(static_cast<std::uint32_t>(i), step);
}

void CTokenListView::SelectToken(std::int32_t i, bool notify)
{
    m_list.SetCurSel(i);
    if (notify)
        OnSelChange();
}

void CTokenListView::Find(const char* text, bool partial, CPaneHost::Step step)
{
    if (!text || !*text)
        return;
    std::uint32_t position = 0;
    const bool found = m_pDatabase && m_pDatabase->FindName(text, position);
    if (!found && !partial) {
        SetStatusText(Quoted("Can't find", text));
        return;
    }
    // A text after every token gives the position past the last item: the
    // selection stays where it is.
    if (position < static_cast<std::uint32_t>(m_list.GetCount()))
        m_list.SetCurSel(static_cast<std::int32_t>(position));
    ShowChosen(step);
    SetStatusText(Quoted("Find", text));
    if (partial)
        SetStatusText(Quoted("Searching for partial string", text));
}
