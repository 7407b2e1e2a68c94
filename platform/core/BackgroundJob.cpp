#include "platform/core/BackgroundJob.h"

#include <mutex>
#include <utility>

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
    CBackgroundJob* owner; ///< read on the window's thread only
    std::function<void()> finish; ///< written by the job's thread before it ends
};

CBackgroundJob::~CBackgroundJob()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CBackgroundJob::Start(Work work)
{
    Wait();
    m_pState = std::make_shared<CState>(CState{this, {}});
    // The queued call holds the state weakly: once the job object is gone
    // (it joined its thread first) or has handed back, the call does nothing.
    m_thread = std::thread([state = m_pState, work = std::move(work)] {
        state->finish = work();
        const std::weak_ptr<CState> weak = state;
        Post([weak] {
            if (const std::shared_ptr<CState> alive = weak.lock(); alive && alive->owner->m_pState == alive)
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
    const std::function<void()> finish = std::move(m_pState->finish);
    m_pState.reset();
    if (finish)
        finish();
}
