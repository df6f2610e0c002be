#include "NyFtpSession.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "NyCertificateTrustStore.h"
#include "NyFormat.h"
#include "NyFtpErrors.h"
#include "NyFtpJsonListing.h"
#include "NyFtpListingOutput.h"
#include "NyFtpMessages.h"
#include "NyFtpOutputStream.h"
#include "NyFtpSignalWatch.h"
#include "NyFtpText.h"
#include "NyMessages.h"
#include "NySafeName.h"
#include "NySettingsFolder.h"
#include "NySocks.h"
#include "NyTLSContext.h"
#include "NyTLSSession.h"
#include "NyTransferMessages.h"
#include "NyUploadContinuation.h"
#include "NyUtils.h"

namespace {
std::string ReadFirstLine(const std::string& fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    std::string line;
    if (!file || (!std::getline(file, line) && !file.eof()))
        throw EFOpenError(Format(NyFtpMessages::CannotReadSecret, { fileName, std::strerror(errno) }));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

bool NeedsRemoteFile(TNyFtpCommandKind kind)
{
    return kind != TNyFtpCommandKind::List && kind != TNyFtpCommandKind::NameList && kind != TNyFtpCommandKind::Put
        && kind != TNyFtpCommandKind::Mirror;
}
}

TNyFtpSession::TNyFtpSession(const TNyFtpOptions& options, TNyTransferQueue& queue, const TNyFtpJobTable& jobs,
    TNyFtpConsole& console, TClock::time_point start, std::string tracePrefix)
    : FOptions(options)
    , FQueue(queue)
    , FJobs(jobs)
    , FConsole(console)
    , FStart(start)
    , FTracePrefix(std::move(tracePrefix))
    , FStdoutIsTerminal(::isatty(STDOUT_FILENO) == 1)
{
}

TNyFtpSession::~TNyFtpSession() = default;

int TNyFtpSession::Run(TNyTransferRunner& runner)
{
    StartPump();
    runner.Serve(*this);
    return FStatus;
}

TNyTransferOutcome TNyFtpSession::RunJob(TNyRunningTransfer& job)
{
    FRunning = &job;
    FOutcome = {};
    FStatus = std::max(FStatus, RunFile(job.Job()));
    FRunning = nullptr;
    return FOutcome;
}

void TNyFtpSession::LeaveServer()
{
    EndServer();
}

bool TNyFtpSession::CanTakeMore()
{
    return StopReason().empty();
}

void TNyFtpSession::StartPump()
{
    if (FPump)
        return;
    FPump = std::make_unique<TNyRunPump>(std::chrono::seconds(FOptions.TimeoutSeconds), [this] { HandleTimeout(); });
    TNyRunBounds& bounds = FPump->Bounds();
    bounds.SetTimeLimit(std::chrono::seconds(FOptions.MaxTimeSeconds), FStart);
    bounds.AddCancelSource(&TNyFtpSignalWatch::Received);
    bounds.AddCancelSource([this] { return FQueue.Stopped() ? OtherSessionStopped : 0; });
}

int TNyFtpSession::RunWork(const TNyFtpUrl& url, bool makeMissing, const TWork& work)
{
    StartPump();
    FUrl = &url;
    FLocal.clear();
    FModified.reset();
    ReleaseFile();
    int status = NyFtpExit::Success;
    try {
        Prepare();
        Login();
        FStep = FCommandStep;
        WalkToFolder(makeMissing);
        work(*FRemote, Ftp().QueryCurrentDir());
        CheckNotStopped();
    } catch (...) {
        status = Fail(std::current_exception(), true);
    }
    EndServer();
    return status;
}

int TNyFtpSession::Report(const std::string& step, std::exception_ptr failure)
{
    const std::string current = FStep;
    FStep = step;
    const int status = Fail(failure, false);
    FStep = current;
    return status;
}

bool TNyFtpSession::Stopped()
{
    if (FPump)
        FPump->Check();
    return !StopReason().empty();
}

void TNyFtpSession::Login()
{
    Configure();
    FAtProxy = FOptions.SocksVersion != svNoSocks;
    Ftp().OpenSession(true);
    ReportTLS();
    FLoggingIn = false;
}

void TNyFtpSession::EndServer()
{
    CloseQuietly();
    DropSession();
    FHome.clear();
    FAway = false;
    FWalked.reset();
}

void TNyFtpSession::DropSession()
{
    FRemote.reset();
    FLoggingIn = false;
}

void TNyFtpSession::ReleaseFile()
{
    FSource.reset();
    FDirectOutput.reset();
    FPart.reset();
    FResume.reset();
    FResumeName.clear();
}

int TNyFtpSession::RunFile(const TNyTransferJob& job)
{
    FUrl = &FJobs.UrlOf(job);
    FLocal = job.Local;
    FModified = job.Modified;
    ReleaseFile();
    FMoved = false;
    const TNyRetryPolicy policy(FOptions.Retries, std::chrono::milliseconds(FOptions.RetryDelayMs));
    for (FRetry = 0;; ++FRetry) {
        // A failure before the login stood (a refused connect, a refused login) is no reason to try again.
        bool loggedIn = false;
        try {
            if (FRetry == 0)
                Prepare();
            else
                PrepareRetry();
            const bool fresh = !FRemote;
            if (fresh) {
                Login();
                FRunning->NoteLoggedIn();
                if (FQueue.FilesOf(job.Server) > 1)
                    FHome = Ftp().QueryCurrentDir();
            }
            loggedIn = true;
            if (!fresh && FAway && !InWalkedFolder()) {
                FStep = FCommandStep;
                Ftp().ChangeRemoteDir(FHome);
                FAway = false;
                FWalked.reset();
            }
            FStep = FCommandStep;
            // Each URL's type is its own file's, in a session that serves several.
            Ftp().SetTransferType(FOptions.AsciiFor(*FUrl) ? ftASCII : ftBinary);
            FConsole.SetFile(EscapeControlChars(FRemoteName), FSource ? FSource->Size() : -1);
            Execute();
            CheckNotStopped();
            FConsole.NoteFileDone();
            return NyFtpExit::Success;
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            if (!loggedIn || !AwaitRetry(failure, policy))
                return Failed(job, failure);
        }
    }
}

bool TNyFtpSession::AwaitRetry(std::exception_ptr failure, const TNyRetryPolicy& policy)
{
    const int32_t retry = FRetry + 1;
    if (!StopReason().empty() || !policy.Allows(TNyFailure::Of(failure, FLoggingIn).Kind, retry) || !Resumable())
        return false;
    const std::chrono::milliseconds delay = policy.DelayBefore(retry);
    FConsole.Write(Format(NyFtpMessages::RetryLine,
        { OneLineText(FStep), OneLineText(FailureReason(failure)), TNyRetryPolicy::DelayText(delay), retry,
            policy.Retries() }));
    // A session whose connection is gone (the component closes it on a 421) logs in anew, as
    // does one cut short in a walk from a login folder it never asked for.
    if (!FRemote || !Ftp().IsConnected() || (FAway && FHome.empty() && !InWalkedFolder())) {
        CloseQuietly();
        DropSession();
        FWalked.reset();
    }
    // The wait is the run's own, no silence of the server's; a bound or a signal still ends it.
    const TClock::time_point end = TClock::now() + delay;
    for (TClock::time_point now = TClock::now(); now < end; now = TClock::now()) {
        if (Stopped())
            return false;
        FPump->NoteActivity();
        std::this_thread::sleep_for(std::min<TClock::duration>(end - now, RetrySlice));
    }
    return !Stopped();
}

bool TNyFtpSession::Resumable() const
{
    const bool transfer = FOptions.Command == TNyFtpCommandKind::Get || FOptions.Command == TNyFtpCommandKind::Put;
    // In ASCII type the bytes on the wire are not those of the file: no offset is known to go on from.
    if (!transfer || FOptions.AsciiFor(*FUrl))
        return false;
    if (FSource)
        return FSource->Seekable();
    // Standard output goes on at what it took; a device or FIFO cannot take a part again.
    return !FDirectOutput || FLocalName == "-";
}

void TNyFtpSession::PrepareRetry()
{
    FStep = FCommandStep;
    if (FSource)
        FSource->SetPosition(0);
    if (FDirectOutput)
        return;
    // The partial that the failed try kept (or went on with) takes the rest; without one the file starts afresh.
    FResume.reset();
    FPart.reset();
    if (!FResumeName.empty() && std::filesystem::is_regular_file(FResumeName))
        FResume = std::make_unique<TFileStream>(FResumeName, TFileStream::TMode::fmOpenReadWrite);
    else if (FOptions.Command == TNyFtpCommandKind::Get)
        FPart = std::make_unique<TNyPartFile>(FLocalName);
}

int TNyFtpSession::Failed(const TNyTransferJob& job, std::exception_ptr failure)
{
    // Where a failed file left the session is not known: the next one walks from home.
    FWalked.reset();
    const bool loginFailed = FLoggingIn;
    const bool stopped = !StopReason().empty();
    // The session is gone, or cannot be trusted: the next file logs in anew.
    const bool dropped = stopped || !FRemote || !Ftp().IsConnected() || loginFailed;
    FOutcome = { TNyFailure::Of(failure, loginFailed),
        Format(NyFtpMessages::StepFailure, { OneLineText(FStep), OneLineText(FailureReason(failure)) }) };
    // The queue's rule: a refused first login ends the server's files; one more login refused
    // while other sessions are logged in there leaves the file to them (the queue's note says so).
    if (loginFailed && !stopped && FRunning->LoginFailed(FOutcome) == TNyLoginVerdict::Limited) {
        DropSession();
        ReleaseFile();
        return NyFtpExit::Success;
    }
    const int status = Fail(failure, !FQueue.HasMore(job.Server) || dropped);
    if (dropped)
        DropSession();
    // A run stopped ends every session's files.
    if (stopped)
        FQueue.Stop();
    return status;
}

int TNyFtpSession::Fail(std::exception_ptr failure, bool closeFirst)
{
    const std::string reason = FailureReason(failure);
    const int status = ExitStatusOf(failure);
    if (closeFirst)
        CloseQuietly();
    FConsole.Write(Format(NyFtpMessages::ErrorLine, { OneLineText(FStep), OneLineText(reason) }));
    return status;
}

void TNyFtpSession::Prepare()
{
    const TNyFtpUrl& url = *FUrl;
    FFolders = url.Folders;
    FRemoteName = url.Name;
    std::string shownPath = url.Path;
    const bool fromInput = FOptions.Command == TNyFtpCommandKind::Put && FLocal == "-";
    const bool nameFromLocal = FOptions.Command == TNyFtpCommandKind::Put && !fromInput && FRemoteName.empty();
    if (nameFromLocal) {
        FRemoteName = std::filesystem::path(FLocal).filename().string();
        // A local name may hold what no URL could: its CR LF shows as escapes, not as a blank.
        shownPath += (shownPath.empty() ? "/" : "") + EscapeControlChars(FRemoteName);
    }
    // A directory is named with or without its trailing "/".
    const bool folderCommand
        = FOptions.Command == TNyFtpCommandKind::RemoveDir || FOptions.Command == TNyFtpCommandKind::MakeDir;
    if (folderCommand && FRemoteName.empty() && !FFolders.empty()) {
        FRemoteName = FFolders.back();
        FFolders.pop_back();
    }
    FCommandStep = TrimText(Format(NyFtpMessages::StepCommand, { FOptions.CommandName, shownPath }));
    FStep = FCommandStep;
    if (NeedsRemoteFile(FOptions.Command) && FRemoteName.empty())
        throw ENyFtpUsageError(NyFtpMessages::NoRemoteFile);
    if (fromInput && FRemoteName.empty())
        throw ENyFtpUsageError(NyFtpMessages::NoRemoteNameForInput);

    if (FOptions.Command == TNyFtpCommandKind::Get) {
        FLocalName = FLocal;
        if (FLocalName.empty()) {
            // Only the base name, so that no path in the URL can place the file outside this folder.
            FLocalName = url.Name;
            if (FLocalName.empty() || FLocalName == "." || FLocalName == ".."
                || FLocalName.find('/') != std::string::npos)
                throw ENyFtpUsageError(NyFtpMessages::NoLocalName);
            if (!FOptions.OutputDir.empty())
                FLocalName = (std::filesystem::path(FOptions.OutputDir) / FLocalName).string();
        }
        if (FLocalName == "-") {
            FDirectOutput = std::make_unique<TNyFtpOutputStream>(STDOUT_FILENO, FStdoutIsTerminal);
        } else {
            // Before the login, so that a refused target costs the server nothing; a resume's
            // fit is checked again once SIZE is known.
            const TNyTargetAction action = FOptions.DownloadTargetPolicy().Decide(
                TNyTransferDirection::Download, FLocalName, TNyTargetState::OfLocal(FLocalName), -1);
            action.RaiseRefusal();
            if (action.Step == TNyTargetStep::WriteStraight)
                FDirectOutput = std::make_unique<TFileStream>(FLocalName, TFileStream::TMode::fmOpenReadWrite);
            else if (action.Step == TNyTargetStep::Resume)
                PrepareContinuedDownload(action);
            else
                FPart = std::make_unique<TNyPartFile>(FLocalName);
        }
    }
    if (FOptions.Command == TNyFtpCommandKind::Put)
        OpenSource();
    // The local file's name goes into the server's commands, which a CR or LF would end
    // (a folder, the only source whose name could be empty, . or .., is refused above).
    if (nameFromLocal)
        if (const std::string problem = TNySafeName::Problem(FRemoteName); !problem.empty())
            throw ENyUnsafeName(problem);
    if (FOptions.Continue && FSource && !FSource->Seekable())
        throw ENyFtpUsageError(Format(NyTransferMessages::ResumeNeedsRegularFile, { FLocal }));

    FUser = url.HasUser ? url.User : NyFtpMessages::AnonymousUser;
    if (!FOptions.PasswordFile.empty())
        FPassword = ReadFirstLine(FOptions.PasswordFile);
    else if (url.HasPassword)
        FPassword = url.Password;
    else if (!url.HasUser)
        FPassword = NyFtpMessages::AnonymousPassword;
    if (!FOptions.SocksPasswordFile.empty())
        FSocksPassword = ReadFirstLine(FOptions.SocksPasswordFile);
    else
        FSocksPassword = FOptions.SocksPassword;
}

void TNyFtpSession::PrepareContinuedDownload(const TNyTargetAction& action)
{
    FResumeName = action.ResumeFile;
    FResume = std::make_unique<TFileStream>(FResumeName, TFileStream::TMode::fmOpenReadWrite);
}

void TNyFtpSession::OpenSource()
{
    if (FLocal == "-") {
        FSource = std::make_unique<TFileStream>(STDIN_FILENO, NyFtpMessages::StandardInputName);
        return;
    }
    // A directory opens for reading but gives no bytes: refused here, before
    // a STOR could create an empty remote file.
    std::error_code error;
    if (std::filesystem::is_directory(FLocal, error))
        throw EFOpenError(Format(NyFtpMessages::SourceIsDirectory, { FLocal }));
    FSource = std::make_unique<TFileStream>(FLocal, TFileStream::TMode::fmOpenRead);
}

void TNyFtpSession::Configure()
{
    const TNyFtpUrl& url = *FUrl;
    FStep = Format(NyFtpMessages::StepConnect, { TNyFtpUrl::HostAndPort(url.Host, url.Port) });

    FLog = std::make_unique<TNyFtpTrafficLog>();
    FLog->OnLogItem = [this](TComponent*, std::string& text) { HandleLogItem(text); };
    FLog->OnProgress = [this] { FPump->NoteActivity(); };

    FRemote = std::make_unique<TNyFTPRemoteSession>();
    // The TLS mode first: it would move an ftps:// URL's explicit port 21 to 990.
    ConfigureTLS();
    Ftp().Host = url.Host;
    Ftp().Port = url.Port;
    Ftp().User = FUser;
    Ftp().Password = FPassword;
    Ftp().Passive = !FOptions.Active;
    Ftp().DataConnectionTimeout = FOptions.TimeoutSeconds * 1000;
    Ftp().SetTransferType(FOptions.AsciiFor(url) ? ftASCII : ftBinary);
    Ftp().SetIntercept(FLog.get());
    Ftp().SetInterceptEnabled(true);
    if (FOptions.SocksVersion != svNoSocks) {
        TSocksInfo& socks = Ftp().SocksInfo();
        socks.Version = FOptions.SocksVersion;
        socks.Host = FOptions.SocksHost;
        socks.Port = FOptions.SocksPort;
        socks.SetCredentials(FOptions.SocksUser, FSocksPassword);
    }

    Ftp().OnStatus = [this](TComponent*, TNyStatus status, const std::string& text) { HandleStatus(status, text); };
    Ftp().OnWorkBegin
        = [this](TComponent* sender, TWorkMode mode, int64_t countMax) { HandleWorkBegin(sender, mode, countMax); };
    Ftp().OnWork = [this](TComponent*, TWorkMode, int64_t count) {
        FPump->NoteActivity();
        FMoved = FMoved || count > 0;
        FConsole.Advance(count, count - FWorkCount);
        FWorkCount = count;
    };
    Ftp().OnWorkEnd = [this](TComponent*, TWorkMode) {
        FWorkCount = 0;
        FConsole.EndTransfer();
    };
}

void TNyFtpSession::ConfigureTLS()
{
    const TNyFTPTLSMode mode = FOptions.TLSModeFor(*FUrl);
    if (mode == tmNone)
        return;
    Ftp().SetTLSMode(mode);
    Ftp().ProtectData = !FOptions.TLSClearData;
    TNyTLSContext& context = Ftp().TLSContext();
    context.SetMinVersion(FOptions.TLSMinVersion);
    if (!FOptions.CACertFile.empty())
        context.AddCAFile(FOptions.CACertFile);
    if (FOptions.Insecure) {
        context.SetVerifyPeer(false);
        FConsole.WriteOrRaise(NyFtpMessages::InsecureWarning);
        return;
    }
    for (const std::string& fingerprint : FOptions.PinnedFingerprints)
        context.TrustFingerprint(fingerprint);
    // What the user accepted "Always" in the window holds here too; nyftp never adds to it.
    const TNyCertificateTrustStore store(FOptions.TrustStoreFile.empty()
            ? TNyCertificateTrustStore::DefaultFileName(ExecutableFolder())
            : FOptions.TrustStoreFile);
    FTrustStoreFile = store.FileName();
    FRememberedFingerprint = store.TrustRemembered(context, TNyServerUrl::HostAndPort(FUrl->Host, FUrl->Port));
}

void TNyFtpSession::ReportTLS()
{
    const TNyTLSSession* tls = Ftp().TLS();
    if (!tls) {
        if (FOptions.TLSModeFor(*FUrl) == tmExplicitIfAvailable)
            FConsole.WriteOrRaise(NyFtpMessages::NotEncryptedWarning);
        return;
    }
    if (!FOptions.Trace)
        return;
    // A certificate the system's check refused is worth a line: the script's author may not know.
    if (const TNyTLSCertificateInfo& taken = Ftp().TLSContext().TrustedByFingerprint(); !taken.Empty()) {
        const std::string server = TNyServerUrl::HostAndPort(FUrl->Host, FUrl->Port);
        WriteDiagnostic(SameTextNoCase(taken.SHA256, FRememberedFingerprint)
                ? Format(NyFtpMessages::RememberedCertificateTraceLine, { server, FTrustStoreFile, taken.Reason })
                : Format(NyFtpMessages::PinnedCertificateTraceLine, { taken.SHA256, taken.Reason }));
    }
    WriteDiagnostic(tls->TraceLine());
}

void TNyFtpSession::Execute()
{
    WalkToFolder(FOptions.CreateDirs || FOptions.Parents);
    switch (FOptions.Command) {
    case TNyFtpCommandKind::List:
        ListDirectory(true);
        break;
    case TNyFtpCommandKind::NameList:
        ListDirectory(false);
        break;
    case TNyFtpCommandKind::Get:
        Download();
        break;
    case TNyFtpCommandKind::Put:
        // A retry goes on from what a failed try stored; a server's file it never wrote to is replaced.
        if (FOptions.Continue || FMoved)
            ContinueUpload();
        else
            Ftp().UploadFromStream(*FSource, FRemoteName, false);
        SetTargetTime();
        break;
    case TNyFtpCommandKind::Remove:
        Ftp().DeleteRemoteFile(FRemoteName);
        break;
    case TNyFtpCommandKind::RemoveDir:
        Ftp().RemoveRemoteDir(FRemoteName);
        break;
    case TNyFtpCommandKind::MakeDir:
        if (FOptions.Parents)
            EnterOrMakeFolder(FRemoteName);
        else
            Ftp().MakeRemoteDir(FRemoteName);
        break;
    case TNyFtpCommandKind::Rename:
        Ftp().RenameRemote(FRemoteName, FOptions.NewName);
        break;
    case TNyFtpCommandKind::Size:
        QuerySize();
        break;
    case TNyFtpCommandKind::Mirror:
        // Its steps run through RunWork and the get or put of its files (TNyFtpMirror).
        break;
    }
}

void TNyFtpSession::WalkToFolder(bool makeMissing)
{
    if (InWalkedFolder())
        return;
    // A walk cut short leaves the session in none of the folders it knew.
    FWalked.reset();
    FAway = FAway || FUrl->Absolute || !FFolders.empty();
    if (FUrl->Absolute)
        Ftp().ChangeRemoteDir("/");
    for (const std::string& folder : FFolders) {
        if (makeMissing)
            EnterOrMakeFolder(folder);
        else
            Ftp().ChangeRemoteDir(folder);
    }
    FWalked.emplace(FUrl->Absolute, FFolders);
}

bool TNyFtpSession::InWalkedFolder() const
{
    return FWalked && FWalked->first == FUrl->Absolute && FWalked->second == FFolders;
}

void TNyFtpSession::EnterOrMakeFolder(const std::string& folder)
{
    try {
        Ftp().ChangeRemoteDir(folder);
        return;
    } catch (const ENyProtocolReplyError&) {
        // Missing, most likely; if it is something else, the MKD says so.
    }
    Ftp().MakeRemoteDir(folder);
    Ftp().ChangeRemoteDir(folder);
}

void TNyFtpSession::ListDirectory(bool details)
{
    // Into the folder first and then a bare list: servers differ in how they
    // read a list argument (some take it for ls options), never in CWD.
    if (!FRemoteName.empty()) {
        Ftp().ChangeRemoteDir(FRemoteName);
        FWalked.reset();
    }
    FAway = FAway || !FRemoteName.empty();
    try {
        if (FOptions.Json) {
            TNyFtpJsonListing listing(STDOUT_FILENO, FStdoutIsTerminal);
            Ftp().ListEntries([&listing](const TNyListingEntry& entry) { listing.Take(entry); }, "");
            listing.Finish();
            return;
        }
        // Only a line is held at a time, so a listing of any length goes through.
        TNyFtpListingOutput output(STDOUT_FILENO, FStdoutIsTerminal, Ftp().MaxLineLength);
        Ftp().ListDirectoryToStream(output, "", details);
        output.Finish();
    } catch (const ENyFTPTransferRefused& error) {
        // Some servers answer the listing of an empty folder with 450 ("no
        // files") in place of an empty listing.
        if (error.ReplyCode != 450)
            throw;
    }
}

void TNyFtpSession::Download()
{
    const int64_t size = Ftp().QueryFileSize(FRemoteName);
    FConsole.SetExpectedSize(size);
    // In ASCII type the line ends change on the way: the server's size counts
    // other bytes than arrive, so it cannot tell a short download.
    const int64_t announced = FOptions.AsciiFor(*FUrl) ? -1 : size;
    if (FResume) {
        ContinueDownload(size);
        SetTargetTime();
        return;
    }
    if (FDirectOutput) {
        // After a failed try, standard output goes on from what it took.
        if (const int64_t written = FDirectOutput->Position(); FRetry > 0 && written > 0)
            Ftp().DownloadToStream(FRemoteName, *FDirectOutput, written);
        else
            Ftp().DownloadToStream(FRemoteName, *FDirectOutput);
        CheckNotStopped();
        TNyPartFile::CheckWhole(FDirectOutput->Position(), announced, {});
        return;
    }
    try {
        Ftp().DownloadToStream(FRemoteName, FPart->Stream());
        CheckNotStopped();
        FPart->Finish(announced, FOptions.Overwrite);
    } catch (...) {
        // What came stays as NAME.part (a short download's too), for a retry or --continue to go on from.
        KeepPartial();
        throw;
    }
    SetTargetTime();
}

void TNyFtpSession::ContinueDownload(int64_t size)
{
    const int64_t offset = FResume->Size();
    TNyTargetPolicy::CheckResumeFits(TNyTransferDirection::Download, FResumeName, offset, size);
    if (size >= 0)
        FConsole.SetExpectedSize(size - offset);
    // A partial as long as the file needs no transfer, and a REST at the end is one many servers refuse.
    if (size < 0 || offset < size) {
        FResume->SetPosition(offset);
        Ftp().DownloadToStream(FRemoteName, *FResume, offset);
        CheckNotStopped();
    }
    FResume.reset();
    TNyPartFile::FinishResumed(FResumeName, FLocalName, size);
}

void TNyFtpSession::ContinueUpload()
{
    // No size (no such file, or a server without SIZE): the whole file goes, as without --continue.
    TNyUploadContinuation continuation(Ftp(), *FSource, FRemoteName);
    if (continuation.Offset() > 0 && continuation.Offset() < FSource->Size())
        FConsole.SetExpectedSize(FSource->Size() - continuation.Offset());
    continuation.Send();
}

bool TNyFtpSession::KeepPartial()
{
    // The failure that brought us here tells more than one of the rename.
    try {
        if (!FPart->KeepPartial())
            return false;
        FResumeName = TNyPartFile::PartialName(FLocalName);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void TNyFtpSession::CheckNotStopped()
{
    if (!FPump)
        return;
    FPump->Check();
    if (std::string reason = StopReason(); !reason.empty())
        throw ENyFtpStopped(reason);
}

void TNyFtpSession::QuerySize()
{
    const int64_t size = Ftp().QueryFileSize(FRemoteName);
    if (size < 0)
        throw ENyProtocolReplyError(Ftp().LastReplyCode(), Ftp().LastReplyText());
    TNyFtpOutputStream::WriteAll(STDOUT_FILENO, std::to_string(size) + "\n");
}

void TNyFtpSession::SetTargetTime()
{
    if (!FModified)
        return;
    if (FOptions.Command == TNyFtpCommandKind::Put) {
        // Without MFMT the server keeps the time of the upload, which a mirror allows for.
        if (Ftp().Features().Has("MFMT"))
            Ftp().SetModifiedTime(FRemoteName, *FModified);
        return;
    }
    const timespec times[2] = { { 0, UTIME_OMIT }, { FModified->time_since_epoch().count(), 0 } };
    // The file was just renamed into place: should a link stand there now, it is the link that changes.
    if (::utimensat(AT_FDCWD, FLocalName.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw EWriteError(Format(NyFtpMessages::CannotSetTime, { FLocalName, std::strerror(errno) }));
}

void TNyFtpSession::HandleStatus(TNyStatus status, const std::string& text)
{
    if (status == stConnected) {
        FAtProxy = false;
        FLoggingIn = true;
        FStep = Format(NyFtpMessages::StepLogin, { FUser, TNyFtpUrl::HostAndPort(FUrl->Host, FUrl->Port) });
    }
    if (FOptions.Trace)
        WriteDiagnostic(text);
}

void TNyFtpSession::HandleWorkBegin(TComponent*, TWorkMode, int64_t countMax)
{
    FPump->NoteActivity();
    FConsole.BeginTransfer(countMax);
}

void TNyFtpSession::HandleLogItem(const std::string& text)
{
    if (FOptions.Trace)
        WriteDiagnostic(text);
}

void TNyFtpSession::HandleTimeout()
{
    FQueue.Stop();
    if (FRemote)
        Ftp().Interrupt();
}

void TNyFtpSession::WriteDiagnostic(std::string_view text)
{
    std::string line = FTracePrefix + EscapeControlChars(text);
    line += '\n';
    FConsole.WriteOrRaise(line);
}

std::string TNyFtpSession::StopReason() const
{
    // A signal may also have cut a wait outside the network (EINTR), before the pump was there.
    if (const int signal = TNyFtpSignalWatch::Received(); signal != 0)
        return Format(NyFtpMessages::Interrupted, { TNyFtpSignalWatch::Name(signal) });
    if (!FPump)
        return {};
    const TNyRunBounds& bounds = FPump->Bounds();
    switch (bounds.Stop()) {
    case TNyRunStop::None:
        return {};
    case TNyRunStop::Inactivity:
        return Format(NyFtpMessages::TimedOut, { FOptions.TimeoutSeconds });
    case TNyRunStop::TimeLimit:
        return Format(NyFtpMessages::TimeLimitRanOut, { FOptions.MaxTimeSeconds });
    case TNyRunStop::Cancelled:
        // Each session sees a signal (told above) and the time limit itself: what another one
        // stops the run for is its own inactivity.
        return Format(NyFtpMessages::OtherSessionTimedOut, { FOptions.TimeoutSeconds });
    }
    return {};
}

std::string TNyFtpSession::FailureReason(std::exception_ptr failure) const
{
    if (std::string reason = StopReason(); !reason.empty())
        return reason;
    try {
        std::rethrow_exception(failure);
    } catch (const ENySocksError& error) {
        return ProxyFailure(error.Message());
    } catch (const ENyTLSError& error) {
        // The handshake with the server, never the proxy's, even where it comes before the connection stands.
        return error.Message();
    } catch (const Exception& error) {
        return FAtProxy ? ProxyFailure(error.Message()) : error.Message();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return NyFtpMessages::UnknownFailure;
    }
}

int TNyFtpSession::ExitStatusOf(std::exception_ptr failure) const
{
    if (const int signal = TNyFtpSignalWatch::Received(); signal != 0)
        return 128 + signal;
    if (!StopReason().empty())
        return NyFtpExit::Network;
    return ExitStatusOf(TNyFailure::Of(failure, FLoggingIn));
}

int TNyFtpSession::ExitStatusOf(const TNyFailure& kind)
{
    switch (kind.Kind) {
    case TNyFailureKind::Usage:
        return NyFtpExit::Usage;
    case TNyFailureKind::TLS:
        return NyFtpExit::TLS;
    case TNyFailureKind::Local:
        return NyFtpExit::LocalFile;
    case TNyFailureKind::Refused:
        return NyFtpExit::Refused;
    case TNyFailureKind::LoginRefused:
        return NyFtpExit::LoginRefused;
    case TNyFailureKind::Transient:
        // A 4xx is the server's refusal, if only for now; the rest is the network's.
        return kind.ReplyCode != 0 ? NyFtpExit::Refused : NyFtpExit::Network;
    case TNyFailureKind::Protocol:
    case TNyFailureKind::Stopped:
        break;
    }
    return NyFtpExit::Network;
}

std::string TNyFtpSession::ProxyFailure(const std::string& reason) const
{
    return Format(
        NyFtpMessages::ProxyFailure, { TNyFtpUrl::HostAndPort(FOptions.SocksHost, FOptions.SocksPort), reason });
}

void TNyFtpSession::CloseQuietly()
{
    if (!FRemote)
        return;
    try {
        Ftp().EndSession();
    } catch (...) {
        Ftp().CloseConnectionQuietly();
    }
}
