// The single-instance socket: where it lives, what its name carries, and
// that no other user's process is ever spoken to or listened to, even one
// that came first.
#include "platform/core/DdeCommand.h"
#include "platform/core/InstanceSocket.h"

#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

/// Sets an environment variable (or removes it, for nullopt) for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

/// A place like /tmp (sticky, everybody may write) with no runtime directory.
class WithoutRuntimeDir : public ::testing::Test {
protected:
    testutil::TempDir m_tmp;
    const std::string m_base = m_tmp.Path().string();
    ScopedEnv m_runtime{"XDG_RUNTIME_DIR", std::nullopt};
    ScopedEnv m_tmpdir{"TMPDIR", m_base};
    ScopedEnv m_display{"DISPLAY", ":7"};
    ScopedEnv m_wayland{"WAYLAND_DISPLAY", std::nullopt};
    const std::string m_ourDir = m_base + "/tessaly-" + std::to_string(::geteuid());
    const std::string m_oldName = m_base + "/tessaly-" + std::to_string(::geteuid()) + ".socket";

    void SetUp() override { ::chmod(m_base.c_str(), 01777); }
};

TEST_F(WithoutRuntimeDir, SocketGoesIntoADirectoryOnlyTheUserCanEnter)
{
    std::string error;
    const std::string path = InstanceSocketPath(&error);
    ASSERT_FALSE(path.empty()) << error;
    EXPECT_EQ(path, m_ourDir + "/tessaly-x11-7.socket");
    EXPECT_EQ(ModeOf(m_ourDir), 0700u);

    // A runtime directory that others may enter is not used either.
    testutil::TempDir shared;
    ::chmod(shared.Path().c_str(), 0755);
    ScopedEnv runtime("XDG_RUNTIME_DIR", shared.Path().string());
    EXPECT_EQ(InstanceSocketPath(), path);
    ::chmod(shared.Path().c_str(), 0700);
    EXPECT_EQ(InstanceSocketPath(), shared.Path().string() + "/tessaly-x11-7.socket");
}

TEST_F(WithoutRuntimeDir, AFallbackDirectoryThatIsNotPrivateIsRefused)
{
    // Our own directory opened to others, and a link planted at its name.
    ASSERT_EQ(::mkdir(m_ourDir.c_str(), 0755), 0);
    std::string error;
    EXPECT_EQ(InstanceSocketPath(&error), "");
    EXPECT_NE(error.find("is not private"), std::string::npos) << error;
    EXPECT_EQ(ModeOf(m_ourDir), 0755u) << "never repaired behind the user's back";

    ASSERT_EQ(::rmdir(m_ourDir.c_str()), 0);
    testutil::TempDir elsewhere;
    ::chmod(elsewhere.Path().c_str(), 0700);
    ASSERT_EQ(::symlink(elsewhere.Path().c_str(), m_ourDir.c_str()), 0);
    EXPECT_EQ(InstanceSocketPath(&error), "");
    EXPECT_FALSE(error.empty());
}

TEST(InstanceSocket, NameCarriesTheDisplay)
{
    struct Case {
        std::optional<std::string> wayland, x11, session;
        std::string key;
    } cases[] = {
        {"wayland-0", ":0", std::nullopt, "wayland-0"},
        {"/run/user/1000/wayland-1", std::nullopt, std::nullopt, "wayland-1"},
        {"weird name", std::nullopt, std::nullopt, "wayland-weird_name"},
        {std::nullopt, ":0", std::nullopt, "x11-0"},
        {std::nullopt, ":0.1", std::nullopt, "x11-0"}, // screens of one display
        {std::nullopt, ":1", std::nullopt, "x11-1"},
        {std::nullopt, "localhost:10.0", std::nullopt, "x11-localhost_10"},
        {std::nullopt, "../../etc:3", std::nullopt, "x11-.._.._etc_3"},
        {std::nullopt, std::nullopt, "c2", "session-c2"},
        {std::nullopt, std::nullopt, std::nullopt, "nodisplay"},
    };
    for (const Case& c : cases) {
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        ScopedEnv x11("DISPLAY", c.x11);
        ScopedEnv session("XDG_SESSION_ID", c.session);
        EXPECT_EQ(DisplayKey(), c.key);
    }
}

