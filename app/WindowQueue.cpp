/*
 * Runs queued transfer jobs on a background thread and passes their events on to a view. Adding
 * jobs raises a flag that wakes the loop, which starts a run of parallel sessions and sleeps again
 * when the run ends. FQueue reports back through the private observer methods, which post each
 * event onward, thinning out progress. FLock guards the flags, logins, session count and progress
 * times, and is released before calls into FQueue or the poster, because the handlers take it
 * themselves.
 */
#include "WindowQueue.h"

#include <algorithm>
#include <utility>

#include "NyTransferRunner.h"
#include "WindowQueueSession.h"

namespace {
// Progress the view sees at most this often per job, besides the last.
constexpr std::chrono::milliseconds ProgressInterval(100);

bool Unfinished(TNyTransferState state)
{
    return state == TNyTransferState::Queued || state == TNyTransferState::Running
        || state == TNyTransferState::Retrying;
}
}

// The thread starts in the initializer list; FThread is declared last, so the members Loop uses
// are already built.
TWindowQueue::TWindowQueue(TPoster post, TNyTransferObserver& view)
    : FPost(std::move(post))
    , FView(view)
    , FThread([this] { Loop(); })
{
}

TWindowQueue::~TWindowQueue()
{
    {
        // Set under the lock, so that Loop cannot miss it between testing its condition and going
        // to sleep.
        const std::lock_guard lock(FLock);
        FClosing = true;
    }
    FQueue.Stop();
    // Needs FLock free: a queued job's cancel calls OnCancelled on this thread, which locks it.
    CancelAll();
    FWake.notify_all();
    FThread.join();
}

size_t TWindowQueue::AddLogin(const TWindowLogin& login)
{
    const std::lock_guard lock(FLock);
    FLogins.push_back(login);
    // Logins are only appended, so a number stays valid as long as the queue.
    return FLogins.size() - 1;
}

TWindowLogin TWindowQueue::LoginOf(size_t server) const
{
    const std::lock_guard lock(FLock);
    // The copy is made while the lock is held; an unknown number throws std::out_of_range.
    return FLogins.at(server);
}

void TWindowQueue::Add(const std::vector<TNyTransferJob>& jobs)
{
    if (jobs.empty())
        return;
    for (const TNyTransferJob& job : jobs)
        FQueue.Add(job);
    {
        // Raised only once all the jobs are in, so that the run it wakes does not look too early
        // and miss them.
        const std::lock_guard lock(FLock);
        FPending = true;
    }
    FWake.notify_all();
}

bool TWindowQueue::Cancel(TNyTransferJobId id)
{
    return FQueue.Cancel(id);
}

void TWindowQueue::CancelAll()
{
    // Works on a list taken beforehand; the :: picks the free function over the member of the same
    // name.
    for (const TNyTransferStatus& status : FQueue.Statuses())
        if (::Unfinished(status.State))
            FQueue.Cancel(status.Id);
}

void TWindowQueue::SetParallel(int sessions)
{
    const std::lock_guard lock(FLock);
    FParallel = std::clamp(sessions, MinParallel, MaxParallel);
}

int TWindowQueue::Parallel() const
{
    const std::lock_guard lock(FLock);
    return FParallel;
}

size_t TWindowQueue::Unfinished() const
{
    const std::vector<TNyTransferStatus> statuses = FQueue.Statuses();
    return static_cast<size_t>(std::count_if(
        statuses.begin(), statuses.end(), [](const TNyTransferStatus& status) { return ::Unfinished(status.State); }));
}

bool TWindowQueue::Closing() const
{
    const std::lock_guard lock(FLock);
    return FClosing;
}

void TWindowQueue::Loop()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FWake.wait(lock, [this] { return FClosing || FPending; });
        if (FClosing)
            return;
        // A job queued from here on either finds a session of this run or starts the next.
        FPending = false;
        const size_t sessions = static_cast<size_t>(FParallel);
        // The run must not hold the lock: session threads take it in OnProgress and the handlers
        // that end a job.
        lock.unlock();
        TNyTransferRunner runner(FQueue);
        try {
            runner.Run(sessions, [&runner, this](size_t) {
                TWindowQueueSession session(*this);
                runner.Serve(session);
            });
        } catch (const std::exception&) {
            // The job it ended is failed in the queue already, with the reason.
        }
        lock.lock();
    }
}

template <typename TCall> void TWindowQueue::Post(TCall call)
{
    // The call is copied, with the values it captured, because it runs after the handler has
    // returned.
    FPost([view = &FView, call] { call(*view); });
}

void TWindowQueue::OnAdded(TNyTransferJobId id, const TNyTransferJob& job)
{
    Post([id, job](TNyTransferObserver& view) { view.OnAdded(id, job); });
}

void TWindowQueue::OnStarted(TNyTransferJobId id)
{
    Post([id](TNyTransferObserver& view) { view.OnStarted(id); });
}

void TWindowQueue::OnProgress(TNyTransferJobId id, int64_t done, int64_t total)
{
    {
        const std::lock_guard lock(FLock);
        const auto now = std::chrono::steady_clock::now();
        auto [last, first] = FLastProgress.try_emplace(id, now);
        // Measured from the last event let through: after one at 0 ms, 40 ms is dropped and 120 ms
        // passes.
        if (!first && now - last->second < ProgressInterval && done != total)
            return;
        last->second = now;
    }
    Post([id, done, total](TNyTransferObserver& view) { view.OnProgress(id, done, total); });
}

void TWindowQueue::OnRetried(TNyTransferJobId id, int32_t retry, const std::string& reason)
{
    Post([id, retry, reason](TNyTransferObserver& view) { view.OnRetried(id, retry, reason); });
}

void TWindowQueue::OnDone(TNyTransferJobId id)
{
    {
        const std::lock_guard lock(FLock);
        // Dropped when the job ends, so that the map does not grow with finished jobs.
        FLastProgress.erase(id);
    }
    Post([id](TNyTransferObserver& view) { view.OnDone(id); });
}

void TWindowQueue::OnFailed(TNyTransferJobId id, const TNyFailure& failure, const std::string& reason)
{
    {
        const std::lock_guard lock(FLock);
        FLastProgress.erase(id);
    }
    Post([id, failure, reason](TNyTransferObserver& view) { view.OnFailed(id, failure, reason); });
}

void TWindowQueue::OnCancelled(TNyTransferJobId id)
{
    {
        const std::lock_guard lock(FLock);
        FLastProgress.erase(id);
    }
    Post([id](TNyTransferObserver& view) { view.OnCancelled(id); });
}
