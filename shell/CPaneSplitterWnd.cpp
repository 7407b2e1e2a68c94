/*
 * Gives the splitter bars that, on release of the left button, ask the owning child window to
 * return the focus to its current pane.
 */
#include "shell/CPaneSplitterWnd.h"

#include "shell/CSplitter.h"

#include <QMouseEvent>
#include <QSplitterHandle>

namespace {

/// A splitter bar that hands the focus back when the left button is released.
class CPaneSplitterHandle : public QSplitterHandle {
public:
    CPaneSplitterHandle(Qt::Orientation orientation, CPaneSplitterWnd* parent)
        : QSplitterHandle(orientation, parent), m_pSplitter(parent)
    {
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The base class ends its own handling of the drag before the focus moves.
        QSplitterHandle::mouseReleaseEvent(event);
        // The owner is looked up at each release, since it is null until SetOwner is called.
        if (event->button() == Qt::LeftButton && m_pSplitter->GetOwner())
            m_pSplitter->GetOwner()->RestorePaneFocus();
    }

private:
    CPaneSplitterWnd* m_pSplitter;
};

} // namespace

CPaneSplitterWnd::CPaneSplitterWnd(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent)
{
}

QSplitterHandle* CPaneSplitterWnd::createHandle()
{
    return new CPaneSplitterHandle(orientation(), this);
}
