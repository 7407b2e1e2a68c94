/*
 * Creates, opens, saves and closes documents together with the MDI child windows that show them.
 * m_docs owns the documents: one enters through Adopt before its window is made, and leaves
 * through Discard when that window cannot be made or when its last window goes. Both save commands
 * end in DoSave, and OnFileClose asks through SaveModified before it deletes windows. Without
 * m_pMdiArea no window can be made, so creating a document then fails.
 */
#include "platform/qt/CDocTemplate.h"

#include "platform/core/CDocument.h"
#include "platform/core/CRecentFileList.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/CMDIChildWnd.h"
#include "platform/qt/ModalHook.h"

#include <QFile>
#include <QFileDialog>
#include <QMdiArea>
#include <QMessageBox>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// The framework's own texts.
constexpr const char* ASK_TO_SAVE = "Save changes to %1?";
constexpr const char* CHANGED_ON_DISK =
    "%1 has been changed on disk by another program since it was opened or last saved.\n"
    "Replace it with this document, losing those changes?";
constexpr const char* FAILED_TO_SAVE = "Could not save %1.\n%2\nThe document is still open and keeps its changes.";
constexpr const char* SAVE_REASON_UNKNOWN = "The file could not be written.";
constexpr const char* ALL_FILES_FILTER = "All Files (*)";

} // namespace

