/*
 * Carries one open command from a sender to a running instance over a Unix stream socket and
 * brings back a short answer. The sender connects, checks the peer, sends and reads the reply
 * against one deadline. On the other end a thread polls the listening socket and a wake pipe, and
 * passes connections to serving threads that read, parse, answer and only then call the handler.
 * The socket name comes from the user id and the environment, so two processes meet only when
 * these agree. Stopping wakes and joins the polling thread, which first joins the serving threads,
 * before the descriptors are closed.
 */
#include "platform/core/InstanceSocket.h"

#include "platform/core/DdeCommand.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string Errno(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

/// dir is a directory (not a link to one) of ours that nobody else may enter.
bool IsPrivateDirectory(const std::string& dir, std::string* error)
{
    // With O_NOFOLLOW a link as the last component fails to open, and fstat on the descriptor
    // judges the very directory that was opened, not whatever the name leads to a moment later.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, Errno(dir));
        return false;
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!statted) {
        SetError(error, Errno(dir));
        return false;
    }
    // The mask 077 covers every group and other bit: mode 0700 passes, while 0750 leaves 050 and
    // is refused.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        char text[96];
        std::snprintf(text, sizeof text, " is not private (owner %u, mode %04o)",
                      static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777));
        SetError(error, dir + text);
        return false;
    }
    return true;
}

// Makes text fit for one file name component: at most 40 bytes are kept and each byte outside the
// plain set becomes '_', so "a/b" gives "a_b" and cannot add a directory level.
std::string Sanitized(std::string_view text)
{
    std::string out;
    for (char c : text.substr(0, 40)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
                           || c == '_' || c == '-';
        out += plain ? c : '_';
    }
    return out;
}

std::string_view Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

bool FillAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, because the copy below takes size() + 1 bytes to
    // include the terminating zero.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

/// The peer on fd runs under our own user id.
bool IsOwnUser(int fd)
{
    struct ucred cred {};
    socklen_t length = sizeof cred;
    // The kernel supplies these credentials, not the peer. A failed query counts as a foreign
    // user.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::geteuid();
}

// Never returns a negative number, which poll would take as waiting forever. Fractions are cut
// off, so 0.9 ms left already gives 0.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

/// Waits until fd is ready for events or the deadline passes.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    while (true) {
        pollfd p{fd, events, 0};
        // The remaining time is worked out anew on each round, so interrupting signals cannot
        // stretch the wait. An error or hang-up also makes n positive; the send or recv that
        // follows then reports it.
        const int n = ::poll(&p, 1, RemainingMs(deadline));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

enum class ConnectResult { Connected, Nobody, Busy };

/// Connects the non-blocking socket fd to path; a full backlog is tried
/// again until the deadline.
ConnectResult Connect(int fd, const std::string& path, Clock::time_point deadline)
{
    sockaddr_un address;
    if (!FillAddress(path, address))
        return ConnectResult::Nobody;
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINTR)
            continue;
        // On a non-blocking Unix socket EAGAIN means the listener's backlog is full. The attempt
        // has not been started, so there is nothing to poll for, and the loop sleeps 10 ms and
        // connects again.
        if (errno != EAGAIN)
            return ConnectResult::Nobody; // ENOENT, ECONNREFUSED (a socket left behind), ...
        if (RemainingMs(deadline) == 0)
            return ConnectResult::Busy;
        ::usleep(10 * 1000);
    }
    return ConnectResult::Connected;
}

bool SendAll(int fd, std::string_view bytes, Clock::time_point deadline)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a peer that has gone away into an EPIPE error; without it SIGPIPE
        // would by default end the whole process. A short write just drops the sent bytes from the
        // front and goes round again.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!WaitFor(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

/// Reads into text until complete(text), the peer closes, or the deadline.
template <typename Complete>
bool ReceiveUntil(int fd, std::string& text, std::size_t limit, Clock::time_point deadline, Complete complete)
{
    char buffer[4096];
    while (!complete(text)) {
        if (!WaitFor(fd, POLLIN, deadline))
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero means the peer closed before the text was complete. What came until then stays in
        // text, so the caller can tell silence from a partial answer.
        if (n <= 0)
            return false;
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked after appending, so text may exceed limit by up to one buffer, 4096 bytes, but
        // never grows beyond that.
        if (text.size() > limit)
            return true; // complete() says whether so much is ever valid
    }
    return true;
}

// Owns a descriptor and closes it on every way out of a scope. Setting fd to -1 gives the
// descriptor away, as Listen does once its socket is ready.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

} // namespace

