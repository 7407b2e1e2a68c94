/*
 * Keeps a document's path, title and modified flag, and tells the registered views when their
 * captions may have changed. Opening and saving just report failure here, so a derived class must
 * override both. Separately, the identity of the file on disk is remembered and later compared
 * with a fresh stat.
 */
#include "platform/core/CDocument.h"

#include <algorithm>
#include <sys/stat.h>

bool CDocument::OnNewDocument()
{
    // The title stays as it was; views hear of this only if the modified flag was set.
    m_strPathName.clear();
    m_strError.clear();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnOpenDocument(const char* path)
{
    (void)path;
    return false;
}

bool CDocument::OnSaveDocument(const char* path)
{
    (void)path;
    return false;
}

void CDocument::SetModifiedFlag(bool modified)
{
    if (m_bModified == modified)
        return;
    m_bModified = modified;
    NotifyTitleChanged();
}

void CDocument::SetPathName(const char* path)
{
    m_strPathName = path ? path : "";
    std::string::size_type slash = m_strPathName.rfind('/');
    // "/src/demo.vxr" gives the title "demo.vxr"; a path without a slash is used whole.
    SetTitle(slash == std::string::npos ? m_strPathName : m_strPathName.substr(slash + 1));
}

void CDocument::SetTitle(std::string title)
{
    m_strTitle = std::move(title);
    NotifyTitleChanged();
}

std::string CDocument::GetWindowCaption(const CDocObserver* view) const
{
    if (m_views.size() < 2)
        return m_strTitle;
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end())
        return m_strTitle;
    // Numbers follow the current position: with three views, removing the first turns ":2" into
    // ":1".
    return m_strTitle + ":" + std::to_string(it - m_views.begin() + 1);
}

void CDocument::AddView(CDocObserver* view)
{
    if (!view || std::find(m_views.begin(), m_views.end(), view) != m_views.end())
        return;
    m_views.push_back(view);
    NotifyTitleChanged(); // captions number the windows when there are several
}

void CDocument::RemoveView(CDocObserver* view)
{
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end())
        return;
    m_views.erase(it);
    NotifyTitleChanged();
}

void CDocument::UpdateAllViews(CDocObserver* sender, int hint)
{
    // A copy: a window may close itself while it is told.
    std::vector<CDocObserver*> views = m_views;
    for (CDocObserver* view : views)
        if (view != sender)
            view->OnDocumentUpdate(sender, hint);
}

void CDocument::NotifyTitleChanged()
{
    std::vector<CDocObserver*> views = m_views;
    for (CDocObserver* view : views)
        view->OnDocumentTitleChanged(this);
}

CDocument::DiskFile CDocument::DescribeDiskFile(const std::string& path, const struct stat& st)
{
    return DiskFile{path, FileIdentity::Of(st)};
}

void CDocument::RememberDiskFile(const std::string& path, const struct stat* st)
{
    struct stat now;
    if (!st && ::stat(path.c_str(), &now) != 0) {
        // Forgetting the old file makes HasDiskFileChanged answer false until one is remembered
        // again.
        m_diskFile = DiskFile{};
        return;
    }
    // A caller's fstat result describes the file it really opened, even if the path has been
    // replaced meanwhile.
    m_diskFile = DescribeDiskFile(path, st ? *st : now);
}

bool CDocument::HasDiskFileChanged(const std::string& path) const
{
    struct stat now;
    // Paths are compared as text, so another spelling of the same file counts as not remembered.
    if (m_diskFile.path.empty() || path != m_diskFile.path || ::stat(path.c_str(), &now) != 0)
        return false;
    return !(DescribeDiskFile(path, now) == m_diskFile);
}
