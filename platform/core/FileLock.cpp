#include "platform/core/FileLock.h"

#include "platform/core/SaveTarget.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool FlockRetrying(int fd, int operation)
{
    int result;
    while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

} // namespace

bool CFileLock::Acquire(const std::string& path, std::string* error)
{
    return Lock(path, true, error);
}

bool CFileLock::TryAcquire(const std::string& path, std::string* error)
{
    return Lock(path, false, error);
}

bool CFileLock::AcquireWithin(const std::string& path, int milliseconds, std::string* error)
{
    constexpr int STEP = 20;
    for (int waited = 0;; waited += STEP) {
        if (TryAcquire(path, error))
            return true;
        if (error && !error->empty())
            return false; // not a lock held elsewhere: a real failure
        if (waited >= milliseconds) {
            if (error)
                *error = SaveErrorText(path, "another program is writing it; try again when it is done");
            return false;
        }
        ::usleep(STEP * 1000);
    }
}

bool CFileLock::Lock(const std::string& path, bool wait, std::string* error)
{
    Release();
    auto fail = [&](const std::string& reason) {
        if (error)
            *error = SaveErrorText(path, reason);
        return false;
    };
    if (error)
        error->clear();
    for (;;) {
        SaveTarget target;
        if (!ResolveSaveTarget(path, target))
            return fail(std::strerror(errno));
        // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
        int fd = ::open(target.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        bool onDirectory = false;
        if (fd < 0 && errno == ENOENT) {
            // Not there yet: its directory stands in until a save creates it.
            fd = ::open(target.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            onDirectory = true;
        }
        if (fd < 0) {
            if (errno == ELOOP)
                continue; // a link appeared at the name: resolve again
            return fail(std::strerror(errno));
        }
        struct stat held;
        if (::fstat(fd, &held) != 0) {
            int code = errno;
            ::close(fd);
            return fail(std::strerror(code));
        }
        if (!onDirectory && !S_ISREG(held.st_mode)) {
            ::close(fd);
            return fail("it is " + NonRegularKind(held.st_mode) + ", not a regular file");
        }
        if (!FlockRetrying(fd, LOCK_EX | (wait ? 0 : LOCK_NB))) {
            int code = errno;
            ::close(fd);
            if (code == EWOULDBLOCK)
                return false;
            return fail(std::strerror(code));
        }
        // The lock counts only if the name still leads to what was locked.
        struct stat now;
        bool same;
        if (onDirectory) {
            SaveTarget again;
            same = ResolveSaveTarget(path, again) && again.path == target.path
                   && ::lstat(target.path.c_str(), &now) != 0 && errno == ENOENT;
        } else {
            same = ::lstat(target.path.c_str(), &now) == 0 && now.st_dev == held.st_dev
                   && now.st_ino == held.st_ino;
        }
        if (same) {
            m_fd = fd;
            m_target = target.path;
            return true;
        }
        ::close(fd);
    }
}

void CFileLock::Release()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the only descriptor of the open file drops the lock
    m_fd = -1;
    m_target.clear();
}
