#pragma once
// A job at work, as its worker sees it: what to move, and the calls by which
// the worker tells the queue how it goes. Made by the runner for one job of
// one session, on that session's thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "NyTransferJob.h"
#include "NyTransferOutcome.h"

class TNyTransferQueue;

class TNyRunningTransfer {
public:
    TNyRunningTransfer(TNyTransferQueue& queue, size_t session, TNyTransferJobId id, const TNyTransferJob& job,
        const std::atomic<bool>& cancelled);
    TNyRunningTransfer(const TNyRunningTransfer&) = delete;
    TNyRunningTransfer& operator=(const TNyRunningTransfer&) = delete;

    TNyTransferJobId Id() const { return FId; }
    const TNyTransferJob& Job() const { return FJob; }

    // The session's login to the job's server stands (again, after a connection lost: then
    // nothing changes): the other sessions may log in there too.
    void NoteLoggedIn();
    // The session's login to the job's server failed with `outcome`: the queue's rule says
    // what that means (see TNyLoginVerdict). After Limited the job is no longer this worker's.
    TNyLoginVerdict LoginFailed(const TNyTransferOutcome& outcome);
    // `done` of `total` bytes moved (total -1 when not known).
    void NoteProgress(int64_t done, int64_t total);
    // A try failed for `reason`; `retry` (from 1) comes after its delay. The job is
    // retrying until its next progress.
    void NoteRetrying(int32_t retry, const std::string& reason);
    // The job was cancelled: the worker ends it at its next slice, as a failure of kind Stopped.
    bool Cancelled() const { return FCancelled.load(std::memory_order_relaxed); }

private:
    TNyTransferQueue& FQueue;
    const size_t FSession;
    const TNyTransferJobId FId;
    const TNyTransferJob& FJob;
    const std::atomic<bool>& FCancelled;
    bool FRetrying = false;
};
