// Hands the core's background jobs' results (platform/core/BackgroundJob.h)
// to the window's thread: while it exists, each is a queued call into the
// application's event loop.
#pragma once

#include "platform/core/BackgroundJob.h"

class CWindowThreadPoster {
public:
    CWindowThreadPoster(); ///< needs the QCoreApplication
    ~CWindowThreadPoster(); ///< restores the previous poster
    CWindowThreadPoster(const CWindowThreadPoster&) = delete;
    CWindowThreadPoster& operator=(const CWindowThreadPoster&) = delete;

private:
    WindowThreadPoster m_previous;
};
