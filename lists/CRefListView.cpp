#include "lists/CRefListView.h"

#include "lists/CRefListModel.h"
#include "shell/CSplitter.h"
#include "store/CBrowsableDatabase.h"
#include "store/CRefList.h"
#include "store/CSourceFile.h"

#include <QVBoxLayout>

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
    return true;
}

void CRefListBox::OnRButtonUp()
{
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
    return place.isEmpty() || text.isEmpty() ? place : place + QLatin1Char('\n') + text;
}

// ---- CRefListView -----------------------------------------------------------

CRefListView::CRefListView(QWidget* parent)
    : QWidget(parent), m_pModel(new CRefListModel(this)), m_list(this)
{
    PlaceListInPane(this, m_list, m_pModel);
    // The caption is one line of the pane's own font above the rows; it
    // takes no focus and is never cut into two lines.
    m_caption.setTextFormat(Qt::PlainText);
    m_caption.setContentsMargins(CListLineDelegate::TEXT_INDENT, 0, 0, 0);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, &m_caption);
    connect(&m_list, &CListBox::selChange, this, &CRefListView::OnSelChange);
}

void CRefListView::SetFrame(CSplitter* frame)
{
    m_pFrame = frame;
    m_list.SetFrame(frame);
}

void CRefListView::SetRefList(CRefList* list)
{
    m_pRefList = list;
    m_shows = Shows::References;
    m_pPlacesDatabase = nullptr;
    m_pModel->SetRefList(list);
    m_list.SetCurSel(0);
    OnSelChange();
}

void CRefListView::ShowPlaces(Shows what, const QString& caption, const CBrowsableDatabase* database,
                              std::vector<QueryPlace> places)
{
    m_shows = what;
    m_pPlacesDatabase = database;
    m_caption.setText(caption);
    m_pModel->SetPlaces(database, std::move(places), what == Shows::Callers);
    m_list.SetCurSel(0);
    OnSelChange();
}

std::int16_t CRefListView::TokenRef() const
{
    const std::int16_t j = GetCurSel();
    if (m_shows == Shows::References || !m_pRefList)
        return m_pRefList ? j : -1;
    const QueryPlace* place = PlaceAt(j);
    if (!place)
        return -1;
    for (std::int16_t k = 0; k < m_pRefList->GetCount(); ++k)
        if (m_pRefList->GetFileIndex(k) == place->file && m_pRefList->GetLine(k) == place->line)
            return k;
    return -1;
}

void CRefListView::OnSelChange()
{
    if (const QueryPlace* place = PlaceAt(GetCurSel())) {
        if (m_pFrame)
            m_pFrame->ShowFileLine(place->file, place->line);
        return;
    }
    if (!m_pRefList || m_list.GetCount() == 0)
        return;
    const std::int16_t j = GetCurSel();
    if (j < 0 || j >= m_pRefList->GetCount())
        return;
    if (m_pFrame)
        m_pFrame->ShowSource(m_pRefList->GetFile(j), m_pRefList->GetLine(j));
}

void CRefListView::SelectRef(std::int16_t j)
{
    m_list.SetCurSel(j);
    OnSelChange();
}

bool CRefListView::PlaceOf(int j, std::string& path, std::uint64_t& line) const
{
    if (const QueryPlace* place = PlaceAt(j)) {
        if (!m_pPlacesDatabase || place->file >= m_pPlacesDatabase->GetSourceFileCount())
            return false;
        path = m_pPlacesDatabase->GetFilePath(place->file);
        line = place->line;
        return true;
    }
    if (m_shows != Shows::References || !m_pRefList || j < 0 || j >= m_pRefList->GetCount())
        return false;
    const auto k = static_cast<std::int16_t>(j);
    const CSourceFile* file = m_pRefList->GetFile(k);
    if (!file)
        return false;
    path = file->GetPath();
    line = m_pRefList->GetLine(k);
    return true;
}

QString CRefListView::FullPlace(int j) const
{
    std::string path;
    std::uint64_t line = 0;
    if (!PlaceOf(j, path, line))
        return {};
    return QStringLiteral("%1 : %2").arg(QString::fromLocal8Bit(path.c_str())).arg(line + 1);
}

QString CRefListView::SourceText(int j) const
{
    std::string path;
    std::uint64_t line = 0;
    if (!PlaceOf(j, path, line))
        return {};
    return QString::fromLocal8Bit(ReadLineOfFile(path, line).c_str());
}

QString CRefListView::LineWithPath(int j) const
{
    std::string path;
    std::uint64_t line = 0;
    if (!PlaceOf(j, path, line))
        return {};
    return m_list.ItemText(j) + QStringLiteral("  ") + QString::fromLocal8Bit(path.c_str());
}
