// Runs a piece of a test in a forked child, for what must not touch the test
// process itself: a file-size limit, another user id, a private mount. The
// child's body returns a text (its findings); the parent gets that text and
// how the child ended. GoogleTest assertions belong in the parent.
#pragma once

#include <functional>
#include <string>

namespace reliability {

struct ChildResult {
    bool exited = false;  ///< the child ended by returning from its body
    int exitCode = -1;    ///< its exit code when it did
    int signal = 0;       ///< the signal that ended it otherwise
    std::string output;   ///< what the body returned

    /// A body that cannot set itself up here returns "SKIP " and the reason;
    /// this is that reason (empty when the body ran).
    std::string SkipReason() const { return output.rfind("SKIP ", 0) == 0 ? output.substr(5) : std::string(); }
};

ChildResult RunInChild(const std::function<std::string()>& body);

/// In the child: when running as root, become the unprivileged user "nobody",
/// so that file permissions apply. Returns an empty text on success.
std::string DropRootPrivileges();

/// In the child: a mount namespace of its own (inside a user namespace when
/// not root), so that what it mounts vanishes with it and touches nothing
/// else. Returns an empty text on success, else why it is not possible here.
std::string EnterPrivateMountNamespace();

} // namespace reliability