/// An instance on its own socket, recording what it is asked to open.
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> opened;
    CInstanceListener listener{[this](const std::string& path) {
        std::lock_guard lock(mutex);
        opened.push_back(path);
    }};

    bool WaitFor(std::size_t count)
    {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(mutex);
                if (opened.size() >= count)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(WithoutRuntimeDir, PathsArriveWholeAndTheSenderKnowsWhoAnswered)
{
    const std::string path = InstanceSocketPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(SendToInstance(path, *FormatDdeOpen("/a.vxr"), 2000), InstanceSendResult::NoInstance);

    Recorder instance;
    ASSERT_TRUE(instance.listener.Listen(path));
    const std::string awkward = "/a \"b\" \\c\n\x01\xff.vxr";
    EXPECT_EQ(SendToInstance(path, *FormatDdeOpen(awkward), 2000), InstanceSendResult::Accepted);
    EXPECT_EQ(SendToInstance(path, "system\n[open(\"rel\")]\n", 2000), InstanceSendResult::Refused);
    ASSERT_TRUE(instance.WaitFor(1));
    EXPECT_EQ(instance.opened, std::vector<std::string>{awkward});

    // A second instance does not take the name of a live one.
    Recorder second;
    std::string error;
    EXPECT_FALSE(second.listener.Listen(path, &error));
    EXPECT_NE(error.find("running instance"), std::string::npos) << error;
}

TEST_F(WithoutRuntimeDir, AnInstanceThatEndsLeavesAnotherOnesSocketInPlace)
{
    const std::string path = InstanceSocketPath();
    ASSERT_FALSE(path.empty());
    auto first = std::make_unique<Recorder>();
    ASSERT_TRUE(first->listener.Listen(path));
    ASSERT_EQ(::unlink(path.c_str()), 0); // its file is gone; a second instance takes the name
    Recorder second;
    ASSERT_TRUE(second.listener.Listen(path));
    first.reset();
    EXPECT_EQ(SendToInstance(path, *FormatDdeOpen("/b.vxr"), 2000), InstanceSendResult::Accepted);
    ASSERT_TRUE(second.WaitFor(1));
}

TEST_F(WithoutRuntimeDir, AClientThatConnectsAndSendsNothingHoldsUpNoOther)
{
    const std::string path = InstanceSocketPath();
    ASSERT_FALSE(path.empty());
    Recorder instance;
    ASSERT_TRUE(instance.listener.Listen(path));
    std::vector<int> stalled;
    for (int k = 0; k < 3; ++k) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        stalled.push_back(fd);
    }
    // Well within the time each stalled client is given to send its command.
    EXPECT_EQ(SendToInstance(path, *FormatDdeOpen("/a.vxr"), CInstanceListener::READ_TIMEOUT_MS / 2),
              InstanceSendResult::Accepted);
    ASSERT_TRUE(instance.WaitFor(1));
    for (int fd : stalled)
        ::close(fd);
}

TEST_F(WithoutRuntimeDir, AnInstanceThatTakesTheConnectionButNeverAnswersIsNotMissing)
{
    const std::string path = InstanceSocketPath();
    ASSERT_FALSE(path.empty());
    // Listens, never accepts: the connection waits in the backlog.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    EXPECT_EQ(SendToInstance(path, *FormatDdeOpen("/a.vxr"), 300), InstanceSendResult::NotAnswering);
    ::close(fd);
}

// ---- another user ------------------------------------------------------------

/// A process of the user "nobody" that listens at a socket name, answering
/// "ok" to lure a sender, and tells afterwards every byte it was sent. Made
/// before any thread of the test starts (the child runs system calls only).
class Squatter {
public:
    /// dirToMake: made by the squatter first (mode 0777), unless empty.
    Squatter(const std::string& socketPath, const std::string& dirToMake)
    {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::pipe(m_ready) != 0 || ::pipe(m_stop) != 0 || ::pipe(m_report) != 0)
            return;
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        m_pid = ::fork();
        if (m_pid == 0)
            Child(uid, gid, address, dirToMake.empty() ? nullptr : dirToMake.c_str());
        ::close(m_ready[1]);
        ::close(m_stop[0]);
        ::close(m_report[1]);
        char c = 0;
        m_bListening = ::read(m_ready[0], &c, 1) == 1 && c == 'y';
    }

    bool Listening() const { return m_bListening; }

    /// Stops the squatter; every byte it received.
    std::string Received()
    {
        ::close(m_stop[1]);
        std::string bytes;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(m_report[0], buf, sizeof buf)) > 0)
            bytes.append(buf, static_cast<std::size_t>(n));
        int status;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return bytes;
    }

    ~Squatter()
    {
        if (m_pid > 0)
            Received();
    }

