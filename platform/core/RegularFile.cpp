#include "platform/core/RegularFile.h"

#include "platform/core/SaveTarget.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFile(const char* path, std::string* reason)
{
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (reason)
            *reason = std::strerror(errno);
        return -1;
    }
    struct stat st;
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        why = "it is " + NonRegularKind(st.st_mode) + ", not a regular file";
    if (!why.empty()) {
        if (reason)
            *reason = why;
        ::close(fd);
        return -1;
    }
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
    std::FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        if (reason)
            *reason = std::strerror(errno);
        ::close(fd);
    }
    return stream;
}
