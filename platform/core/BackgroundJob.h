// A job run off the window's thread: its work runs on a std::thread of its
// own and returns what is to be done with its result, which is done on the
// window's thread. The window layer installs a poster that queues a call into
// its event loop (platform/qt/WindowThread.h); without one (vxr, tests of the
// core) the result is handed back by Wait. One job at a time per object.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

/// Queues call to run on the window's thread, later; callable from any thread.
using WindowThreadPoster = std::function<void(std::function<void()> call)>;
/// Installs the poster and returns the previous one (empty: none).
WindowThreadPoster SetWindowThreadPoster(WindowThreadPoster poster);

/// Blocks until the work of every job given up (a CBackgroundJob destroyed
/// while it ran) has ended: what a program does once its windows are gone,
/// before it exits. Also done when the program's statics are destroyed.
void WaitForAbandonedJobs();

class CBackgroundJob {
public:
    /// Runs on the job's thread; returns what the window's thread does with
    /// the result (may be empty). It must not touch what the window's thread
    /// uses meanwhile. stop is requested when the job is given up: the work
    /// ends at its next step, leaving things as they were, or finishes what
    /// it cannot take back.
    using Work = std::function<std::function<void()>(std::stop_token stop)>;

    CBackgroundJob() = default;
    /// Does not wait: a running work is asked to stop and left to end on its
    /// own thread (WaitForAbandonedJobs); its result is dropped, not handed
    /// back, and what it holds is let go as it ends.
    ~CBackgroundJob();
    CBackgroundJob(const CBackgroundJob&) = delete;
    CBackgroundJob& operator=(const CBackgroundJob&) = delete;

    /// Starts work; one still running is waited for and handed back first.
    void Start(Work work);
    /// Started and its result not yet handed back.
    bool IsRunning() const { return m_pState != nullptr; }
    /// Blocks until the work ends, then hands its result back here (on the
    /// window's thread); nothing when none runs.
    void Wait();

private:
    struct CState;
    /// On the window's thread, once the work has ended: joins and hands back.
    void HandBack();

    std::shared_ptr<CState> m_pState; ///< the running job's; shared with its thread
    std::jthread m_thread;
};
