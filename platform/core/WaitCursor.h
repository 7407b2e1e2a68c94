// The wait cursor shown around long operations (loading, saving, scanning).
// The window connects a sink that sets or restores the override cursor.
#pragma once

#include <functional>

using WaitCursorSink = std::function<void(bool busy)>;

void BeginWaitCursor();
void EndWaitCursor();
/// True while a long operation runs under the wait cursor: the window then
/// takes no input and defers what would change a database (opens, closing).
bool IsBusy();
WaitCursorSink SetWaitCursorSink(WaitCursorSink sink);

/// Scoped form: the cursor is restored however the scope is left.
class CWaitCursor {
public:
    CWaitCursor() { BeginWaitCursor(); }
    ~CWaitCursor() { EndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
