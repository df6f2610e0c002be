#include "NyFileTransfer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include "NyFailure.h"
#include "NyFormat.h"
#include "NyMessagePump.h"
#include "NyProgressStream.h"
#include "NyTransferMessages.h"
#include "NyUploadContinuation.h"

namespace {
std::string ReasonOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& error) {
        return error.Message();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return {};
    }
}
}

TNyFileTransfer::TNyFileTransfer(TNyRunningTransfer& running, TNyFileTransferHost& host, const TNyTargetPolicy& target,
    const TNyRetryPolicy& retry, TNyRunBounds& bounds)
    : FRunning(running)
    , FHost(host)
    , FTarget(target)
    , FRetry(retry)
    , FBounds(bounds)
{
    const TNyTransferJob& job = running.Job();
    FLocal = job.Local;
    FRemote = job.Remote.Name;
    if (FRemote.empty() && Uploads())
        FRemote = std::filesystem::path(FLocal).filename().string();
}

TNyFileTransfer::~TNyFileTransfer() = default;

void TNyFileTransfer::SetNames(std::string local, std::string remote)
{
    FLocal = std::move(local);
    FRemote = std::move(remote);
}

void TNyFileTransfer::UseSource(std::unique_ptr<TFileStream> source)
{
    FSource = std::move(source);
}

void TNyFileTransfer::UseOutput(std::unique_ptr<TStream> output)
{
    FOutput = std::move(output);
    FOutputGoesOn = true;
}

bool TNyFileTransfer::Uploads() const
{
    return FRunning.Job().Direction == TNyTransferDirection::Upload;
}

void TNyFileTransfer::OpenLocal()
{
    FLocalOpen = true;
    if (Uploads()) {
        if (!FSource) {
            // A folder opens for reading but gives no bytes: refused here, before a server's
            // file could be made empty.
            std::error_code error;
            if (std::filesystem::is_directory(FLocal, error))
                throw EFOpenError(Format(NyTransferMessages::SourceIsFolder, { FLocal }));
            FSource = std::make_unique<TFileStream>(FLocal, TFileStream::TMode::fmOpenRead);
        }
        if (FTarget.Rule() == TNyTargetRule::Resume && !FSource->Seekable())
            throw ENyTransferUsageError(Format(NyTransferMessages::ResumeNeedsRegularFile, { FLocal }));
        return;
    }
    if (FOutput)
        return;
    // A question needs the source's size to tell a resume from a replace: it is asked after the SIZE.
    if (FTarget.Rule() == TNyTargetRule::Ask) {
        FDecideAfterSize = true;
        return;
    }
    // A resume's fit is checked again once the server gave the size.
    OpenTarget(-1);
}

void TNyFileTransfer::OpenTarget(int64_t sourceSize)
{
    const TNyTargetAction action
        = FTarget.Decide(TNyTransferDirection::Download, FLocal, TNyTargetState::OfLocal(FLocal), sourceSize);
    action.RaiseRefusal();
    FReplace = FTarget.ReplacesLateTarget(action);
    switch (action.Step) {
    case TNyTargetStep::WriteStraight:
        FOutput = std::make_unique<TFileStream>(FLocal, TFileStream::TMode::fmOpenReadWrite);
        break;
    case TNyTargetStep::Resume:
        FResumeName = action.ResumeFile;
        FResume = std::make_unique<TFileStream>(FResumeName, TFileStream::TMode::fmOpenReadWrite);
        break;
    case TNyTargetStep::Skip:
        FLeft = TNyFileTransferEnd::Skipped;
        break;
    case TNyTargetStep::Cancel:
        FLeft = TNyFileTransferEnd::RunCancelled;
        break;
    case TNyTargetStep::WriteNew:
    case TNyTargetStep::Replace:
    case TNyTargetStep::Refuse:
        FPart = std::make_unique<TNyPartFile>(FLocal);
        break;
    }
}

TNyFileTransferEnd TNyFileTransfer::Run()
{
    if (!FLocalOpen)
        OpenLocal();
    if (FLeft)
        return *FLeft;
    for (FTry = 0;; ++FTry) {
        FSession = nullptr;
        try {
            if (FTry > 0)
                PrepareRetry();
            TNyRemoteSession& session = FHost.Open();
            FSession = &session;
            FHost.Enter(session);
            const TNyFileTransferEnd end = Move(session);
            CheckNotStopped();
            FSession = nullptr;
            return end;
        } catch (...) {
            const std::exception_ptr failure = FailureOfTry(std::current_exception());
            // The first try's failure before the session stood (a refused connect or login) is
            // final: a wrong address or login is no reason to try again. A later try's login may
            // meet a server that is restarting, and is tried again as the try it follows was.
            if ((!FSession && FTry == 0) || !AwaitRetry(failure))
                std::rethrow_exception(failure);
        }
    }
}

