/*
 * Turns a list of files into one inotify watch per distinct folder and turns the kernel's events
 * back into paths. WatchFoldersOf replaces the old watches and fills m_folders; ReadChanges looks
 * each event's watch descriptor up there to rebuild the full path. Reported paths can name files
 * that were not in the list, since a watch covers its whole folder.
 */
#include "platform/core/DirectoryWatch.h"

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>
#include <unordered_set>

namespace {

// IN_MODIFY as well as IN_CLOSE_WRITE: a file kept open (or written through
// a mapping) is seen before it is closed. Reading a file (IN_ACCESS,
// IN_CLOSE_NOWRITE) is no change, so a refresh's own reading is not heard.
constexpr std::uint32_t EVENTS = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM
                                 | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // "a.c" gives ".", "/a.c" gives "/", and "/src/a.c" gives "/src".
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

CDirectoryWatch::CDirectoryWatch()
    : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
}

CDirectoryWatch::~CDirectoryWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CDirectoryWatch::Clear()
{
    // Without an open descriptor m_folders is empty, so nothing is called with -1.
    for (const auto& [wd, folder] : m_folders)
        ::inotify_rm_watch(m_fd, wd);
    m_folders.clear();
}

std::size_t CDirectoryWatch::WatchFoldersOf(const std::vector<std::string>& paths, std::string* error)
{
    Clear();
    if (m_fd < 0) {
        if (error)
            *error = "inotify is not available";
        return 1;
    }
    std::unordered_set<std::string> folders;
    std::size_t failed = 0;
    for (const std::string& path : paths) {
        std::string folder = FolderOf(path);
        // A folder is entered before it is tried, so one that fails is counted once, however many
        // of the files lie in it.
        if (!folders.insert(folder).second)
            continue;
        const int wd = ::inotify_add_watch(m_fd, folder.c_str(), EVENTS);
        if (wd < 0) {
            // Only the first failure writes the error text; later ones just raise the count.
            if (failed++ == 0 && error)
                *error = "Cannot watch " + folder + ": " + std::strerror(errno);
            continue;
        }
        m_folders.emplace(wd, std::move(folder));
    }
    return failed;
}

bool CDirectoryWatch::ReadChanges(std::vector<std::string>& paths)
{
    if (m_fd < 0)
        return false;
    bool overflow = false;
    // Events are read in place through a cast pointer, so the buffer needs the struct's alignment.
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            break; // EAGAIN: nothing more waiting
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            // Advances before any of the continues below, which would otherwise see the same event
            // forever. The len field covers the name with its padding.
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                overflow = true;
                continue;
            }
            // Events queued before a Clear can still arrive for a watch that was dropped; they
            // find no folder and are skipped.
            const auto it = m_folders.find(event->wd);
            if (it == m_folders.end())
                continue;
            if (event->mask & IN_IGNORED) { // the folder itself is gone
                m_folders.erase(it);
                continue;
            }
            if (event->len == 0)
                continue; // an event of the folder itself
            const std::string& folder = it->second;
            // The root already ends in a slash, so "/" and "a.c" join to "/a.c" rather than
            // "//a.c".
            paths.push_back((folder == "/" ? folder : folder + "/") + event->name);
        }
    }
    return overflow;
}
