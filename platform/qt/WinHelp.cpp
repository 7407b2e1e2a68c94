/*
 * Passes help requests to the installed handler and reports its answer.
 */
#include "platform/qt/WinHelp.h"

#include <utility>

namespace {

PartialKeyHandler& PartialKey()
{
    static PartialKeyHandler handler;
    return handler;
}

} // namespace

PartialKeyHandler SetPartialKeyHandler(PartialKeyHandler handler)
{
    return std::exchange(PartialKey(), std::move(handler));
}

bool WinHelp(QWidget* window, const QString& helpFile, HelpCommand command, const QString& key)
{
    switch (command) {
    case HELP_PARTIALKEY:
        // Tested first, because calling an empty std::function throws; without a handler the
        // answer is false.
        return PartialKey() && PartialKey()(window, helpFile, key);
    }
    return false;
}
