/*
 * Works out which file a save really lands on and words the messages for saves that fail.
 * ResolveSaveTarget follows links one at a time, splitting the path again after each, so that
 * path, dir and name in the result agree. It stops at the first thing that is not a link or does
 * not exist yet.
 */
#include "platform/core/SaveTarget.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int MAX_LINKS = 40; // what the kernel allows in one path lookup

// "/a.ini" gives the directory "/" and not an empty one, "x/a.ini" gives "x", and a bare "a.ini"
// gives ".".
void Split(const std::string& path, SaveTarget& target)
{
    std::string::size_type slash = path.rfind('/');
    target.path = path;
    if (slash == std::string::npos) {
        target.dir = ".";
        target.name = path;
    } else {
        target.dir = slash == 0 ? "/" : path.substr(0, slash);
        target.name = path.substr(slash + 1);
    }
}

} // namespace

bool ResolveSaveTarget(const std::string& path, SaveTarget& target)
{
    if (path.empty() || path.back() == '/') {
        errno = path.empty() ? ENOENT : EISDIR;
        return false;
    }
    Split(path, target);
    for (int links = 0;; ++links) {
        struct stat st;
        if (::lstat(target.path.c_str(), &st) != 0)
            return errno == ENOENT; // a new file: written where the path (or the last link) says
        if (!S_ISLNK(st.st_mode))
            return true;
        // Forty links are followed; a forty-first ends a loop such as two links naming each other.
        if (links == MAX_LINKS) {
            errno = ELOOP;
            return false;
        }
        // One byte more than the reported length, so a full buffer reveals a link that has grown:
        // for a length of 10, reading 11 bytes means it may be cut off.
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = ::readlink(target.path.c_str(), buf.data(), buf.size());
        if (n < 0)
            return false;
        if (static_cast<std::size_t>(n) == buf.size()) { // the link grew meanwhile: read it again
            // Cancels the loop's increment, so that rereading does not count as another link.
            --links;
            continue;
        }
        std::string link(buf.data(), static_cast<std::size_t>(n));
        if (link.empty()) {
            errno = ENOENT;
            return false;
        }
        if (link.back() == '/') {
            errno = EISDIR;
            return false;
        }
        // A relative link is relative to the directory holding the link.
        Split(link[0] == '/' || target.dir == "." ? link : (target.dir == "/" ? "" : target.dir) + "/" + link,
              target);
    }
}

std::string SaveErrorText(const std::string& path, const std::string& reason)
{
    return "Cannot save \"" + path + "\": " + reason;
}

std::string SaveErrorText(const std::string& path, int error)
{
    return SaveErrorText(path, error ? std::strerror(error) : "the file could not be written");
}

std::string NonRegularKind(unsigned mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG: return {};
    case S_IFDIR: return "a directory";
    case S_IFIFO: return "a FIFO";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFSOCK: return "a socket";
    default: return "a special file";
    }
}
