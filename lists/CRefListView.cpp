#include "lists/CRefListView.h"

#include "lists/CRefListModel.h"
#include "shell/CSplitter.h"
#include "store/CRefList.h"
#include "store/CBrowsableDatabase.h"
#include "store/CSourceFile.h"
#include "store/CViewedFile.h"

#include <algorithm>
#include <cstdint>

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
    return view ? view->FullPlace(i) : QString();
}

// ---- CRefListView -----------------------------------------------------------

CRefListView::CRefListView(QWidget* parent)
    : QWidget(parent), m_pModel(new CRefListModel(this)), m_list(this)
{
    PlaceListInPane(this, m_list, m_pModel);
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
    m_pDatabase = nullptr;
    m_pModel->SetRefList(list);
    m_list.SetCurSel(0);
    OnSelChange();
}

void CRefListView::SetName(const CBrowsableDatabase* database, std::uint32_t name)
{
    m_pRefList = nullptr;
    m_pDatabase = database;
    m_nName = name;
    m_pModel->SetName(database, name);
    m_list.SetCurSel(0);
    OnSelChange();
}

bool CRefListView::RefPlace(int j, CViewedFile& file, std::int32_t& line) const
{
    if (j < 0 || j >= m_list.GetCount())
        return false;
    if (m_pRefList) {
        const auto k = static_cast<std::int16_t>(j);
        if (j >= m_pRefList->GetCount() || !m_pRefList->GetFile(k))
            return false;
        file = m_pRefList->GetFile(k);
        line = m_pRefList->GetLine(k);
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
        m_pFrame->ShowSource(file, line);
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
    return QStringLiteral("%1 : %2").arg(QString::fromLocal8Bit(file.GetPath())).arg(std::int64_t{line} + 1);
}

QString CRefListView::LineWithPath(int j) const
{
    CViewedFile file;
    std::int32_t line = 0;
    if (!RefPlace(j, file, line))
        return {};
    return m_list.ItemText(j) + QStringLiteral("  ") + QString::fromLocal8Bit(file.GetPath());
}