// Removes "." and ".." from the text alone, without looking at symbolic links, so /a/./b and /a/b
// compare equal in OpenDocumentFile. If no absolute path can be formed, the path comes back as
// given.
std::string CDocTemplate::AbsolutePath(const std::string& path)
{
    // Byte for byte: a Linux path need not be UTF-8, and a trip through
    // QString would replace such bytes and name a file that does not exist.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

CDocTemplate::CDocTemplate(std::string docString, DocFactory createDoc, ViewFactory createView,
                           CRecentFileList* recentFiles, QObject* parent)
    : QObject(parent),
      m_docString(std::move(docString)),
      m_createDoc(std::move(createDoc)),
      m_createView(std::move(createView)),
      m_pRecentFiles(recentFiles)
{
}

CDocTemplate::~CDocTemplate()
{
    CloseAllDocuments();
}

// Returns part index of m_docString, counted from 0 and split at line feeds, or an empty string
// when there are too few parts. With "A\nB\nC", Field(1) skips one line feed and gives B. For the
// last part find gives npos, and substr cuts the oversized count at the end of the string.
std::string CDocTemplate::Field(int index) const
{
    std::string::size_type start = 0;
    for (; index > 0; --index) {
        start = m_docString.find('\n', start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    return m_docString.substr(start, m_docString.find('\n', start) - start);
}

QString CDocTemplate::FilterName() const
{
    return QString::fromStdString(Field(3));
}

QString CDocTemplate::DefaultExtension() const
{
    return QString::fromStdString(Field(4));
}

// Looks for a dot in the last component only: with ".txt" as field 4, /a.b/c becomes /a.b/c.txt,
// while /a/c.dat stays as it is. The extension is appended as it stands, so field 4 has to include
// the dot.
std::string CDocTemplate::WithDefaultExtension(const std::string& path) const
{
    const std::string ext = Field(4);
    const std::string::size_type slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (ext.empty() || base.empty() || base.find('.') != std::string::npos)
        return path;
    return path + ext;
}

CDocument* CDocTemplate::Adopt(std::unique_ptr<CDocument> doc)
{
    // The pointer handed back stays good while m_docs grows, because the vector moves its
    // unique_ptrs and not the documents.
    m_docs.push_back(std::move(doc));
    return m_docs.back().get();
}

// Destroys the document, so doc must not be used afterwards. A pointer that is not in m_docs
// changes nothing.
void CDocTemplate::Discard(CDocument* doc)
{
    m_docs.erase(std::remove_if(m_docs.begin(), m_docs.end(),
                                [doc](const std::unique_ptr<CDocument>& d) { return d.get() == doc; }),
                 m_docs.end());
}

CDocument* CDocTemplate::NewDocument()
{
    std::unique_ptr<CDocument> doc = m_createDoc();
    if (!doc || !doc->OnNewDocument())
        return nullptr;
    // The number advances only after OnNewDocument succeeded, but is not given back if the window
    // then fails. With the count at 2 and "Doc" as field 1, the title is Doc3.
    doc->SetTitle(Field(1) + std::to_string(++m_nUntitledCount));
    CDocument* adopted = Adopt(std::move(doc));
    if (!CreateNewFrame(adopted)) {
        Discard(adopted);
        return nullptr;
    }
    return adopted;
}

CDocument* CDocTemplate::OpenDocumentFile(const std::string& rawPath)
{
    if (rawPath.empty())
        return nullptr;
    const std::string path = AbsolutePath(rawPath);
    // A path that is already open gets its first window activated instead of a second document, so
    // two copies cannot overwrite each other's changes.
    for (const auto& open : m_docs) {
        if (open->GetPathName() == path) {
            std::vector<CMDIChildWnd*> frames = FramesOf(open.get());
            if (!frames.empty() && m_pMdiArea)
                m_pMdiArea->setActiveSubWindow(frames.front());
            return open.get();
        }
    }

    std::unique_ptr<CDocument> doc = m_createDoc();
    if (!doc || !doc->OnOpenDocument(path.c_str())) {
        // A file the document could not even open: the framework's message.
        // Otherwise the document has said what it had to say.
        if (doc && !doc->GetErrorText().empty())
            ShowMessage(doc->GetErrorText(), {}, MsgIcon::Exclamation);
        // The document is destroyed before the signal goes out, so directly connected slots run
        // with it already gone.
        doc.reset();
        emit openFailed();
        return nullptr;
    }
    // Path and modified flag are settled before the window is made, so the view factory finds a
    // named, unmodified document.
    doc->SetPathName(path.c_str());
    doc->SetModifiedFlag(false);
    CDocument* adopted = Adopt(std::move(doc));
    if (!CreateNewFrame(adopted)) {
        Discard(adopted);
        emit openFailed();
        return nullptr;
    }
    AddToRecentFiles(path);
    return adopted;
}

CDocument* CDocTemplate::OnFileOpen()
{
    std::string path = PromptFileName(true, {});
    return path.empty() ? nullptr : OpenDocumentFile(path);
}

bool CDocTemplate::OnFileSave(CDocument* doc)
{
    if (!doc)
        return false;
    // A document that has no path yet has to ask for one. Cancelling that dialog gives false,
    // which SaveModified passes on so that a close stops too.
    if (doc->GetPathName().empty())
        return OnFileSaveAs(doc);
    return DoSave(doc, doc->GetPathName());
}

bool CDocTemplate::OnFileSaveAs(CDocument* doc)
{
    if (!doc)
        return false;
    const std::string initial = doc->GetPathName().empty() ? WithDefaultExtension(doc->GetTitle()) : doc->GetPathName();
    const std::string path = PromptFileName(false, initial);
    return !path.empty() && DoSave(doc, path);
}

bool CDocTemplate::DoSave(CDocument* doc, const std::string& path)
{
    if (doc->HasDiskFileChanged(path)) {
        QMessageBox box(QMessageBox::Warning, QString(),
                        QString::fromUtf8(CHANGED_ON_DISK).arg(QFile::decodeName(path.c_str())),
                        QMessageBox::Yes | QMessageBox::No, m_pMdiArea ? m_pMdiArea->window() : nullptr);
        // No is the default, so pressing Return leaves the file on disk alone.
        box.setDefaultButton(QMessageBox::No);
        if (RunModal(box) != QMessageBox::Yes)
            return false; // the document keeps its changes; Save As can write them elsewhere
    }
    if (!doc->OnSaveDocument(path.c_str())) {
        std::string reason = doc->GetErrorText().empty() ? SAVE_REASON_UNKNOWN : doc->GetErrorText();
        QString text = QString::fromUtf8(FAILED_TO_SAVE).arg(QString::fromStdString(path), QString::fromStdString(reason));
        ShowMessage(text.toStdString(), {}, MsgIcon::Exclamation);
        doc->SetModifiedFlag(true); // whatever the document did, its changes are not on disk
        return false;
    }
    // Reached only after a successful write: Save As moves the document to the new path, while a
    // failed one leaves it with the old path.
    if (doc->GetPathName() != path)
        doc->SetPathName(path.c_str());
    AddToRecentFiles(path);
    return true;
}

bool CDocTemplate::OnFileClose(CDocument* doc)
{
    if (!doc || !SaveModified(doc))
        return false;
    // FramesOf returns its own vector, so deleting windows does not disturb the loop. After a true
    // result the caller must treat doc as gone.
    for (CMDIChildWnd* frame : FramesOf(doc)) {
        frame->SetCloseConfirmed();
        delete frame; // the last one deletes doc
    }
    return true;
}

QMdiSubWindow* CDocTemplate::CreateNewFrame(CDocument* doc)
{
    if (!doc || !m_pMdiArea)
        return nullptr;
    // The view is made before the frame, so a factory that returns null leaves no empty window
    // behind. The callers discard the document when they get null.
    QWidget* view = m_createView(doc);
    if (!view)
        return nullptr;
    auto* frame = new CMDIChildWnd(this, doc);
    frame->setWidget(view);
    // Closing the window deletes it instead of hiding it; its document must go with the last
    // window, which OnFrameDestroyed decides.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowIcon(m_pMdiArea->window()->windowIcon()); // the program's, not the toolkit's
    if (frame->windowTitle().isEmpty())
        frame->setWindowTitle(QString::fromStdString(doc->GetTitle()));
    m_pMdiArea->addSubWindow(frame);
    // Every child window opens maximised; the size it has before is the
    // one it gets back when it is restored.
    frame->resize(frame->sizeHint());
    frame->showMaximized();
    m_pMdiArea->setActiveSubWindow(frame);
    return frame;
}

// True means the caller may drop the document: it had no changes, they were saved, or the user
// chose No. False means Cancel, or a save that failed or was called off.
bool CDocTemplate::SaveModified(CDocument* doc)
{
    if (!doc || !doc->IsModified())
        return true;
    QMessageBox box(QMessageBox::Question, QString(),
                    QString::fromUtf8(ASK_TO_SAVE).arg(QString::fromStdString(doc->GetTitle())),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    m_pMdiArea ? m_pMdiArea->window() : nullptr);
    box.setDefaultButton(QMessageBox::Yes);
    switch (RunModal(box)) {
    case QMessageBox::Yes:
        return OnFileSave(doc);
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

// Stops at the first document that is refused; those saved before it stay saved. Nothing is closed
// here.
bool CDocTemplate::SaveAllModified()
{
    for (CDocument* doc : Documents())
        if (!SaveModified(doc))
            return false;
    return true;
}

// Closes without asking, so unsaved changes are lost unless SaveAllModified was called first.
void CDocTemplate::CloseAllDocuments()
{
    // Works on a copied list of pointers, because entries leave m_docs during the loop.
    for (CDocument* doc : Documents()) {
        std::vector<CMDIChildWnd*> frames = FramesOf(doc);
        // Without a window nothing else would trigger the discard. The inner loop then has no
        // frames, so the dead pointer is not used again.
        if (frames.empty())
            Discard(doc);
        for (CMDIChildWnd* frame : frames) {
            frame->SetCloseConfirmed();
            delete frame;
        }
    }
}

std::vector<CDocument*> CDocTemplate::Documents() const
{
    std::vector<CDocument*> docs;
    for (const auto& doc : m_docs)
        docs.push_back(doc.get());
    return docs;
}

std::vector<CMDIChildWnd*> CDocTemplate::FramesOf(const CDocument* doc) const
{
    std::vector<CMDIChildWnd*> frames;
    if (!m_pMdiArea)
        return frames;
    // Creation order puts the oldest window first, which is the one OpenDocumentFile activates.
    for (QMdiSubWindow* sub : m_pMdiArea->subWindowList(QMdiArea::CreationOrder))
        if (auto* frame = qobject_cast<CMDIChildWnd*>(sub); frame && frame->GetDocument() == doc)
            frames.push_back(frame);
    return frames;
}

// The area may still list the frame that is going away, so it is left out of the count. With two
// windows on doc, the first to go finds the other and returns; the second discards doc.
void CDocTemplate::OnFrameDestroyed(CMDIChildWnd* frame, CDocument* doc)
{
    for (CMDIChildWnd* other : FramesOf(doc))
        if (other != frame)
            return;
    Discard(doc);
}

// Returns an absolute path, or an empty string when the dialog was cancelled.
std::string CDocTemplate::PromptFileName(bool open, const std::string& initial)
{
    QFileDialog dlg(m_pMdiArea ? m_pMdiArea->window() : nullptr);
    dlg.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dlg.setNameFilters({FilterName(), QString::fromUtf8(ALL_FILES_FILTER)});
    // Field 4 carries its dot for WithDefaultExtension, while the dialog's suffix is given without
    // it: ".txt" becomes "txt".
    QString ext = DefaultExtension();
    if (ext.startsWith('.'))
        ext.remove(0, 1);
    dlg.setDefaultSuffix(ext);
    if (!initial.empty())
        dlg.selectFile(QFile::decodeName(initial.c_str()));
    if (RunModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    std::string path = AbsolutePath(QFile::encodeName(dlg.selectedFiles().front()).toStdString());
    // A file to open is taken by the name it has; only a name to save gets the extension added.
    return open ? path : WithDefaultExtension(path);
}

void CDocTemplate::AddToRecentFiles(const std::string& path)
{
    // The recent file list is optional; without one, opening and saving work the same.
    if (!m_pRecentFiles)
        return;
    m_pRecentFiles->Add(path);
}
