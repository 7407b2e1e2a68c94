/*
 * Plugs one CQtServices object into the core's message, question and wait-cursor sinks, so core
 * code gets modal boxes and a busy window without knowing Qt. Wait-cursor calls reach SetBusy,
 * which counts nesting; while the count is above zero an application-wide event filter drops user
 * input. KeepResponsive runs pending events under that filter, so paints and timers go on while
 * keys and clicks are refused. The static functions reach the object through s_pServices and share
 * the timer and the Escape flag with it.
 */
#include "platform/qt/QtServices.h"

#include "platform/qt/ModalHook.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QVBoxLayout>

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

// The object the static functions act for: the one constructed last, null when there is none.
CQtServices* s_pServices = nullptr;
int s_nResponsiveMs = 50;
// Restarted when a wait begins and after each KeepResponsive run.
QElapsedTimer s_sinceResponsive;
bool s_bEscapePressed = false; ///< since the wait cursor last went up

/// What the user does to the window; refused while the window is busy.
bool IsUserInput(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    // Accelerators arrive as these two events, so refusing key presses alone would let menu
    // commands run in the middle of a load.
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    // A close() made by the program itself is not spontaneous and still goes through.
    case QEvent::Close:
        return event->spontaneous(); // the window manager's close button
    default:
        return false;
    }
}

} // namespace

CLongMessageBox::CLongMessageBox(const QString& caption, const QString& text, QWidget* parent, bool question)
    : QDialog(parent)
{
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    m_pText = new QPlainTextEdit(text, this);
    m_pText->setReadOnly(true);
    m_pText->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_pText);
    auto* buttons = new QDialogButtonBox(question ? QDialogButtonBox::Yes | QDialogButtonBox::No : QDialogButtonBox::Ok, this);
    // Yes and OK both carry the accept role and No the reject role, so the result code alone gives
    // the answer.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // About 80 columns and 20 lines of the box's text; the rest scrolls.
    const QFontMetrics metrics(m_pText->font());
    // With an x 7 pixels wide and a line spacing of 15, the box is 600 by 380.
    resize(metrics.horizontalAdvance(QLatin1Char('x')) * 80 + 40, metrics.lineSpacing() * 20 + 80);
}

CQtServices::CQtServices(QString appTitle)
    : m_strAppTitle(std::move(appTitle))
{
    // The lambdas capture this, so the destructor has to put the previous sinks back before the
    // object is gone.
    m_previousMessageSink = SetMessageSink([this](const MessageRequest& request) { Show(request); });
    m_previousQuestionSink = SetQuestionSink([this](const MessageRequest& request) { return Show(request, true); });
    m_previousCursorSink = SetWaitCursorSink([this](bool busy) { SetBusy(busy); });
    s_pServices = this;
}

CQtServices::~CQtServices()
{
    // Ends waits still open, or the override cursor and the event filter would stay behind.
    while (m_nWaitDepth > 0)
        SetBusy(false);
    SetMessageSink(std::move(m_previousMessageSink));
    SetQuestionSink(std::move(m_previousQuestionSink));
    SetWaitCursorSink(std::move(m_previousCursorSink));
    if (s_pServices == this)
        s_pServices = nullptr;
}

bool CQtServices::Show(const MessageRequest& request, bool question)
{
    // Some texts carry 0x03 bytes that once asked for centred lines.
    QString text = QString::fromStdString(request.text).remove(QChar(0x03));
    QString caption = request.caption.empty() ? m_strAppTitle : QString::fromStdString(request.caption);
    // The user must be able to read the box: no wait cursor over it.
    const bool busy = QApplication::overrideCursor() != nullptr;
    // Override cursors stack: the arrow goes on top and is popped below, which brings the wait
    // cursor back.
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    bool yes = false;
    if (text.count('\n') >= LONG_MESSAGE_LINES) {
        CLongMessageBox box(caption, text, m_pParent, question);
        // This box returns a dialog code, while the QMessageBox below returns the button pressed,
        // hence the two comparisons.
        yes = RunModal(box) == QDialog::Accepted;
    } else {
        QMessageBox box(BoxIcon(request.icon), caption, text,
                        question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, m_pParent);
        yes = RunModal(box) == QMessageBox::Yes;
    }
    if (busy)
        QApplication::restoreOverrideCursor();
    // OK in a long message is Accepted too, so a plain message is masked to false here.
    return question && yes;
}

// Only the outermost pair acts: for begin, begin, end, end the depth goes 1, 2, 1, 0, and the
// cursor and filter change at the first and last step. An end without a begin is ignored.
void CQtServices::SetBusy(bool busy)
{
    if (busy) {
        if (m_nWaitDepth++ == 0) {
            // An Escape from an earlier wait must not stop this operation.
            s_bEscapePressed = false;
            QApplication::setOverrideCursor(Qt::WaitCursor);
            qApp->installEventFilter(this);
            s_sinceResponsive.start();
        }
    } else if (m_nWaitDepth > 0) {
        if (--m_nWaitDepth == 0) {
            qApp->removeEventFilter(this);
            QApplication::restoreOverrideCursor();
        }
    }
}

bool CQtServices::eventFilter(QObject* watched, QEvent* event)
{
    // A dialog shown meanwhile (a message of the load) takes its input.
    if (m_nWaitDepth > 0 && !QApplication::activeModalWidget() && IsUserInput(event)) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            s_bEscapePressed = true; // refused like any key, but a long operation may stop for it
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void CQtServices::KeepResponsive()
{
    // With a dialog up the filter lets input through, so events are not run from here then.
    if (!s_pServices || s_pServices->m_nWaitDepth == 0 || QApplication::activeModalWidget())
        return;
    static bool running = false; // a timer run from here may report progress itself
    // With an interval of 50, a call after 30 ms returns and one after 60 ms runs the events; with
    // 0 every call that is not nested does.
    if (running || (s_sinceResponsive.isValid() && s_sinceResponsive.elapsed() < s_nResponsiveMs))
        return;
    running = true;
    QCoreApplication::processEvents();
    running = false;
    // Started after the events, so the time they took does not count towards the next interval.
    s_sinceResponsive.start();
}

bool CQtServices::IsBusy()
{
    return s_pServices && s_pServices->m_nWaitDepth > 0;
}

// The flag outlives the wait, so the depth is checked as well. Escape is noticed only when events
// are processed, so a long operation must also call KeepResponsive.
bool CQtServices::EscapePressed()
{
    return s_bEscapePressed && s_pServices && s_pServices->m_nWaitDepth > 0;
}

void CQtServices::SetResponsiveInterval(int ms)
{
    s_nResponsiveMs = ms;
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
