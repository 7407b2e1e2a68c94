/*
 * Saves by writing a temporary file in the target's directory, syncing it and renaming it over the
 * path. The callback gets a stream on that file, and every failure up to the rename removes the
 * temporary file and goes through one helper that words the error.
 */
#include "platform/core/SaveThroughTemporary.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string SaveError(const char* path, int error)
{
    return "Cannot save \"" + std::string(path) + "\": "
           + (error ? std::strerror(error) : "the file could not be written");
}

/// Permission bits for the saved file: the old file's, or what a new file gets.
mode_t SavedFileMode(const char* path)
{
    struct stat st;
    if (::stat(path, &st) == 0)
        return st.st_mode & 07777;
    // Setting the umask is the only way to read it; the next call restores it.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0644 & ~mask;
}

} // namespace

bool SaveThroughTemporary(const char* path, const std::function<bool(std::FILE*)>& write, std::string* error)
{
    auto fail = [&](int code) {
        if (error)
            *error = SaveError(path, code);
        return false;
    };

    std::string target(path);
    std::string::size_type slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // Beside the target, so the final rename stays on one file system.
    std::string temp = (dir == "/" ? "" : dir) + "/." + base + ".XXXXXX";

    mode_t mode = SavedFileMode(path);
    // Writes the chosen name into temp, which the later unlink and rename depend on. The file
    // starts with mode 0600, hence the fchmod below.
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail(errno);
    std::FILE* stream = ::fdopen(fd, "wb");
    if (!stream) {
        int code = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(code);
    }

    errno = 0;
    // The chain stops at the first failure, so errno still belongs to that step when it is saved.
    // fflush must precede fsync, which knows nothing of data still in the stream's buffer.
    bool written = ::fchmod(fd, mode) == 0 && write(stream) && std::fflush(stream) == 0
                   && ::fsync(fd) == 0;
    int code = errno;
    // Closed even when writing failed, but its errno is used only if everything before succeeded.
    bool closed = std::fclose(stream) == 0;
    if (written && !closed)
        code = errno;
    if (!written || !closed) {
        ::unlink(temp.c_str());
        return fail(code);
    }
    if (::rename(temp.c_str(), path) != 0) {
        code = errno;
        ::unlink(temp.c_str());
        return fail(code);
    }
    // Make the rename itself durable; a failure here loses nothing already written.
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}
