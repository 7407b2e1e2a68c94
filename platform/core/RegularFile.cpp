/*
 * Opens a path for reading and hands it back only after fstat on the open descriptor has shown a
 * regular file. The stream opener calls the plain one, which calls the one that also gives the
 * status, and reason is filled at whichever step fails.
 */
#include "platform/core/RegularFile.h"

#include "platform/core/SaveTarget.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFileStatus(const char* path, struct stat& status, std::string* reason)
{
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (reason)
            *reason = std::strerror(errno);
        return -1;
    }
    const bool statFailed = ::fstat(fd, &status) != 0;
    int code = statFailed ? errno : S_ISREG(status.st_mode) ? 0 : S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    if (code) {
        if (reason)
            *reason = statFailed ? std::strerror(code) : "it is " + NonRegularKind(status.st_mode) + ", not a regular file";
        ::close(fd);
        // Set last, because building the message and close may both change errno, which the caller
        // reads as part of the result.
        errno = code;
        return -1;
    }
    return fd;
}

int OpenRegularFile(const char* path, std::string* reason)
{
    struct stat st;
    int fd = OpenRegularFileStatus(path, st, reason);
    if (fd < 0)
        return -1;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::FILE* OpenRegularStream(const char* path, std::string* reason)
{
    int fd = OpenRegularFile(path, reason);
    if (fd < 0)
        return nullptr;
    // On success the stream owns fd and fclose closes it; on failure fd is still ours to close.
    std::FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        if (reason)
            *reason = std::strerror(errno);
        ::close(fd);
    }
    return stream;
}
