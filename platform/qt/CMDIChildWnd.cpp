/*
 * Asks the template before a document's last window closes, and on destruction deletes the
 * contents before reporting to it.
 */
#include "platform/qt/CMDIChildWnd.h"

#include "platform/qt/CDocTemplate.h"

#include <QCloseEvent>

CMDIChildWnd::CMDIChildWnd(CDocTemplate* docTemplate, CDocument* doc, QWidget* parent)
    : QMdiSubWindow(parent), m_pTemplate(docTemplate), m_pDocument(doc)
{
}

CMDIChildWnd::~CMDIChildWnd()
{
    delete widget();
    m_pTemplate->OnFrameDestroyed(this, m_pDocument);
}

void CMDIChildWnd::closeEvent(QCloseEvent* event)
{
    // This window is still in the list, so a count of 1 means it is the last.
    const bool lastWindow = m_pTemplate->FramesOf(m_pDocument).size() <= 1;
    if (lastWindow && !m_bCloseConfirmed && !m_pTemplate->SaveModified(m_pDocument)) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}
