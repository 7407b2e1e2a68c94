#include "platform/qt/QtServices.h"

#include "platform/qt/ModalHook.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPalette>

namespace {

QMessageBox::Icon BoxIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

CQtServices::CQtServices(QString appTitle)
    : m_strAppTitle(std::move(appTitle))
{
    m_previousMessageSink = SetMessageSink([this](const MessageRequest& request) { Show(request); });
    m_previousCursorSink = SetWaitCursorSink([this](bool busy) { SetBusy(busy); });
}

CQtServices::~CQtServices()
{
    while (m_nWaitDepth > 0)
        SetBusy(false);
    SetMessageSink(std::move(m_previousMessageSink));
    SetWaitCursorSink(std::move(m_previousCursorSink));
}

void CQtServices::Show(const MessageRequest& request)
{
    // Some texts carry 0x03 bytes that once asked for centred lines.
    QString text = QString::fromStdString(request.text).remove(QChar(0x03));
    QString caption = request.caption.empty() ? m_strAppTitle : QString::fromStdString(request.caption);
    QMessageBox box(BoxIcon(request.icon), caption, text, QMessageBox::Ok, m_pParent);
    // The user must be able to read the box: no wait cursor over it.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    RunModal(box);
    if (busy)
        QApplication::restoreOverrideCursor();
}

void CQtServices::SetBusy(bool busy)
{
    if (busy) {
        if (m_nWaitDepth++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_nWaitDepth > 0) {
        if (--m_nWaitDepth == 0)
            QApplication::restoreOverrideCursor();
    }
}

void SetDialogBkColor(QColor background, QColor textColor)
{
    QPalette palette = QApplication::palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button})
        palette.setColor(role, background);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(role, textColor);
    // QMessageBox and QFileDialog inherit QDialog, so both take it.
    QApplication::setPalette(palette, "QDialog");
}
