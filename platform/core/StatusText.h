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

/// The share done of a long operation (loading, saving, indexing), shown by
/// the window as a bar beside the status text; the texts stay as they are.
/// Called synchronously; total <= 0 ends it (as does EndProgress).
using ProgressSink = std::function<void(int done, int total)>;
void SetProgress(int done, int total);
void EndProgress();
ProgressSink SetProgressSink(ProgressSink sink);

/// Ends the progress however the scope is left.
class CProgressScope {
public:
    CProgressScope() = default;
    ~CProgressScope() { EndProgress(); }
    CProgressScope(const CProgressScope&) = delete;
    CProgressScope& operator=(const CProgressScope&) = delete;
};
