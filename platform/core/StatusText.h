// The status-line service: every progress text and search message of the
// system goes through SetStatusText. The window connects a sink that writes
// the main frame's message pane and repaints it before returning; the
// command-line tool leaves it unconnected (texts are dropped) unless asked to
// show progress; tests install a sink that records the texts.
#pragma once

#include <functional>
#include <string_view>

/// Receives one status text; called synchronously by SetStatusText.
using StatusSink = std::function<void(std::string_view text)>;

/// Writes text into the status line (through the installed sink, if any).
void SetStatusText(std::string_view text);

/// Installs the sink and returns the previous one (so tests can restore it).
StatusSink SetStatusSink(StatusSink sink);
