// The wait cursor shown around long operations (loading, saving, scanning).
// The window connects a sink that sets or restores the override cursor.
#pragma once

#include <functional>

using WaitCursorSink = std::function<void(bool busy)>;

void BeginWaitCursor();
void EndWaitCursor();
WaitCursorSink SetWaitCursorSink(WaitCursorSink sink);

/// Scoped form: the cursor is restored however the scope is left.
class CWaitCursor {
public:
    CWaitCursor() { BeginWaitCursor(); }
    ~CWaitCursor() { EndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
