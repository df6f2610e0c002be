#pragma once
// One session of the window's queue, on its own thread: an FTP component of its own that logs in
// as the browsing session did at the Connect of the job's server (TWindowLogin), stays logged in
// for the next job of that server, and runs each job through the engine (TNyFileTransfer) with
// the login's retry policy. Its waits are sliced by a run pump whose bounds end a try that moves
// nothing for the login's timeout, and a job the user cancelled.

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>

#include "NyFTPRemoteSession.h"
#include "NyFileTransferHost.h"
#include "NyRunPump.h"
#include "NyTransferWorker.h"
#include "QueueTargetPrompt.h"

class TWindowQueue;

class TWindowQueueSession : public TNyTransferWorker, private TNyFileTransferHost {
public:
    // Made on the thread that runs it; `queue` outlives it.
    explicit TWindowQueueSession(TWindowQueue& queue);
    ~TWindowQueueSession() override;
    TWindowQueueSession(const TWindowQueueSession&) = delete;
    TWindowQueueSession& operator=(const TWindowQueueSession&) = delete;

    TNyTransferOutcome RunJob(TNyRunningTransfer& job) override;
    void LeaveServer() override;
    bool CanTakeMore() override { return !FLimited; }

private:
    TNyRemoteSession& Open() override;
    void Enter(TNyRemoteSession& session) override;
    void Drop() override;
    void Retrying(int32_t, int32_t, std::chrono::milliseconds, std::exception_ptr) override { }

    TWindowQueue& FQueue;
    TQueueTargetPrompt FPrompt;
    TNyRunPump FPump;
    std::unique_ptr<TNyFTPRemoteSession> FRemote;
    TNyRunningTransfer* FRunning = nullptr;
    // Between the connect and the end of the login: a failure is the login's.
    bool FLoggingIn = false;
    // A login refused at the server's limit of connections: the job went back to the others.
    bool FLimited = false;
};
