#include "lists/CRefListView.h"

#include "lists/CRefListModel.h"
#include "shell/CSplitter.h"
#include "store/CRefList.h"
#include "store/CSourceFile.h"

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
    m_pModel->SetRefList(list);
    m_list.SetCurSel(0);
    OnSelChange();
}

void CRefListView::OnSelChange()
{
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

QString CRefListView::FullPlace(int j) const
{
    if (!m_pRefList || j < 0 || j >= m_pRefList->GetCount() || !m_pRefList->GetFile(static_cast<std::int16_t>(j)))
        return {};
    const auto k = static_cast<std::int16_t>(j);
    return QStringLiteral("%1 : %2").arg(QString::fromLocal8Bit(m_pRefList->GetFile(k)->GetPath())).arg(m_pRefList->GetLine(k) + 1);
}

QString CRefListView::LineWithPath(int j) const
{
    if (!m_pRefList || j < 0 || j >= m_pRefList->GetCount() || !m_pRefList->GetFile(static_cast<std::int16_t>(j)))
        return {};
    return m_list.ItemText(j) + QStringLiteral("  ") + QString::fromLocal8Bit(m_pRefList->GetFile(static_cast<std::int16_t>(j))->GetPath());
}
