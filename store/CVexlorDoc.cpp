#include "store/CVexlorDoc.h"

#include "platform/core/RegularFile.h"
#include "platform/core/StatusText.h"
#include "platform/core/WaitCursor.h"
#include "store/CXRefDatabase.h"

#include <cstdio>
#include <sys/stat.h>
#include <memory>
#include <string>

CVexlorDoc::CVexlorDoc()
    : m_pDatabase(new CXRefDatabase)
{
}

CVexlorDoc::~CVexlorDoc()
{
    if (g_pScanTarget == m_pDatabase)
        g_pScanTarget = nullptr;
    if (g_pCurFileTable == m_pDatabase->GetFileTable())
        g_pCurFileTable = nullptr;
    delete m_pDatabase;
}

void CVexlorDoc::MakeScanTarget()
{
    m_pDatabase->MakeCurrent();
    g_pScanTarget = m_pDatabase;
}

bool CVexlorDoc::OnNewDocument()
{
    return CDocument::OnNewDocument();
}

bool CVexlorDoc::OnOpenDocument(const char* path)
{
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::string reason;
    // Only a regular file: a FIFO or a device would hang the window for good.
    std::unique_ptr<std::FILE, FileCloser> stream(OpenRegularStream(path, &reason));
    if (!stream) {
        // No message from the document; the framework shows this one.
        SetErrorText("Cannot open \"" + std::string(path) + "\": " + reason);
        return false;
    }

    struct stat opened;
    bool known = ::fstat(::fileno(stream.get()), &opened) == 0;
    bool ok;
    {
        CWaitCursor wait;
        ok = m_pDatabase->Load(stream.get());
        SetStatusText("Ready");
    }
    if (!ok)
        return false;

    // What was read, so that a save can tell whether another program changed the file since.
    RememberDiskFile(path, known ? &opened : nullptr);
    SetPathName(path);
    SetModifiedFlag(false);
    m_bEmpty = false;
    return true;
}

bool CVexlorDoc::OnSaveDocument(const char* path)
{
    std::string error;
    bool ok;
    {
        CWaitCursor wait;
        ok = m_pDatabase->SaveToPath(path, &error);
        SetStatusText("Ready");
    }
    if (!ok) {
        SetErrorText(error);
        return false;
    }
    SetErrorText({});
    RememberDiskFile(path);
    SetModifiedFlag(false);
    return true;
}
