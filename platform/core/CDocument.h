// The document framework's document: the modified flag, the path name, the
// title shown in window captions, and the windows that show it. Plain C++:
// the windows take part only through the opaque CDocObserver interface, so
// documents are tested without a window.
#pragma once

#include "platform/core/DiskSnapshot.h"

#include <string>

struct stat;
#include <vector>

class CDocument;

/// A window showing a document. The document tells its observers when its
/// title changed and passes on update hints (UpdateAllViews).
class CDocObserver {
public:
    virtual ~CDocObserver() = default;
    /// The document's title or modified flag changed (captions follow it).
    virtual void OnDocumentTitleChanged(CDocument* doc) { (void)doc; }
    /// UpdateAllViews(sender, hint) reached this window; hint values are the
    /// document class's business.
    virtual void OnDocumentUpdate(CDocObserver* sender, int hint) { (void)sender; (void)hint; }
};

class CDocument {
public:
    CDocument() = default;
    virtual ~CDocument() = default;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    /// File New: clears path and modified flag. True on success.
    virtual bool OnNewDocument();
    /// File Open: reads path into this freshly constructed document.
    virtual bool OnOpenDocument(const char* path);
    /// File Save / Save As: writes the document to path. On failure the
    /// document stays modified and GetErrorText() may say why.
    virtual bool OnSaveDocument(const char* path);

    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true);

    /// Full path of the file the document was read from or saved to; empty
    /// for a new document that was never saved.
    const std::string& GetPathName() const { return m_strPathName; }
    /// Sets the path and makes its base name the title.
    void SetPathName(const char* path);
    /// The caption text of the document's windows ("Vexlor1", "demo.vxr").
    const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(std::string title);
    /// The caption of one of the document's windows: the title, followed by
    /// ":k" (k from 1, in the order the windows were added) when several
    /// windows show the document.
    std::string GetWindowCaption(const CDocObserver* view) const;

    /// Records the file just loaded from or saved to path as the document's
    /// file on disk: its identity (device, inode), size and modification time
    /// to the nanosecond. st: what fstat said of the opened file, or null to
    /// ask stat now.
    void RememberDiskFile(const std::string& path, const struct stat* st = nullptr);
    /// True when path is the file remembered and another program has changed
    /// or replaced it since (a file that is gone is no change to lose).
    bool HasDiskFileChanged(const std::string& path) const;

    /// Why the last OnOpenDocument or OnSaveDocument failed, if the document
    /// knows (empty otherwise): the framework puts it into its message.
    const std::string& GetErrorText() const { return m_strError; }

    // ---- the windows showing this document (the framework adds and removes them)
    void AddView(CDocObserver* view);
    void RemoveView(CDocObserver* view);
    const std::vector<CDocObserver*>& GetViews() const { return m_views; }
    /// Calls OnDocumentUpdate(sender, hint) on every window except sender.
    void UpdateAllViews(CDocObserver* sender, int hint);

protected:
    void SetErrorText(std::string text) { m_strError = std::move(text); }

private:
    void NotifyTitleChanged();

    bool m_bModified = false;
    std::string m_strPathName;
    std::string m_strTitle;
    std::string m_strError;
    struct DiskFile {
        std::string path; ///< empty: nothing remembered
        FileIdentity seen;
        bool operator==(const DiskFile&) const = default;
    };
    static DiskFile DescribeDiskFile(const std::string& path, const struct stat& st);
    DiskFile m_diskFile;
    std::vector<CDocObserver*> m_views; ///< not owned; in the order they were added
};
