/*
 * Walks the chain of command targets in order and lets the first one that returns a state for a
 * command decide whether it is enabled.
 */
#include "platform/qt/CmdRouter.h"

#include "platform/qt/CmdTarget.h"

#include <QObject>

bool CCmdRouter::IsEnabled(int id) const
{
    for (CCmdTarget* target : m_chain())
        if (std::optional<bool> state = target->OnUpdateCommand(id))
            return *state;
    return false;
}

bool CCmdRouter::Dispatch(int id) const
{
    for (CCmdTarget* target : m_chain()) {
        std::optional<bool> state = target->OnUpdateCommand(id);
        if (!state)
            continue;
        if (!*state)
            return false;
        // A target that enables the command but does not handle it lets the search go on, whereas
        // a disabled state has already ended it.
        if (target->OnCommand(id))
            return true;
    }
    return false;
}

CCmdTarget* NearestCmdTarget(QObject* object, const QObject* stop)
{
    for (; object && object != stop; object = object->parent())
        if (auto* target = dynamic_cast<CCmdTarget*>(object))
            return target;
    return nullptr;
}
