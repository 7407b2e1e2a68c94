// Watching the folders of a set of files with Linux inotify, one watch per
// folder: a whole kernel's 55,000 source files live in some 3,600 folders,
// well inside the per-user limit of watches, where one watch per file would
// not be. A folder's watch reports what happens to the files in it: written
// in place, closed after writing, renamed over, created, deleted, touched.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class CDirectoryWatch {
public:
    CDirectoryWatch();  ///< opens the inotify descriptor (non-blocking); IsOpen says whether it could
    ~CDirectoryWatch();
    CDirectoryWatch(const CDirectoryWatch&) = delete;
    CDirectoryWatch& operator=(const CDirectoryWatch&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    /// The descriptor to wait on for readability; -1 when not open.
    int Descriptor() const { return m_fd; }
    /// Watches the folders of paths (each once) instead of what was watched
    /// before. Returns the number of folders that could not be watched
    /// (gone, unreadable, the limit of watches reached); error tells the
    /// first reason.
    std::size_t WatchFoldersOf(const std::vector<std::string>& paths, std::string* error = nullptr);
    /// Stops every watch.
    void Clear();
    std::size_t FolderCount() const { return m_folders.size(); }

    /// Reads the events waiting (none: returns at once) and appends the
    /// paths they name, folder and name joined. True when the kernel's
    /// queue overflowed and events were lost: anything may have changed.
    bool ReadChanges(std::vector<std::string>& paths);

private:
    int m_fd = -1;
    std::unordered_map<int, std::string> m_folders; ///< watch descriptor -> folder, as given (no trailing '/')
};
