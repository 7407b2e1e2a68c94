// A job run off the window's thread: its work runs on a std::thread of its
// own and returns what is to be done with its result, which is done on the
// window's thread. The window layer installs a poster that queues a call into
// its event loop (platform/qt/WindowThread.h); without one (vxr, tests of the
// core) the result is handed back by Wait. One job at a time per object.
#pragma once

#include <functional>
#include <memory>
#include <thread>

/// Queues call to run on the window's thread, later; callable from any thread.
using WindowThreadPoster = std::function<void(std::function<void()> call)>;
/// Installs the poster and returns the previous one (empty: none).
WindowThreadPoster SetWindowThreadPoster(WindowThreadPoster poster);

class CBackgroundJob {
public:
    /// Runs on the job's thread; returns what the window's thread does with
    /// the result (may be empty). It must not touch what the window's thread
    /// uses meanwhile.
    using Work = std::function<std::function<void()>()>;

    CBackgroundJob() = default;
    /// Waits for the work to end; its result is dropped, not handed back.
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
    std::thread m_thread;
};