std::string PrivateRuntimeDirectory(std::string* error)
{
    // A relative value is ignored. A refusal here stays silent, since the fallback below may still
    // succeed.
    if (std::string_view runtime = Env("XDG_RUNTIME_DIR"); !runtime.empty() && runtime.front() == '/') {
        std::string dir(runtime);
        if (IsPrivateDirectory(dir, nullptr))
            return dir;
    }
    // No usable runtime directory (su, runuser, ssh without logind, containers):
    // a directory of ours under the temporary directory.
    std::string base = "/tmp";
    if (std::string_view tmp = Env("TMPDIR"); !tmp.empty() && tmp.front() == '/')
        base = std::string(tmp);
    std::string dir = base + "/tessaly-" + std::to_string(::geteuid());
    // An existing directory is no failure here because its owner and mode are checked next. The
    // umask can only take bits away from 0700, not add any.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        SetError(error, Errno("cannot make " + dir));
        return {};
    }
    if (!IsPrivateDirectory(dir, error))
        return {};
    return dir;
}

std::string DisplayKey()
{
    if (std::string_view wayland = Env("WAYLAND_DISPLAY"); !wayland.empty()) {
        // The variable may hold a full path: "/run/user/1000/wayland-1" gives "wayland-1", the
        // same key as the bare name. A name without the prefix gets it, so "foo" becomes
        // "wayland-foo".
        if (auto slash = wayland.rfind('/'); slash != std::string_view::npos)
            wayland.remove_prefix(slash + 1);
        return wayland.substr(0, 8) == "wayland-" ? Sanitized(wayland) : "wayland-" + Sanitized(wayland);
    }
    if (std::string_view x11 = Env("DISPLAY"); !x11.empty()) {
        // host:display.screen; the screens of one display are one desktop.
        const auto colon = x11.rfind(':');
        // Examples: ":0.1" has an empty host and gives "x11-0"; "box:10.0" gives "x11-box_10".
        // Searching for the last colon keeps a host that itself contains colons in one piece.
        std::string_view host = colon == std::string_view::npos ? std::string_view() : x11.substr(0, colon);
        std::string_view number = colon == std::string_view::npos ? x11 : x11.substr(colon + 1);
        number = number.substr(0, number.find('.'));
        return "x11-" + (host.empty() ? std::string() : Sanitized(host) + "_") + Sanitized(number);
    }
    if (std::string_view session = Env("XDG_SESSION_ID"); !session.empty())
        return "session-" + Sanitized(session);
    return "nodisplay";
}

std::string InstanceSocketPath(std::string* error)
{
    const std::string dir = PrivateRuntimeDirectory(error);
    if (dir.empty())
        return {};
    std::string path = dir + "/tessaly-" + DisplayKey() + ".socket";
    sockaddr_un address;
    // The address is filled only to test the length, so that an overlong name is reported here
    // with its reason.
    if (!FillAddress(path, address)) {
        SetError(error, "the socket name " + path + " is too long");
        return {};
    }
    return path;
}

InstanceSendResult SendToInstance(const std::string& socketPath, const std::string& message, int timeoutMs)
{
    // One deadline spans connecting, sending and waiting for the reply, so the three steps
    // together share timeoutMs.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.fd < 0)
        return InstanceSendResult::NoInstance;
    switch (Connect(socket.fd, socketPath, deadline)) {
    case ConnectResult::Nobody: return InstanceSendResult::NoInstance;
    case ConnectResult::Busy: return InstanceSendResult::NotAnswering;
    case ConnectResult::Connected: break;
    }
    // Not a byte to a process of another user: the path itself is private.
    if (!IsOwnUser(socket.fd))
        return InstanceSendResult::ForeignPeer;
    if (!SendAll(socket.fd, message, deadline))
        return InstanceSendResult::NotAnswering;
    std::string reply;
    const bool answered = ReceiveUntil(socket.fd, reply, 64, deadline, [](const std::string& text) {
        return text.find('\n') != std::string::npos;
    });
    // No byte came: with time left the peer closed the connection, which counts as a refusal; with
    // none left it was too slow.
    if (!answered && reply.empty())
        return RemainingMs(deadline) == 0 ? InstanceSendResult::NotAnswering : InstanceSendResult::Refused;
    return reply == DDE_REPLY_OK ? InstanceSendResult::Accepted : InstanceSendResult::Refused;
}

// ---- the listening end --------------------------------------------------------

CInstanceListener::CInstanceListener(Handler handler) : m_handler(std::move(handler)) {}

CInstanceListener::~CInstanceListener()
{
    Stop();
}

