#include "store/CVexlorDoc.h"

#include "platform/core/StatusText.h"
#include "platform/core/WaitCursor.h"
#include "store/CXRefDatabase.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(path, "rb"));
    if (!stream) {
        // No message from the document; the framework shows this one.
        SetErrorText("Cannot open \"" + std::string(path) + "\": " + std::strerror(errno));
        return false;
    }

    bool ok;
    {
        CWaitCursor wait;
        ok = m_pDatabase->Load(stream.get());
        SetStatusText("Ready");
    }
    if (!ok)
        return false;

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
    SetModifiedFlag(false);
    return true;
}