private:
    [[noreturn]] void Child(uid_t uid, gid_t gid, const sockaddr_un& address, const char* dir)
    {
        ::close(m_ready[0]);
        ::close(m_stop[1]); // the parent's end: its closing stops the loop
        ::close(m_report[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(1);
        if (dir) {
            ::mkdir(dir, 0777);
            ::chmod(dir, 0777);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
                        && ::listen(fd, 8) == 0;
        ::chmod(address.sun_path, 0777);
        [[maybe_unused]] ssize_t w = ::write(m_ready[1], ok ? "y" : "n", 1);
        while (ok) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0)
                break;
            const int c = ::accept(fd, nullptr, nullptr);
            if (c < 0)
                continue;
            [[maybe_unused]] ssize_t s = ::send(c, "ok\n", 3, MSG_NOSIGNAL); // a prober may be gone
            pollfd in{c, POLLIN, 0};
            char buf[4096];
            ssize_t n;
            while (::poll(&in, 1, 300) > 0 && (n = ::read(c, buf, sizeof buf)) > 0)
                w = ::write(m_report[1], buf, static_cast<std::size_t>(n));
            ::close(c);
        }
        ::_exit(0);
    }

    pid_t m_pid = -1;
    int m_ready[2] = {-1, -1}, m_stop[2] = {-1, -1}, m_report[2] = {-1, -1};
    bool m_bListening = false;
};

#define SKIP_UNLESS_ROOT()                                                                          \
    if (::geteuid() != 0 || !::getpwnam("nobody"))                                                  \
        GTEST_SKIP() << "needs root and the user \"nobody\" to run a second user's process"

TEST_F(WithoutRuntimeDir, ASecondUserSquattingTheOldFallbackNameHearsNothing)
{
    SKIP_UNLESS_ROOT();
    Squatter squatter(m_oldName, "");
    ASSERT_TRUE(squatter.Listening());

    const std::string path = InstanceSocketPath();
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path, m_oldName);
    Recorder instance;
    ASSERT_TRUE(instance.listener.Listen(path)) << "the squatter does not keep our instance from listening";
    EXPECT_EQ(SendToInstance(path, *FormatDdeOpen("/home/u/secret.vxr"), 2000), InstanceSendResult::Accepted);
    ASSERT_TRUE(instance.WaitFor(1));
    EXPECT_EQ(squatter.Received(), "");
}

TEST_F(WithoutRuntimeDir, ASecondUserWhoMadeTheFallbackDirectoryFirstIsNeverUsed)
{
    SKIP_UNLESS_ROOT();
    const std::string name = m_ourDir + "/tessaly-x11-7.socket";
    Squatter squatter(name, m_ourDir);
    ASSERT_TRUE(squatter.Listening());

    std::string error;
    EXPECT_EQ(InstanceSocketPath(&error), "");
    EXPECT_NE(error.find("is not private"), std::string::npos) << error;
    // A sender that knows the name still sends nothing to another user.
    EXPECT_EQ(SendToInstance(name, *FormatDdeOpen("/home/u/secret.vxr"), 2000), InstanceSendResult::ForeignPeer);
    EXPECT_EQ(squatter.Received(), "");
}

TEST_F(WithoutRuntimeDir, BothEndsCheckThePeersUserId)
{
    SKIP_UNLESS_ROOT();
    const std::string path = InstanceSocketPath();
    ASSERT_FALSE(path.empty());
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const std::string message = *FormatDdeOpen("/tmp/planted.vxr");

    // A process of another user that will speak to our instance when told;
    // made before any thread of the test starts.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        char c;
        if (::read(go[0], &c, 1) != 1 || ::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(3);
        // The instance may already have closed the connection: no SIGPIPE.
        [[maybe_unused]] ssize_t w = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
        char reply[16];
        ::_exit(::read(fd, reply, sizeof reply) > 0 ? 4 : 0); // 0: closed without a word
    }
    ::close(go[0]);

    // Another user's socket inside our own directory (root lets it in for the test).
    ::chmod(m_ourDir.c_str(), 0777);
    Squatter squatter(path, "");
    ::chmod(m_ourDir.c_str(), 0700);
    ASSERT_TRUE(squatter.Listening());
    EXPECT_EQ(SendToInstance(path, *FormatDdeOpen("/home/u/secret.vxr"), 2000), InstanceSendResult::ForeignPeer);

    // The instance replaces it, although it answers ...
    Recorder instance;
    ASSERT_TRUE(instance.listener.Listen(path));
    EXPECT_EQ(squatter.Received(), "") << "the sender checks before it sends";
    // ... and reads nothing another user sends.
    ::chmod(m_ourDir.c_str(), 0777);
    ::chmod(path.c_str(), 0777);
    [[maybe_unused]] ssize_t w = ::write(go[1], "g", 1);
    ::close(go[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(m_ourDir.c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: setup, 3: no connection, 4: got an answer";
    EXPECT_EQ(SendToInstance(path, *FormatDdeOpen("/mine.vxr"), 2000), InstanceSendResult::Accepted);
    ASSERT_TRUE(instance.WaitFor(1));
    EXPECT_EQ(instance.opened, std::vector<std::string>{"/mine.vxr"});
}

} // namespace
