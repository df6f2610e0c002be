#pragma once
// One download or upload of the window, run by the transfer engine as nyftp
// runs its files: a job of a queue of its own, run on the window's thread
// with the window's one session. The window is the engine's host: its
// standing session (or one login again into the folder shown when the
// session is gone), the binary type, its status bar and trace for a retry,
// its progress bar's size. The engine's retry wait handles the window's
// events, so that Abort and DisConnect end it through Cancel.

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

#include "NyFTPRemoteSession.h"
#include "NyFileTransfer.h"
#include "NyFileTransferHost.h"
#include "NyTransferObserver.h"
#include "NyTransferQueue.h"
#include "NyTransferWorker.h"

class TfrmMain;

class TWindowTransfer : private TNyFileTransferHost, private TNyTransferWorker, private TNyTransferObserver {
public:
    // `form` and `target` outlive the transfer.
    TWindowTransfer(TfrmMain& form, const TNyTargetPolicy& target);
    TWindowTransfer(const TWindowTransfer&) = delete;
    TWindowTransfer& operator=(const TWindowTransfer&) = delete;

    // Runs `job` to its end: how it ended, or its last failure raised as the engine left it.
    TNyFileTransferEnd Run(const TNyTransferJob& job);
    // The job ends at the engine's next look (between two tries, after the bytes): no try follows.
    void Cancel();
    const TNyTransferJob& Job() const { return FJob; }
    // Between a failed try and the next one's session: the wait before a retry.
    bool Waiting() const { return FWaiting; }
    // The try that ended last moved bytes of the file.
    bool TryMoved() const { return FTryMoved; }
    // The remote file's size as the progress counts to (-1: not known).
    int64_t RemoteSize() const { return FRemoteSize; }

private:
    TNyTransferOutcome RunJob(TNyRunningTransfer& job) override;
    // The window keeps its session for the listing after the file.
    void LeaveServer() override { }

    TNyRemoteSession& Open() override;
    void Enter(TNyRemoteSession& session) override;
    void Drop() override;
    void Retrying(int32_t retry, int32_t retries, std::chrono::milliseconds delay, std::exception_ptr failure) override;
    void Expecting(int64_t size) override;

    void OnProgress(TNyTransferJobId id, int64_t done, int64_t total) override;

    TfrmMain& FForm;
    const TNyTargetPolicy& FTarget;
    TNyFTPRemoteSession FSession;
    TNyTransferJob FJob;
    TNyTransferQueue* FQueue = nullptr;
    TNyTransferJobId FId = 0;
    TNyRunningTransfer* FRunning = nullptr;
    TNyFileTransferEnd FEnd = TNyFileTransferEnd::Done;
    std::exception_ptr FFailure;
    // The first try takes the session as the click found it; a later one looks whether it still stands.
    bool FFirstTry = true;
    bool FTryMoved = false;
    bool FWaiting = false;
    int64_t FRemoteSize = -1;
};
