/*
 * Keeps one text sink and one progress sink for the whole process and forwards each call to the
 * one installed, doing nothing when there is none.
 */
#include "platform/core/StatusText.h"

#include <utility>

namespace {
StatusSink& Sink()
{
    static StatusSink sink;
    return sink;
}
ProgressSink& Progress()
{
    static ProgressSink sink;
    return sink;
}
} // namespace

void SetStatusText(std::string_view text)
{
    if (Sink())
        Sink()(text);
}

StatusSink SetStatusSink(StatusSink sink)
{
    // Passing an empty sink disconnects the line, and later texts are dropped.
    return std::exchange(Sink(), std::move(sink));
}

void SetProgress(int done, int total)
{
    if (Progress())
        Progress()(done, total);
}

void EndProgress()
{
    SetProgress(0, 0);
}

ProgressSink SetProgressSink(ProgressSink sink)
{
    return std::exchange(Progress(), std::move(sink));
}
