// Command routing: a command id goes along a chain of command targets (the
// active pane, its child window, the main frame, the application); the first
// target that has an opinion on the id decides whether it is enabled and
// carries it out. A command no target handles is disabled.
#pragma once

#include <functional>
#include <vector>

class CCmdTarget;
class QObject;

class CCmdRouter {
public:
    /// Returns the targets to ask, first to last, at the moment of asking.
    using ChainFn = std::function<std::vector<CCmdTarget*>()>;

    explicit CCmdRouter(ChainFn chain) : m_chain(std::move(chain)) {}

    /// Whether the command is enabled now.
    bool IsEnabled(int id) const;
    /// Carries the command out; false when it is disabled or nobody took it.
    bool Dispatch(int id) const;

private:
    ChainFn m_chain;
};

/// The nearest object from object up through its parents that is a command
/// target, not going as far as stop (stop itself is not considered).
CCmdTarget* NearestCmdTarget(QObject* object, const QObject* stop);
