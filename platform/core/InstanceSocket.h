// The single-instance socket: a running Tessaly listens on a local socket of
// its user and display; "tessaly -e PATH" hands the shell's open command to it
// (the protocol is in DdeCommand.h).
//
// Who can reach it: the socket lives in a directory only the user can enter,
// $XDG_RUNTIME_DIR when it is a real directory of the user's with no access
// for group or others, else ${TMPDIR:-/tmp}/tessaly-UID, made with mode 0700
// and checked the same way before every use (a directory another user made
// first, or one reached through a link, is never used). Both ends check the
// peer's user id (SO_PEERCRED): the sender before it sends a byte, the
// instance before it reads one.
//
// Who answers: the instance listens on a thread of its own, so that a busy
// window (a long save) still answers at once; the request is queued and the
// answer says only that it was taken.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// The directory only this user can enter, made when missing; empty, with
/// the reason in *error, when no such directory can be had.
std::string PrivateRuntimeDirectory(std::string* error = nullptr);

/// What tells one display (or desktop session) from another in the socket's
/// name: "wayland-0", "x11-0", "session-3", or "nodisplay"; only [A-Za-z0-9._-].
std::string DisplayKey();

/// "<private dir>/tessaly-<display key>.socket"; empty, with the reason in
/// *error, when there is no private directory or the name is too long.
std::string InstanceSocketPath(std::string* error = nullptr);

enum class InstanceSendResult {
    Accepted,     ///< the instance took the command (queued)
    NoInstance,   ///< nobody listens there: the caller should carry it out itself
    ForeignPeer,  ///< another user's process holds the name: nothing was sent
    NotAnswering, ///< an instance took the connection but gave no answer in time
    Refused,      ///< the instance refused the command
};

/// Sends message to the instance at socketPath and waits up to timeoutMs
/// for its answer (the answer, not the work it asks for).
InstanceSendResult SendToInstance(const std::string& socketPath, const std::string& message, int timeoutMs);

/// The listening end. The handler runs on a thread of the listener's, once
/// per accepted open command, after the sender has its answer; never two at
/// once.
class CInstanceListener {
public:
    using Handler = std::function<void(const std::string& path)>;

    explicit CInstanceListener(Handler handler);
    ~CInstanceListener(); ///< stops the thread and removes the socket file
    CInstanceListener(const CInstanceListener&) = delete;
    CInstanceListener& operator=(const CInstanceListener&) = delete;

    /// Listens at socketPath. A socket left by an instance that is gone, or
    /// one held by another user, is replaced; false (with the reason) when
    /// a live instance of ours holds the name or the socket cannot be made.
    bool Listen(const std::string& socketPath, std::string* error = nullptr);
    bool IsListening() const { return m_listenFd >= 0; }
    const std::string& Path() const { return m_path; }

    /// Milliseconds a connection may take to send its command.
    static constexpr int READ_TIMEOUT_MS = 2000;
    /// Connections served at once, each on a thread of its own.
    static constexpr std::size_t MAX_SERVING = 8;

private:
    void Run();
    void Serve(int fd);
    void Stop();

    Handler m_handler;
    std::string m_path;
    int m_listenFd = -1;
    int m_wakeFds[2] = {-1, -1}; ///< written to stop the thread
    std::thread m_thread;
    struct Serving {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Serving> m_serving; ///< the connections being served (Run's thread only)
    std::mutex m_handlerLock;
};
