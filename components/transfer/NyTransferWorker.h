#pragma once
// What a front end gives the runner for each session: it runs the jobs the
// session takes, one at a time, on the session's thread.

#include "NyRunningTransfer.h"
#include "NyTransferOutcome.h"

class TNyTransferWorker {
public:
    virtual ~TNyTransferWorker() = default;

    // Runs the job, logging in to its server first where the session is not logged in there
    // (then `job.NoteLoggedIn()`, or on a failed login `job.LoginFailed()` before anything is
    // shown of the failure), looking at `job.Cancelled()` between the slices of its waits.
    // Returns success or the failure's kind and text.
    virtual TNyTransferOutcome RunJob(TNyRunningTransfer& job) = 0;
    // Ends the session with its server: before the first job of another server, and at the end.
    virtual void LeaveServer() = 0;
    // False once the session must take no more jobs (a signal came, say).
    virtual bool CanTakeMore() { return true; }
};