TNyFileTransferEnd TNyFileTransfer::Move(TNyRemoteSession& session)
{
    return Uploads() ? Upload(session) : Download(session);
}

TNyFileTransferEnd TNyFileTransfer::Download(TNyRemoteSession& session)
{
    const int64_t size = session.FileSize(FRemote).value_or(-1);
    FHost.Expecting(size);
    if (FDecideAfterSize) {
        FDecideAfterSize = false;
        OpenTarget(size);
        if (FLeft)
            return *FLeft;
    }
    // In text mode the line ends change on the way: the server's size counts other bytes than
    // arrive, so it cannot tell a short download.
    const int64_t announced = FText ? -1 : size;
    if (FResume) {
        ContinueDownload(session, size);
        SetTargetTime(session);
        return TNyFileTransferEnd::Done;
    }
    if (FOutput) {
        // After a failed try, the output goes on from what it took.
        const int64_t written = FOutput->Position();
        const int64_t offset = FTry > 0 && written > 0 ? written : 0;
        TNyProgressStream output(*FOutput, FRunning, offset, size, FMoved);
        session.Download(FRemote, output, offset);
        CheckNotStopped();
        TNyPartFile::CheckWhole(FOutput->Position(), announced, {});
        return TNyFileTransferEnd::Done;
    }
    try {
        TNyProgressStream part(FPart->Stream(), FRunning, 0, size, FMoved);
        session.Download(FRemote, part, 0);
        CheckNotStopped();
        FPart->Finish(announced, FReplace);
    } catch (...) {
        // What came stays as NAME.part (a short download's too), for the next try to go on from.
        KeepPartial();
        throw;
    }
    SetTargetTime(session);
    return TNyFileTransferEnd::Done;
}

void TNyFileTransfer::ContinueDownload(TNyRemoteSession& session, int64_t size)
{
    const int64_t offset = FResume->Size();
    TNyTargetPolicy::CheckResumeFits(TNyTransferDirection::Download, FResumeName, offset, size);
    if (size >= 0)
        FHost.Expecting(size - offset);
    // A partial as long as the file needs no transfer, and a restart at the end is one many servers refuse.
    if (size < 0 || offset < size) {
        FResume->SetPosition(offset);
        TNyProgressStream resume(*FResume, FRunning, offset, size, FMoved);
        session.Download(FRemote, resume, offset);
        CheckNotStopped();
    }
    FResume.reset();
    TNyPartFile::FinishResumed(FResumeName, FLocal, size, offset);
}

TNyFileTransferEnd TNyFileTransfer::Upload(TNyRemoteSession& session)
{
    FHost.Expecting(FSource->Size());
    TNyFileTransferEnd end = TNyFileTransferEnd::Done;
    // A retry goes on from what a try before stored; a server's file it never wrote to is replaced.
    if (FMoved || FTarget.Rule() == TNyTargetRule::Resume)
        end = UploadOnto(session, TNyTargetPolicy(TNyTargetRule::Resume));
    else if (FTarget.Rule() == TNyTargetRule::Replace)
        SendWhole(session);
    else
        end = UploadOnto(session, FTarget);
    if (end == TNyFileTransferEnd::Done)
        SetTargetTime(session);
    return end;
}

TNyFileTransferEnd TNyFileTransfer::UploadOnto(TNyRemoteSession& session, const TNyTargetPolicy& policy)
{
    const int64_t local = FSource->Size();
    // No size (no such file, or a server that tells none): the whole file goes.
    TNyUploadContinuation continuation(session, FRemote, local);
    TNyTargetState target;
    if (continuation.Stored() >= 0) {
        target.Kind = TNyTargetKind::File;
        target.Size = continuation.Stored();
    }
    const TNyTargetAction action = policy.Decide(TNyTransferDirection::Upload, FRemote, target, local);
    action.RaiseRefusal();
    if (action.Step == TNyTargetStep::Skip)
        return TNyFileTransferEnd::Skipped;
    if (action.Step == TNyTargetStep::Cancel)
        return TNyFileTransferEnd::RunCancelled;
    if (action.Step != TNyTargetStep::Resume || continuation.Offset() == 0) {
        SendWhole(session);
        return TNyFileTransferEnd::Done;
    }
    if (!continuation.Whole())
        FHost.Expecting(local - continuation.Offset());
    TNyProgressStream counted(*FSource, FRunning, continuation.Offset(), local, FMoved);
    continuation.Send(counted);
    return TNyFileTransferEnd::Done;
}

void TNyFileTransfer::SendWhole(TNyRemoteSession& session)
{
    TNyProgressStream source(*FSource, FRunning, 0, FSource->Size(), FMoved);
    session.Upload(source, FRemote);
}

