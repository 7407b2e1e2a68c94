/*
 * Turns the row selected in the reference list into a source position that the host window is
 * asked to show. The list holds either one name's references or the places a query found; RefPlace
 * resolves a row of both kinds, so the rest need not tell them apart. User moves, new content and
 * SelectRef all end in OnSelChange, which passes the position to the host. The database is kept as
 * a pointer, so it must stay alive while its rows are shown.
 */
#include "lists/CRefListView.h"

#include "lists/CRefListModel.h"
#include "lists/CPaneHost.h"
#include "platform/qt/SourceString.h"
#include "store/CBrowsableDatabase.h"
#include "store/CSourceFile.h"
#include "store/CViewedFile.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

namespace {
/// Characters of a source line a tool tip shows; a longer line is cut.
constexpr int TIP_LINE_MAX = 200;
}

// ---- CRefListBox ------------------------------------------------------------

bool CRefListBox::OnChar(int ch, bool shift)
{
    if (ch == 13 && m_pFrame)
        m_pFrame->AddToHistory();
    if (ch == 9)
        MovePane(shift);
    // Enter and Tab also go on to the default handling after the host has been told.
    return true;
}

void CRefListBox::OnRButtonUp()
{
    // The right button does not select, so the entry made is for the current selection, not for
    // the row under the pointer.
    if (m_pFrame)
        m_pFrame->AddToHistory();
}

QString CRefListBox::ItemToolTip(int i) const
{
    const auto* view = dynamic_cast<const CRefListView*>(parent());
    if (!view)
        return {};
    const QString place = view->FullPlace(i);
    QString text = view->SourceText(i).trimmed();
    if (text.size() > TIP_LINE_MAX)
        text = text.left(TIP_LINE_MAX) + QStringLiteral("...");
    // Without source text the tip is the place alone; without a place it is empty, which means no
    // tip.
    return place.isEmpty() || text.isEmpty() ? place : place + QLatin1Char('\n') + text;
}

// ---- CRefListView -----------------------------------------------------------

CRefListView::CRefListView(QWidget* parent)
    : QWidget(parent), m_pModel(new CRefListModel(this)), m_list(this)
{
    PlaceListInPane(this, m_list, m_pModel, QStringLiteral("Reference list"));
    // The caption: one line above the rows, plain text, no focus.
    m_caption.setTextFormat(Qt::PlainText);
    m_caption.setContentsMargins(CListLineDelegate::TEXT_INDENT, 0, 0, 0);
    m_caption.setBuddy(&m_list); // a screen reader hears the caption as the list's label
    // Has to follow PlaceListInPane: the cast relies on the pane already having a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, &m_caption);
    connect(&m_list, &CListBox::selChange, this, &CRefListView::OnSelChange);
}

void CRefListView::SetFrame(CPaneHost* frame)
{
    m_pFrame = frame;
    m_list.SetFrame(frame);
}

void CRefListView::SetName(const CBrowsableDatabase* database, std::uint32_t name)
{
    m_shows = Shows::References;
    m_pDatabase = database;
    m_nName = name;
    m_word = database && name < database->GetNameCount() ? std::string(database->GetNameAt(name)) : std::string();
    m_pModel->SetName(database, name);
    // SetCurSel sends no notification, hence the direct call after it. With no rows it clears the
    // selection, and OnSelChange then leaves the host alone.
    m_list.SetCurSel(0);
    OnSelChange();
}

void CRefListView::ShowPlaces(Shows what, const QString& caption, const CBrowsableDatabase* database,
                              std::vector<QueryPlace> places, const std::string& word)
{
    m_shows = what;
    m_word = word;
    if (database != m_pDatabase)
        m_nName = NO_POSITION; // no token of that database is kept
    m_pDatabase = database;
    m_caption.setText(caption);
    m_pModel->SetPlaces(database, std::move(places), what == Shows::Callers);
    m_list.SetCurSel(0);
    OnSelChange();
}

// In places mode the row number means nothing to the token, so its references are searched for the
// row's file and line. The first match wins: if references 4 and 5 share that line, the result is
// 4.
std::int32_t CRefListView::TokenRef() const
{
    const std::int32_t j = GetCurSel();
    if (m_shows == Shows::References)
        return j;
    const QueryPlace* place = PlaceAt(j);
    if (!place || !m_pDatabase || m_nName >= m_pDatabase->GetNameCount())
        return -1;
    std::int32_t found = -1;
    m_pDatabase->VisitRefs(m_nName, [&](std::uint32_t k, const CRefEntry& ref) {
        // Goes on to the next reference, but stops before a position that would not fit the signed
        // result.
        if (ref.file != place->file || ref.line != place->line)
            return k < INT32_MAX;
        found = static_cast<std::int32_t>(k);
        return false;
    });
    return found;
}

// Returns false with file and line untouched when the row has no place, -1 for no selection
// included. On success line is 0-based and capped at INT32_MAX.
bool CRefListView::RefPlace(int j, CViewedFile& file, std::int32_t& line) const
{
    if (j < 0 || j >= m_list.GetCount())
        return false;
    if (const QueryPlace* place = PlaceAt(j)) {
        if (!m_pDatabase || place->file >= m_pDatabase->GetSourceFileCount())
            return false;
        file = CViewedFile(m_pDatabase, place->file);
        line = static_cast<std::int32_t>(std::min<std::uint64_t>(place->line, INT32_MAX));
        return true;
    }
    if (!m_pDatabase)
        return false;
    const CRefEntry ref = m_pDatabase->GetRef(m_nName, static_cast<std::uint32_t>(j));
    if (ref.file >= m_pDatabase->GetSourceFileCount())
        return false;
    file = CViewedFile(m_pDatabase, ref.file);
    line = static_cast<std::int32_t>(std::min<std::uint32_t>(ref.line, INT32_MAX));
    return true;
}

void CRefListView::OnSelChange()
{
    CViewedFile file;
    std::int32_t line = 0;
    if (RefPlace(GetCurSel(), file, line) && m_pFrame)
        m_pFrame->ShowSource(file, line, m_word, TokenRef());
}

void CRefListView::SelectRef(std::int32_t j)
{
    m_list.SetCurSel(j);
    OnSelChange();
}

QString CRefListView::FullPlace(int j) const
{
    CViewedFile file;
    std::int32_t line = 0;
    if (!RefPlace(j, file, line))
        return {};
    // Shown 1-based; widened first because a line capped at INT32_MAX would overflow when 1 is
    // added.
    return QStringLiteral("%1 : %2").arg(SourceString(file.GetPath())).arg(std::int64_t{line} + 1);
}

QString CRefListView::SourceText(int j) const
{
    CViewedFile file;
    std::int32_t line = 0;
    if (!RefPlace(j, file, line))
        return {};
    return SourceString(ReadLineOfFile(file.GetPath(), static_cast<std::uint64_t>(line)));
}

QString CRefListView::LineWithPath(int j) const
{
    CViewedFile file;
    std::int32_t line = 0;
    if (!RefPlace(j, file, line))
        return {};
    return m_list.ItemText(j) + QStringLiteral("  ") + SourceString(file.GetPath());
}
