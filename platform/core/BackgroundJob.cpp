#include "platform/core/BackgroundJob.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {
std::mutex g_posterMutex;
WindowThreadPoster g_poster;

/// Queues call through the installed poster; false when there is none.
bool Post(std::function<void()> call)
{
    const std::lock_guard<std::mutex> hold(g_posterMutex);
    if (!g_poster)
        return false;
    g_poster(std::move(call));
    return true;
}
} // namespace

WindowThreadPoster SetWindowThreadPoster(WindowThreadPoster poster)
{
    const std::lock_guard<std::mutex> hold(g_posterMutex);
    return std::exchange(g_poster, std::move(poster));
}

struct CBackgroundJob::CState {
    CBackgroundJob* owner; ///< read and cleared on the window's thread only
    std::mutex mutex;      ///< guards the rest, shared by the job's thread and the one that gives it up
    std::function<void()> finish; ///< written by the job's thread before it ends
    bool abandoned = false; ///< the job was given up: the thread drops its result itself
    bool ended = false;     ///< the work has returned
};

namespace {
/// The threads of jobs given up, with whether each has ended. Defined after
/// the poster: destroyed before it, it joins them while what they use lives.
struct CAbandoned {
    struct CEntry {
        std::jthread thread;
        std::function<bool()> ended;
    };
    std::mutex mutex;
    std::vector<CEntry> entries;
    ~CAbandoned() { WaitForAbandonedJobs(); }
};
CAbandoned g_abandoned;
} // namespace

void WaitForAbandonedJobs()
{
    std::vector<CAbandoned::CEntry> entries;
    {
        const std::lock_guard<std::mutex> hold(g_abandoned.mutex);
        entries.swap(g_abandoned.entries);
    }
    entries.clear(); // each jthread joins as it goes
}

CBackgroundJob::~CBackgroundJob()
{
    if (!m_pState)
        return;
    m_pState->owner = nullptr; // a hand-back queued already finds no job
    {
        const std::lock_guard<std::mutex> hold(m_pState->mutex);
        m_pState->abandoned = true;
        m_pState->finish = nullptr; // written already: let go of what it holds now
    }
    m_thread.request_stop();
    const std::lock_guard<std::mutex> hold(g_abandoned.mutex);
    // Those that have ended are joined now (at once): the list stays short.
    std::erase_if(g_abandoned.entries, [](const CAbandoned::CEntry& entry) { return entry.ended(); });
    g_abandoned.entries.push_back({std::move(m_thread), [state = m_pState] {
                                       const std::lock_guard<std::mutex> hold(state->mutex);
                                       return state->ended;
                                   }});
}

void CBackgroundJob::Start(Work work)
{
    Wait();
    m_pState = std::make_shared<CState>();
    m_pState->owner = this;
    // The queued call holds the state weakly: once the job object is gone
    // or has handed back, the call does nothing.
    m_thread = std::jthread([state = m_pState, work = std::move(work)](std::stop_token stop) {
        std::function<void()> finish = work(stop);
        {
            const std::lock_guard<std::mutex> hold(state->mutex);
            state->ended = true;
            if (state->abandoned)
                return; // finish is let go here, on this thread, with what it holds
            state->finish = std::move(finish);
        }
        const std::weak_ptr<CState> weak = state;
        Post([weak] {
            if (const std::shared_ptr<CState> alive = weak.lock();
                alive && alive->owner && alive->owner->m_pState == alive)
                alive->owner->HandBack();
        });
    });
}

void CBackgroundJob::Wait()
{
    if (m_pState)
        HandBack();
}

void CBackgroundJob::HandBack()
{
    if (m_thread.joinable())
        m_thread.join(); // the work has ended, or ends now; finish is written
    std::function<void()> finish;
    {
        const std::lock_guard<std::mutex> hold(m_pState->mutex);
        finish = std::move(m_pState->finish);
    }
    m_pState.reset();
    if (finish)
        finish();
}
