/*
 * Counts nested wait periods and passes each begin and end on to the installed sink, if there is
 * one.
 */
#include "platform/core/WaitCursor.h"

#include <utility>

namespace {
WaitCursorSink& Sink()
{
    static WaitCursorSink sink;
    return sink;
}
int g_nWaitDepth = 0; ///< Begin/EndWaitCursor calls outstanding (one thread)
} // namespace

void BeginWaitCursor()
{
    ++g_nWaitDepth;
    if (Sink())
        Sink()(true);
}

void EndWaitCursor()
{
    // An unmatched end leaves the depth at 0 instead of going negative.
    if (g_nWaitDepth > 0)
        --g_nWaitDepth;
    if (Sink())
        Sink()(false);
}

WaitCursorSink SetWaitCursorSink(WaitCursorSink sink)
{
    return std::exchange(Sink(), std::move(sink));
}

bool IsBusy()
{
    return g_nWaitDepth > 0;
}
