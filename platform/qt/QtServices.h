// Connects the core's message-box, wait-cursor and background-job services to Qt, and sets
// the dialog colours. The status line is connected by the main frame, which
// owns the message pane.
#pragma once

#include "platform/core/MessageBox.h"
#include "platform/core/WaitCursor.h"
#include "platform/qt/WindowThread.h"

#include <QColor>
#include <QObject>
#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QWidget;

/// A message of LONG_MESSAGE_LINES lines or more (many newer source files)
/// does not fit a message box: it is shown in one that scrolls, with OK (a
/// question: with Yes and No).
constexpr int LONG_MESSAGE_LINES = 20;

class CLongMessageBox : public QDialog {
public:
    /// question: Yes (accepts) and No (rejects) instead of OK.
    CLongMessageBox(const QString& caption, const QString& text, QWidget* parent, bool question = false);
    QPlainTextEdit* TextView() const { return m_pText; }

private:
    QPlainTextEdit* m_pText;
};

/// While it exists, ShowMessage shows a modal QMessageBox (through RunModal;
/// a CLongMessageBox for a long text), AskMessages the same with Yes and No,
/// and the wait cursor is the application's override cursor. While the wait
/// cursor is up (a load, a save, an indexing run on the window's thread), the
/// window refuses the user's input, and KeepResponsive lets it repaint.
class CQtServices : public QObject {
public:
    /// appTitle: the caption of message boxes that name none.
    explicit CQtServices(QString appTitle);
    ~CQtServices(); ///< restores the previous sinks and cursor
    CQtServices(const CQtServices&) = delete;
    CQtServices& operator=(const CQtServices&) = delete;

    /// The window message boxes are centred on (may be null).
    void SetParentWindow(QWidget* parent) { m_pParent = parent; }

    /// Called from long operations' progress reports (SetProgress): while busy, at most
    /// every interval, runs the pending events (paints, timers, the queued
    /// opens of other instances, which wait) with the user's input refused.
    static void KeepResponsive();
    /// Whether Escape was pressed since the wait cursor went up: a long
    /// operation that can stop (indexing into a large database) stops.
    static bool EscapePressed();
    /// Milliseconds between two KeepResponsive runs (tests use 0).
    static void SetResponsiveInterval(int ms);
    /// The wait cursor is up: a load, a save or an indexing run is under way.
    static bool IsBusy();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Shows the box; a question's answer: true for Yes.
    bool Show(const MessageRequest& request, bool question = false);
    void SetBusy(bool busy);

    QString m_strAppTitle;
    QWidget* m_pParent = nullptr;
    int m_nWaitDepth = 0; ///< nested Begin/EndWaitCursor calls outstanding
    MessageSink m_previousMessageSink;
    QuestionSink m_previousQuestionSink;
    WaitCursorSink m_previousCursorSink;
    CWindowThreadPoster m_poster; ///< background jobs hand their results to the event loop
};

/// Dialogs and message boxes get this background with text of textColor
/// (light grey and black by default).
void SetDialogBkColor(QColor background = QColor(192, 192, 192), QColor textColor = QColor(0, 0, 0));
