#include "WindowQueueSession.h"

#include "NyFileTransfer.h"
#include "NyFormat.h"
#include "NyRunningTransfer.h"
#include "NyTargetPolicy.h"
#include "NyTransferMessages.h"
#include "WindowQueue.h"

namespace {
// The cancel reason of a job the user cancelled, or of the window's close.
constexpr int32_t CancelledByUser = 1;
}

TWindowQueueSession::TWindowQueueSession(TWindowQueue& queue)
    : FQueue(queue)
    , FPump(std::chrono::seconds(30), [this] {
        // Closing the connections ends the call that waits.
        if (FRemote)
            FRemote->Ftp().Interrupt();
    })
{
    // A stalled server fails the try, which the retry policy may repeat on a new login.
    FPump.Bounds().SetInactivityEnds(TNyInactivityEnds::Try);
    FPump.Bounds().AddCancelSource(
        [this] { return (FRunning && FRunning->Cancelled()) || FQueue.Closing() ? CancelledByUser : 0; });
}

TWindowQueueSession::~TWindowQueueSession() = default;

TNyTransferOutcome TWindowQueueSession::RunJob(TNyRunningTransfer& job)
{
    FRunning = &job;
    const TWindowLogin login = FQueue.LoginOf(job.Job().Server);
    FPump.Bounds().Restart(login.Timeout);
    const TNyTargetPolicy target = job.Job().Direction == TNyTransferDirection::Download
        ? TNyTargetPolicy(TNyTargetRule::Ask, &FPrompt)
        : TNyTargetPolicy(TNyTargetRule::Replace);
    TNyTransferOutcome outcome;
    try {
        TNyFileTransfer transfer(job, *this, target, login.Retry, FPump.Bounds());
        transfer.Run();
    } catch (const std::exception& error) {
        outcome = { TNyFailure::Of(std::current_exception(), FLoggingIn), error.what() };
    } catch (...) {
        outcome = { TNyFailure::Of(std::current_exception(), FLoggingIn), {} };
    }
    if (outcome.Failure && FPump.Bounds().Stop() == TNyRunStop::Inactivity) {
        // The bound closed the connections: what the waiting call then met is no reason.
        outcome.Reason = Format(NyTransferMessages::TimedOut, { login.Timeout.count() });
    }
    if (outcome.Failure && FLoggingIn) {
        FLoggingIn = false;
        Drop();
        FLimited = job.LoginFailed(outcome) == TNyLoginVerdict::Limited;
    } else if (outcome.Failure && FPump.Bounds().Stop() != TNyRunStop::None) {
        // The bound closed the connections: the next job logs in anew.
        Drop();
    }
    FRunning = nullptr;
    return outcome;
}

void TWindowQueueSession::LeaveServer()
{
    if (!FRemote)
        return;
    try {
        FRemote->Close();
    } catch (const std::exception&) {
        // Closed either way.
    }
    FRemote.reset();
}

TNyRemoteSession& TWindowQueueSession::Open()
{
    if (FRemote && FRemote->IsConnected()) {
        FRunning->NoteLoggedIn();
        return *FRemote;
    }
    FRemote = std::make_unique<TNyFTPRemoteSession>();
    TNyFTP& ftp = FRemote->Ftp();
    FQueue.LoginOf(FRunning->Job().Server).ApplyTo(ftp);
    ftp.OnWork = [this](TComponent*, TWorkMode, int64_t) { FPump.NoteActivity(); };
    ftp.OnWorkBegin = [this](TComponent*, TWorkMode, int64_t) { FPump.NoteActivity(); };
    FLoggingIn = true;
    FRemote->Open();
    FLoggingIn = false;
    FRunning->NoteLoggedIn();
    return *FRemote;
}

void TWindowQueueSession::Enter(TNyRemoteSession& session)
{
    const TNyRemotePath& remote = FRunning->Job().Remote;
    // A job of another folder may have left the session anywhere.
    if (remote.Absolute)
        session.ChangeFolder("/");
    for (const std::string& folder : remote.Folders)
        session.ChangeFolder(folder);
    FRemote->Ftp().SetTransferType(ftBinary);
}

void TWindowQueueSession::Drop()
{
    if (FRemote && FRemote->Ftp().IsConnected())
        FRemote->Ftp().CloseConnectionQuietly();
    FRemote.reset();
}
