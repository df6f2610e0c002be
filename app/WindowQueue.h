#pragma once
// The window's transfer queue: its jobs run by sessions of their own (TWindowQueueSession), as
// many side by side as Parallel says, on a thread of the queue's, so that the browsing session
// stays free and the window's thread never waits for a file. Each job's server is a login
// (TWindowLogin) as it stood at the Connect it was queued from.
//
// The engine's events come on the session threads (and OnAdded, a queued job's cancel on the
// window's): each is handed to the view through the poster, which the window makes a queued call
// onto its own thread, so that the view hears them there, in the order they came. Free of Qt.
// A run ends when no job is left; the next job queued starts another, with Parallel as it is
// then. Destroying the queue cancels what it holds and waits for its sessions to end.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "NyTransferObserver.h"
#include "NyTransferQueue.h"
#include "WindowLogin.h"

class TWindowQueue : private TNyTransferObserver {
public:
    static constexpr int MinParallel = 1;
    static constexpr int MaxParallel = 10;
    static constexpr int DefaultParallel = 2;

    // Runs the call on the view's thread later, from any thread; calls posted once the view is
    // gone must be dropped.
    using TPoster = std::function<void(std::function<void()> call)>;

    // `view` hears the queue's events through `post`; it outlives the queue.
    TWindowQueue(TPoster post, TNyTransferObserver& view);
    ~TWindowQueue() override;
    TWindowQueue(const TWindowQueue&) = delete;
    TWindowQueue& operator=(const TWindowQueue&) = delete;

    // A server for the jobs that follow; its number goes into their TNyTransferJob::Server.
    size_t AddLogin(const TWindowLogin& login);
    TWindowLogin LoginOf(size_t server) const;
    // Queues the jobs together, so that the sessions of one run share them.
    void Add(const std::vector<TNyTransferJob>& jobs);
    bool Cancel(TNyTransferJobId id);
    // Every job queued or running.
    void CancelAll();
    // Clamped to MinParallel..MaxParallel; counts from the next run.
    void SetParallel(int sessions);
    int Parallel() const;
    // Jobs queued, running or waiting for a retry.
    size_t Unfinished() const;
    // The queue is being destroyed: its sessions end their jobs.
    bool Closing() const;

private:
    void Loop();
    template <typename TCall> void Post(TCall call);

    void OnAdded(TNyTransferJobId id, const TNyTransferJob& job) override;
    void OnStarted(TNyTransferJobId id) override;
    void OnProgress(TNyTransferJobId id, int64_t done, int64_t total) override;
    void OnRetried(TNyTransferJobId id, int32_t retry, const std::string& reason) override;
    void OnDone(TNyTransferJobId id) override;
    void OnFailed(TNyTransferJobId id, const TNyFailure& failure, const std::string& reason) override;
    void OnCancelled(TNyTransferJobId id) override;

    const TPoster FPost;
    TNyTransferObserver& FView;
    TNyTransferQueue FQueue { this };
    mutable std::mutex FLock;
    std::condition_variable FWake;
    // Never moved once made: a session copies its login under the lock.
    std::deque<TWindowLogin> FLogins;
    int FParallel = DefaultParallel;
    // Jobs came since the run began looking for them.
    bool FPending = false;
    bool FClosing = false;
    // When each running job's progress went to the view last: a block's event each would flood it.
    std::map<TNyTransferJobId, std::chrono::steady_clock::time_point> FLastProgress;
    std::thread FThread;
};
