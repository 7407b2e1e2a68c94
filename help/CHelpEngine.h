// The help engine: answers the platform's partial-key help call (WinHelp).
// Qt compressed help files (*.qch) are read with Qt Help: the index
// keywords that begin with the word are found; one opens its page at once,
// several are offered in a chooser, none shows the index at the nearest
// keyword. Pages appear in one help window of ours that stays open and is
// reused. A file that cannot be read gets a message.
#pragma once

#include "platform/qt/WinHelp.h"

#include <QDialog>
#include <QStringList>
#include <QTextBrowser>
#include <QWidget>

#include <map>
#include <memory>

class QHelpEngine;
class QListView;
class QListWidget;
class QStringListModel;
class QTemporaryDir;

/// Makes CHelpEngine the engine that answers WinHelp (at start-up).
void InstallHelpEngine();

/// The index keywords that a partial-key search for word finds, in index
/// order: those that begin with word, or whose name after leading "A::"
/// qualifiers does (so "strcpy" finds "std::strcpy"), without regard to case.
QStringList KeywordsBeginningWith(const QStringList& index, const QString& word);
/// Position of the first keyword of index (sorted without regard to case)
/// that is not below word; the last one when word is above all; -1 when empty.
int NearestKeyword(const QStringList& index, const QString& word);

/// A page viewer that reads the help file's own qthelp:// pages and images
/// from its help engine, each up to a size bound, and nothing else: no
/// local file, no device, no network. A link into the help file opens here;
/// a web or mail link goes to the desktop's browser; any other is not followed.
class CHelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    /// Bytes; a larger page or image of the help file is not shown.
    static constexpr qsizetype MAX_RESOURCE_BYTES = 32 * 1024 * 1024;

    explicit CHelpBrowser(QWidget* parent = nullptr);
    void SetEngine(QHelpEngine* engine) { m_pEngine = engine; }
    QVariant loadResource(int type, const QUrl& name) override;
    /// For tests: a smaller bound.
    void SetResourceLimit(qsizetype bytes) { m_nMaxBytes = bytes; }

private:
    void OnAnchorClicked(const QUrl& link);
    QUrl Resolved(const QUrl& name) const;

    QHelpEngine* m_pEngine = nullptr;
    qsizetype m_nMaxBytes = MAX_RESOURCE_BYTES;
};

/// The help window: the index of the file on the left, the page on the right.
class CHelpWindow : public QWidget {
    Q_OBJECT
public:
    CHelpWindow();

    /// Shows helpFile's index (keywords) with engine as the page source.
    void SetDocument(const QString& helpFile, QHelpEngine* engine, const QStringList& keywords);
    /// Opens url and brings the window to the front.
    void ShowPage(const QUrl& url);
    /// Selects the index entry at position row and brings the window to the front.
    void ShowIndexAt(int row);

    const QString& HelpFile() const { return m_strHelpFile; }
    CHelpBrowser* Browser() const { return m_pBrowser; }
    QListView* Index() const { return m_pIndex; }

signals:
    /// The user picked an index entry.
    void keywordActivated(const QString& keyword);

private:
    void Raise();

    QString m_strHelpFile;
    QStringListModel* m_pKeywords = nullptr;
    QListView* m_pIndex = nullptr;
    CHelpBrowser* m_pBrowser = nullptr;
};

/// The chooser offered when several keywords (or several pages of one keyword) match.
class CHelpChooserDialog : public QDialog {
    Q_OBJECT
public:
    CHelpChooserDialog(const QString& word, const QStringList& choices, QWidget* parent = nullptr);
    QListWidget* Choices() const { return m_pList; }
    /// Position of the chosen entry, -1 if none.
    int Chosen() const;

private:
    QListWidget* m_pList = nullptr;
};

/// The one help engine of the application: the help files opened so far and
/// the help window.
class CHelpEngine : public QObject {
    Q_OBJECT
public:
    static CHelpEngine& Instance();

    bool PartialKey(QWidget* window, const QString& helpFile, const QString& word);

    /// The help window, null until something was shown.
    CHelpWindow* Window() const { return m_pWindow; }
    /// Closes the help window and forgets every opened file (tests, and at quit).
    void Reset();

private:
    struct Document {
        std::unique_ptr<QHelpEngine> engine;
        QStringList keywords; ///< the index, sorted without regard to case
    };

    CHelpEngine();
    ~CHelpEngine() override;
    /// The opened file, or null after a message when it cannot be read.
    Document* Open(const QString& helpFile);
    CHelpWindow* ShowWindow(const QString& helpFile, Document& doc);
    void ShowKeyword(QWidget* window, const QString& helpFile, Document& doc, const QString& keyword);

    std::unique_ptr<QTemporaryDir> m_pCollections; ///< one collection file per help file
    std::map<QString, Document> m_documents;       ///< by help file path
    CHelpWindow* m_pWindow = nullptr;
    int m_nCollections = 0;
};
