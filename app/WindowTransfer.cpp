#include "WindowTransfer.h"

#include "MainForm.h"
#include "NyTransferRunner.h"

TWindowTransfer::TWindowTransfer(TfrmMain& form, const TNyTargetPolicy& target)
    : FForm(form)
    , FTarget(target)
    , FSession(*form.FNyFTP1)
{
}

TNyFileTransferEnd TWindowTransfer::Run(const TNyTransferJob& job)
{
    FJob = job;
    TNyTransferQueue queue(this);
    FQueue = &queue;
    FId = queue.Add(job);
    TNyTransferRunner runner(queue);
    try {
        runner.Run(1, [&](size_t) { runner.Serve(*this); });
    } catch (...) {
        FQueue = nullptr;
        throw;
    }
    FQueue = nullptr;
    if (FFailure)
        std::rethrow_exception(FFailure);
    return FEnd;
}

void TWindowTransfer::Cancel()
{
    if (FQueue)
        FQueue->Cancel(FId);
}

TNyTransferOutcome TWindowTransfer::RunJob(TNyRunningTransfer& job)
{
    FRunning = &job;
    const TNyRetryPolicy retry = FForm.LoadRetryPolicy();
    TNyFileTransfer transfer(job, *this, FTarget, retry, FForm.FInactivity);
    TNyTransferOutcome outcome;
    try {
        FEnd = transfer.Run();
    } catch (const std::exception& error) {
        FFailure = std::current_exception();
        outcome = { TNyFailure::Of(FFailure, false), error.what() };
    } catch (...) {
        FFailure = std::current_exception();
        outcome = { TNyFailure::Of(FFailure, false), {} };
    }
    FRunning = nullptr;
    return outcome;
}

TNyRemoteSession& TWindowTransfer::Open()
{
    FWaiting = false;
    // The click found the session standing (or logged in again); a retry looks, and logs in again
    // into the folder shown when it is gone.
    // One session and one job: a failed login has no other session to leave the job to, and its
    // failure is the try's, for the engine to judge.
    if (!FFirstTry)
        FForm.ResumeSession(true);
    FFirstTry = false;
    FRunning->NoteLoggedIn();
    return FSession;
}

void TWindowTransfer::Enter(TNyRemoteSession&)
{
    FTryMoved = false;
    FForm.FNyFTP1->SetTransferType(ftBinary);
}

void TWindowTransfer::Drop()
{
    FForm.CloseQuietly();
}

void TWindowTransfer::Retrying(
    int32_t retry, int32_t retries, std::chrono::milliseconds delay, std::exception_ptr failure)
{
    FForm.ShowRetrying(*this, retry, retries, delay, failure);
    // What the try kept is told; a cancel in the wait has nothing more to tell of it.
    FTryMoved = false;
    FWaiting = true;
}

void TWindowTransfer::Expecting(int64_t size)
{
    FForm.ExpectedSize = size;
}

void TWindowTransfer::OnProgress(TNyTransferJobId, int64_t, int64_t total)
{
    FTryMoved = true;
    FRemoteSize = total;
}