bool CInstanceListener::Listen(const std::string& socketPath, std::string* error)
{
    // Ends any earlier listening first, because assigning to m_thread while it is still joinable
    // would terminate the program.
    Stop();
    sockaddr_un address;
    if (!FillAddress(socketPath, address)) {
        SetError(error, socketPath.empty() ? "no socket name" : "the socket name " + socketPath + " is too long");
        return false;
    }
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.fd < 0) {
        SetError(error, Errno("socket"));
        return false;
    }
    auto bindIt = [&] { return ::bind(listener.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0; };
    if (!bindIt()) {
        if (errno != EADDRINUSE) {
            SetError(error, Errno(socketPath));
            return false;
        }
        // Someone's socket file: a live instance of ours keeps it; one left
        // behind by an instance that is gone, or another user's, is replaced.
        Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        const auto deadline = Clock::now() + std::chrono::milliseconds(1000);
        const ConnectResult probed = probe.fd >= 0 ? Connect(probe.fd, socketPath, deadline) : ConnectResult::Nobody;
        // Busy counts as alive as well, since a backlog can only be full while somebody holds the
        // listening socket.
        if (probed == ConnectResult::Busy || (probed == ConnectResult::Connected && IsOwnUser(probe.fd))) {
            SetError(error, socketPath + " is held by a running instance");
            return false;
        }
        // The name has to be removed before the second try: bind fails with EADDRINUSE on any
        // existing file, even a socket nobody listens on.
        if (::unlink(socketPath.c_str()) != 0 || !bindIt()) {
            SetError(error, Errno(socketPath));
            return false;
        }
    }
    ::chmod(socketPath.c_str(), 0600);
    if (::listen(listener.fd, 16) != 0 || ::pipe2(m_wakeFds, O_CLOEXEC) != 0) {
        SetError(error, Errno(socketPath));
        ::unlink(socketPath.c_str());
        return false;
    }
    // The members are set before the thread starts because Run reads m_listenFd and the pipe
    // without a lock. Clearing listener.fd passes ownership on, so returning does not close the
    // socket.
    m_path = socketPath;
    m_listenFd = listener.fd;
    listener.fd = -1;
    m_thread = std::thread([this] { Run(); });
    return true;
}

// Must not be reached from the handler: it waits for Run, which waits for the serving threads the
// handler runs on. Calling it again is harmless, as closed descriptors are set to -1.
void CInstanceListener::Stop()
{
    if (m_thread.joinable()) {
        const char stop = 's';
        [[maybe_unused]] ssize_t n = ::write(m_wakeFds[1], &stop, 1);
        // Joining comes before closing, so that no descriptor number is closed, and perhaps
        // reused, while Run still polls it.
        m_thread.join();
    }
    for (int& fd : m_wakeFds)
        if (fd >= 0)
            ::close(std::exchange(fd, -1));
    if (m_listenFd >= 0) {
        ::close(std::exchange(m_listenFd, -1));
        // Only a socket nobody listens on any more: another instance may have
        // taken the name since (its file may even have our old inode number).
        Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        // Our own listening socket is already closed, so an answer to this probe can only come
        // from someone else, whose file must stay.
        if (probe.fd >= 0
            && Connect(probe.fd, m_path, Clock::now() + std::chrono::milliseconds(100)) == ConnectResult::Nobody)
            ::unlink(m_path.c_str());
    }
}

void CInstanceListener::Run()
{
    while (true) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the listening socket, so a stop request wins over connections still
        // waiting.
        if (fds[1].revents != 0)
            break;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                continue;
            // Each connection on a thread of its own (each ends within
            // READ_TIMEOUT_MS), so that a client that connects and sends
            // nothing holds up no other; beyond MAX_SERVING at once, here.
            std::erase_if(m_serving, [](Serving& serving) {
                // Finished threads are joined before their entries go, since destroying a joinable
                // std::thread terminates the program. The flag is set after Serve returns, so this
                // join hardly waits.
                if (!serving.done->load())
                    return false;
                serving.thread.join();
                return true;
            });
            // With eight still unfinished, the next connection is served on this thread, handler
            // included. Until it ends nothing more is accepted and newcomers wait in the backlog.
            if (m_serving.size() >= MAX_SERVING) {
                Fd connection(fd);
                Serve(connection.fd);
                continue;
            }
            // The flag is shared by the thread and its entry, because entries move when the vector
            // grows or erases, and a reference into one would dangle.
            auto done = std::make_shared<std::atomic<bool>>(false);
            m_serving.push_back({std::thread([this, fd, done] {
                                     Fd connection(fd);
                                     Serve(connection.fd);
                                     done->store(true);
                                 }),
                                 done});
        }
    }
    // After this no handler call is running or can start, so Stop may return and the listener be
    // destroyed.
    for (Serving& serving : m_serving)
        serving.thread.join();
    m_serving.clear();
}

void CInstanceListener::Serve(int fd)
{
    // Not a byte is read from a process of another user.
    if (!IsOwnUser(fd))
        return;
    // Reading the command and sending the answer share this one deadline; the handler's work is
    // not bound by it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(READ_TIMEOUT_MS);
    std::string message;
    if (!ReceiveUntil(fd, message, DDE_MAX_MESSAGE, deadline,
                      [](const std::string& text) { return IsDdeMessageComplete(text); }))
        return;
    const std::optional<std::string> path = ParseDdeOpen(message);
    // The answer goes out before the handler runs, so the sender's timeout does not have to cover
    // the work or the wait for another command.
    SendAll(fd, path ? DDE_REPLY_OK : DDE_REPLY_ERROR, deadline);
    ::shutdown(fd, SHUT_RDWR);
    if (path) {
        const std::lock_guard<std::mutex> one(m_handlerLock); // one command at a time, as they came
        m_handler(*path);
    }
}
