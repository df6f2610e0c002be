/*
 * Passes a worker's reports on to the transfer queue, adding the session or job they belong to.
 */
#include "NyRunningTransfer.h"

#include "NyTransferQueue.h"

// The queue, the job and the cancel flag are held by reference, so they must outlive this object.
TNyRunningTransfer::TNyRunningTransfer(TNyTransferQueue& queue, size_t session, TNyTransferJobId id,
    const TNyTransferJob& job, const std::atomic<bool>& cancelled)
    : FQueue(queue)
    , FSession(session)
    , FId(id)
    , FJob(job)
    , FCancelled(cancelled)
{
}

void TNyRunningTransfer::NoteLoggedIn()
{
    FQueue.NoteLoggedIn(FSession);
}

TNyLoginVerdict TNyRunningTransfer::LoginFailed(const TNyTransferOutcome& outcome)
{
    return FQueue.LoginFailed(FSession, FId, outcome);
}

void TNyRunningTransfer::NoteProgress(int64_t done, int64_t total)
{
    // Only the first progress after a failed try sets the job running again; later blocks skip
    // that call.
    if (FRetrying) {
        FRetrying = false;
        FQueue.SetRunning(FId);
    }
    FQueue.NoteProgress(FId, done, total);
}

void TNyRunningTransfer::NoteRetrying(int32_t retry, const std::string& reason)
{
    FRetrying = true;
    FQueue.NoteRetrying(FId, retry, reason);
}
