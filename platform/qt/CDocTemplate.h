// The multiple-document template: creates documents of one type with their
// child windows in the main frame's MDI area, and carries out the framework's
// document commands (New, Open, Save, Save As, Close, New Window) with the
// save prompt, the recent-file list and the file dialogs.
//
// Lifetime: the template owns its documents. A document lives while at least
// one child window shows it; closing the last one deletes the document after
// the window (and every pane holding pointers into the document) is gone.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDocument;
class CMDIChildWnd;
class CRecentFileList;
class QMdiArea;
class QMdiSubWindow;
class QWidget;

class CDocTemplate : public QObject {
    Q_OBJECT
public:
    using DocFactory = std::function<std::unique_ptr<CDocument>()>;
    /// Builds the contents of a child window for doc; null when that failed.
    using ViewFactory = std::function<QWidget*(CDocument* doc)>;

    /// docString: the seven newline-separated fields of the document string
    /// (window title, new-document base name, type name, filter name,
    /// default extension, file-type id, file-type name).
    CDocTemplate(std::string docString, DocFactory createDoc, ViewFactory createView,
                 CRecentFileList* recentFiles, QObject* parent = nullptr);
    ~CDocTemplate() override;

    void SetMdiArea(QMdiArea* area) { m_pMdiArea = area; }

    // ---- the framework's document commands --------------------------------
    /// File New: a new document titled base name + 1, 2, ... in a new window.
    CDocument* NewDocument();
    /// Opens path in a new window (or activates the window of the document
    /// already open on it). Null, and no window, when the document refused it.
    CDocument* OpenDocumentFile(const std::string& path);
    /// File Open: the file dialog, then OpenDocumentFile. Null when cancelled or failed.
    CDocument* OnFileOpen();
    /// File Save: to the document's path, or Save As when it has none.
    bool OnFileSave(CDocument* doc);
    /// File Save As: the file dialog with the default extension, then saves.
    bool OnFileSaveAs(CDocument* doc);
    /// File Close: the save prompt, then every window of doc closes.
    bool OnFileClose(CDocument* doc);
    /// Window New Window: another child window on doc.
    QMdiSubWindow* CreateNewFrame(CDocument* doc);

    /// The save prompt for a modified document: Yes saves (a failed or
    /// cancelled save keeps it open), No discards, Cancel keeps it open.
    /// True when closing may go on.
    bool SaveModified(CDocument* doc);
    /// The save prompt for every document; false when one was kept open.
    bool SaveAllModified();
    /// Closes every window and document without asking.
    void CloseAllDocuments();

    // ---- queries -------------------------------------------------------
    std::vector<CDocument*> Documents() const;
    std::vector<CMDIChildWnd*> FramesOf(const CDocument* doc) const;
    /// The file dialog's filter ("VEXLOR Files (*.vxr)") and default extension (".vxr").
    QString FilterName() const;
    QString DefaultExtension() const;
    /// path made absolute against the working directory, its bytes kept as they are.
    static std::string AbsolutePath(const std::string& path);
    /// path, with the default extension added when its base name has none.
    std::string WithDefaultExtension(const std::string& path) const;

    /// Called by a child window as it is destroyed: the last window of a
    /// document takes the document with it.
    void OnFrameDestroyed(CMDIChildWnd* frame, CDocument* doc);

signals:
    /// A document was made and discarded because opening failed: whatever it
    /// changed while it lived (the store's current database) needs restoring.
    void openFailed();

private:
    std::string Field(int index) const;
    bool DoSave(CDocument* doc, const std::string& path);
    /// The file dialog (open or save); the chosen path, empty when cancelled.
    std::string PromptFileName(bool open, const std::string& initial);
    void AddToRecentFiles(const std::string& path);
    CDocument* Adopt(std::unique_ptr<CDocument> doc);
    void Discard(CDocument* doc);

    std::string m_docString;
    DocFactory m_createDoc;
    ViewFactory m_createView;
    CRecentFileList* m_pRecentFiles;        ///< not owned; may be null
    QMdiArea* m_pMdiArea = nullptr;          ///< not owned
    std::vector<std::unique_ptr<CDocument>> m_docs;
    int m_nUntitledCount = 0;               ///< numbers of new documents, never reused
};
