#include "platform/core/StatusText.h"

#include <utility>

namespace {
StatusSink& Sink()
{
    static StatusSink sink;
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
    return std::exchange(Sink(), std::move(sink));
}
