/*
 * Runs a test's body in a forked child and brings its text back to the parent through a pipe,
 * along with how the child ended. The other two entry points are meant to be called inside such a
 * body, because a changed user id or mount namespace stays with the process that made it. Both
 * return an empty text on success and a reason otherwise, which the body can pass on after "SKIP
 * ".
 */
#include "reliability/ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace reliability {

ChildResult RunInChild(const std::function<std::string()>& body)
{
    ChildResult result;
    int fds[2];
    if (::pipe(fds) != 0) {
        result.output = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        result.output = std::string("fork: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string text = body();
        const char* p = text.data();
        std::size_t left = text.size();
        // A write may take only part of the text, so the loop goes on from where the last one
        // stopped.
        while (left > 0) {
            ssize_t n = ::write(fds[1], p, left);
            if (n <= 0)
                break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
        ::_exit(0); // no atexit handlers, no flushing of the parent's buffers
    }
    ::close(fds[1]);
    char buf[4096];
    // Read to the end before waiting: a child with more text than the pipe holds blocks in write
    // until someone reads. The end is seen only because the parent has closed its own write end.
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0)
            result.output.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

std::string DropRootPrivileges()
{
    if (::geteuid() != 0)
        return {};
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        return "no user \"nobody\"";
    // The order matters: once setuid has given up root, the groups can no longer be changed.
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
        return std::string("cannot become \"nobody\": ") + std::strerror(errno);
    return {};
}

namespace {

bool WriteProcFile(const char* path, const std::string& text)
{
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The kernel wants an id map in a single write, so a short write counts as failure and is not
    // continued.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

} // namespace

std::string EnterPrivateMountNamespace()
{
    // Taken before unshare, since in a new user namespace without a map these calls no longer give
    // the outside ids.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("cannot make a mount namespace: ") + std::strerror(errno);
    } else {
        // Root inside a user namespace of its own may mount a tmpfs.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("cannot make a user and mount namespace: ") + std::strerror(errno);
        // An unprivileged process may write gid_map only after setgroups is denied. A map such as
        // "0 1000 1" makes outside id 1000 root inside, for a range of one id.
        if (!WriteProcFile("/proc/self/setgroups", "deny")
            || !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
            || !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return std::string("cannot map the user into the namespace: ") + std::strerror(errno);
    }
    // Mounts made from now on stay in this namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    return {};
}

} // namespace reliability
