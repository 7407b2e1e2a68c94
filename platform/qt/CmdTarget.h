// Command targets: the panes, the child window and the application each may
// handle a command id. The router asks the active pane first, then its child
// window, then the application; a command nobody handles is shown disabled.
#pragma once

#include <optional>

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    /// Carries out command id; true when this target handled it.
    virtual bool OnCommand(int id) { (void)id; return false; }

    /// nullopt when this target does not handle id; otherwise whether the
    /// command is enabled. The default: enabled exactly when OnCommand would
    /// take it, which a target states by listing the ids in Handles().
    virtual std::optional<bool> OnUpdateCommand(int id)
    {
        if (Handles(id))
            return true;
        return std::nullopt;
    }

    /// The ids this target handles (used by the default OnUpdateCommand).
    virtual bool Handles(int id) const { (void)id; return false; }
};
