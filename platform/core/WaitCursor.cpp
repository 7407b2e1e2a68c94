#include "platform/core/WaitCursor.h"

#include <utility>

namespace {
WaitCursorSink& Sink()
{
    static WaitCursorSink sink;
    return sink;
}
} // namespace

void BeginWaitCursor()
{
    if (Sink())
        Sink()(true);
}

void EndWaitCursor()
{
    if (Sink())
        Sink()(false);
}

WaitCursorSink SetWaitCursorSink(WaitCursorSink sink)
{
    return std::exchange(Sink(), std::move(sink));
}
