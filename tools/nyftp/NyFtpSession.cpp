#include "NyFtpSession.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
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
    , FTargetPolicy(TargetPolicyOf(options))
    , FRetryPolicy(options.Retries, std::chrono::milliseconds(options.RetryDelayMs))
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
    // The transfer was the job's: what it held locally goes with it.
    ReleaseFile();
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
    FTransfer.reset();
}

int TNyFtpSession::RunFile(const TNyTransferJob& job)
{
    FUrl = &FJobs.UrlOf(job);
    FLocal = job.Local;
    ReleaseFile();
    try {
        Prepare();
        if (FTransfer) {
            FTransfer->Run();
        } else {
            // Any other command is tried once.
            Enter(Open());
            Execute();
            CheckNotStopped();
        }
        FConsole.NoteFileDone();
        return NyFtpExit::Success;
    } catch (...) {
        return Failed(job, std::current_exception());
    }
}

TNyRemoteSession& TNyFtpSession::Open()
{
    FFresh = !FRemote;
    if (FFresh) {
        Login();
        FRunning->NoteLoggedIn();
        if (FQueue.FilesOf(FRunning->Job().Server) > 1)
            FHome = Ftp().QueryCurrentDir();
    }
    return *FRemote;
}

void TNyFtpSession::Enter(TNyRemoteSession&)
{
    if (!FFresh && FAway && !InWalkedFolder()) {
        FStep = FCommandStep;
        Ftp().ChangeRemoteDir(FHome);
        FAway = false;
        FWalked.reset();
    }
    FStep = FCommandStep;
    // Each URL's type is its own file's, in a session that serves several.
    Ftp().SetTransferType(FOptions.AsciiFor(*FUrl) ? ftASCII : ftBinary);
    FConsole.SetFile(EscapeControlChars(FRemoteName), -1);
    WalkToFolder(FOptions.CreateDirs || FOptions.Parents);
}

void TNyFtpSession::Drop()
{
    CloseQuietly();
    DropSession();
    FWalked.reset();
}

void TNyFtpSession::Retrying(
    int32_t retry, int32_t retries, std::chrono::milliseconds delay, std::exception_ptr failure)
{
    FConsole.Write(Format(NyFtpMessages::RetryLine,
        { OneLineText(FStep), TNyRetryPolicy::RetryText(OneLineText(FailureReason(failure)), retry, retries, delay) }));
    // A session cut short in a walk from a login folder it never asked for logs in anew.
    if (FAway && FHome.empty() && !InWalkedFolder())
        Drop();
}

void TNyFtpSession::Expecting(int64_t size)
{
    FConsole.SetExpectedSize(size);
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
    }
    if (FOptions.Command == TNyFtpCommandKind::Get || FOptions.Command == TNyFtpCommandKind::Put)
        PrepareTransfer();
    // The local file's name goes into the server's commands, which a CR or LF would end
    // (a folder, the only source whose name could be empty, . or .., is refused above).
    if (nameFromLocal)
        if (const std::string problem = TNySafeName::Problem(FRemoteName); !problem.empty())
            throw ENyUnsafeName(problem);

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

void TNyFtpSession::PrepareTransfer()
{
    const bool put = FOptions.Command == TNyFtpCommandKind::Put;
    TNyFileTransferHost& host = *this;
    FTransfer = std::make_unique<TNyFileTransfer>(*FRunning, host, FTargetPolicy, FRetryPolicy, FPump->Bounds());
    FTransfer->SetNames(put ? FLocal : FLocalName, FRemoteName);
    FTransfer->SetTextMode(FOptions.AsciiFor(*FUrl));
    if (put && FLocal == "-")
        FTransfer->UseSource(std::make_unique<TFileStream>(STDIN_FILENO, NyFtpMessages::StandardInputName));
    if (!put && FLocalName == "-")
        FTransfer->UseOutput(std::make_unique<TNyFtpOutputStream>(STDOUT_FILENO, FStdoutIsTerminal));
    // Before the login, so that a refused target costs the server nothing.
    FTransfer->OpenLocal();
}

TNyTargetPolicy TNyFtpSession::TargetPolicyOf(const TNyFtpOptions& options)
{
    if (options.Command != TNyFtpCommandKind::Put)
        return options.DownloadTargetPolicy();
    return TNyTargetPolicy(options.Continue ? TNyTargetRule::Resume : TNyTargetRule::Replace);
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
    Ftp().Passive = !FOptions.ActiveFor(url);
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
    switch (FOptions.Command) {
    case TNyFtpCommandKind::List:
        ListDirectory(true);
        break;
    case TNyFtpCommandKind::NameList:
        ListDirectory(false);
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
    case TNyFtpCommandKind::Get:
    case TNyFtpCommandKind::Put:
        // Run by TNyFileTransfer.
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