void TNyFileTransfer::KeepPartial()
{
    // The failure that brought us here tells more than one of the rename.
    try {
        if (FPart->KeepPartial())
            FResumeName = TNyPartFile::PartialName(FLocal);
    } catch (const Exception&) {
    }
}

void TNyFileTransfer::SetTargetTime(TNyRemoteSession& session)
{
    const std::optional<std::chrono::sys_seconds>& modified = FRunning.Job().Modified;
    if (!modified)
        return;
    if (Uploads()) {
        // A server that cannot set it keeps the time of the upload, which a mirror allows for.
        if (session.Capabilities().SetModifiedTimes)
            session.SetModifiedTime(FRemote, *modified);
        return;
    }
    const timespec times[2] = { { 0, UTIME_OMIT }, { modified->time_since_epoch().count(), 0 } };
    // The file was just renamed into place: should a link stand there now, it is the link that changes.
    if (::utimensat(AT_FDCWD, FLocal.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw EWriteError(Format(NyTransferMessages::CannotSetTime, { FLocal, std::strerror(errno) }));
}

bool TNyFileTransfer::AwaitRetry(std::exception_ptr failure)
{
    const int32_t retry = FTry + 1;
    const bool timedOut = TimedOut();
    if ((FBounds.Stop() != TNyRunStop::None && !timedOut) || FRunning.Cancelled()
        || !FRetry.Allows(TNyFailure::Of(failure, false).Kind, retry) || !Resumable())
        return false;
    FBounds.NextTry();
    const std::chrono::milliseconds delay = FRetry.DelayBefore(retry);
    // A session whose connection is gone (an FTP server's 421 closes it, the bound's expiry
    // closed it) is opened anew.
    const bool lost = timedOut || !FSession || !FSession->IsConnected();
    FRunning.NoteRetrying(retry, ReasonOf(failure));
    FHost.Retrying(retry, FRetry.Retries(), delay, failure);
    FSession = nullptr;
    if (lost)
        FHost.Drop();
    // The wait is the run's own, no silence of the server's; a bound or a cancel still ends it.
    // Between slices the thread's events are handled (a window's clicks and paints, a program's
    // signal), so that whoever runs the transfer can end the wait.
    using TClock = std::chrono::steady_clock;
    const TClock::time_point end = TClock::now() + delay;
    for (TClock::time_point now = TClock::now(); now < end; now = TClock::now()) {
        if (Stopped())
            throw ENyTransferStopped(NyTransferMessages::Stopped);
        FBounds.NoteActivity();
        std::this_thread::sleep_for(std::min<TClock::duration>(end - now, RetrySlice));
        if (TNyMessagePump* pump = TNyMessagePump::Current())
            pump->ProcessAllPending();
    }
    if (Stopped())
        throw ENyTransferStopped(NyTransferMessages::Stopped);
    return true;
}

bool TNyFileTransfer::TimedOut() const
{
    return FBounds.Stop() == TNyRunStop::Inactivity && FBounds.InactivityEnds() == TNyInactivityEnds::Try;
}

std::exception_ptr TNyFileTransfer::FailureOfTry(std::exception_ptr failure) const
{
    // What the call raised is the echo of the connections the expiry closed.
    if (!TimedOut())
        return failure;
    const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(FBounds.Timeout()).count();
    return std::make_exception_ptr(ENyTransferTimedOut(Format(NyTransferMessages::TimedOut, { seconds })));
}

bool TNyFileTransfer::Resumable() const
{
    // In text mode the bytes on the wire are not those of the file: no offset is known to go on from.
    if (FText)
        return false;
    if (FSource)
        return FSource->Seekable();
    // A FIFO or a device cannot take a part again.
    return !FOutput || FOutputGoesOn;
}

void TNyFileTransfer::PrepareRetry()
{
    if (FSource)
        FSource->SetPosition(0);
    // A target not decided yet is opened by the next try, once it has the size.
    if (FOutput || FDecideAfterSize)
        return;
    // The partial that the failed try kept (or went on with) takes the rest; without one the file starts afresh.
    FResume.reset();
    FPart.reset();
    if (!FResumeName.empty() && std::filesystem::is_regular_file(FResumeName))
        FResume = std::make_unique<TFileStream>(FResumeName, TFileStream::TMode::fmOpenReadWrite);
    else if (!Uploads())
        FPart = std::make_unique<TNyPartFile>(FLocal);
}

void TNyFileTransfer::CheckNotStopped()
{
    if (FBounds.Check() != TNyRunStop::None)
        throw ENyTransferStopped(NyTransferMessages::Stopped);
}

bool TNyFileTransfer::Stopped()
{
    return FBounds.Check() != TNyRunStop::None || FRunning.Cancelled();
}
