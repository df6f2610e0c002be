#pragma once
// One session of an nyftp run, on the thread that runs it: the FTP
// component with its traffic log and its own time bounds, and the file at
// work. It takes files from the run's queue one after the other, logging in
// to a file's server when it is not there yet (once per server while it
// stays), and for each file checks the local side first and does the work
// (a get or put by the engine's TNyFileTransfer, with its retries, this
// session its host: the login, the walk, the lines), and reports any failure
// as one line on the run's console, the other files still going. Nothing of
// it is shared but the queue and the console.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "NyFTPRemoteSession.h"
#include "NyFailure.h"
#include "NyFileTransfer.h"
#include "NyFileTransferHost.h"
#include "NyFtpConsole.h"
#include "NyFtpJobTable.h"
#include "NyFtpOptions.h"
#include "NyFtpTrafficLog.h"
#include "NyRetryPolicy.h"
#include "NyRunPump.h"
#include "NyTargetPolicy.h"
#include "NyTransferQueue.h"
#include "NyTransferRunner.h"
#include "NyTransferWorker.h"

class TNyFtpSession : public TNyTransferWorker, private TNyFileTransferHost {
public:
    using TClock = std::chrono::steady_clock;

    // `jobs`: the URLs of the queue's jobs; `start`: the run's start, which --max-time counts
    // from; `tracePrefix` begins each --trace line.
    TNyFtpSession(const TNyFtpOptions& options, TNyTransferQueue& queue, const TNyFtpJobTable& jobs,
        TNyFtpConsole& console, TClock::time_point start, std::string tracePrefix);
    ~TNyFtpSession() override;
    TNyFtpSession(const TNyFtpSession&) = delete;
    TNyFtpSession& operator=(const TNyFtpSession&) = delete;

    // Moves the files that `runner` gives it until the queue has none left for
    // it or the run stopped, then ends the session; on the thread that is to
    // slice its waits.
    // Returns the highest exit status of its files: 0 on success; after
    // writing "nyftp: <step>: <reason>" (the server's reply, the socket
    // error or the bound that ran out being the reason, with control
    // characters escaped) 128 + the signal after SIGINT or SIGTERM, else the
    // NyFtpExit status of the failure.
    int Run(TNyTransferRunner& runner);
    // Work outside the queue, in a session of its own: login, the walk to
    // `url`'s folders (with `makeMissing` each one that cannot be entered
    // made, as put --create-dirs does), then `work` with the component and
    // the folder's full path (PWD). A failure (of `work` too) writes its
    // line; returns its status.
    using TWork = std::function<void(TNyFTPRemoteSession& remote, const std::string& folder)>;
    int RunWork(const TNyFtpUrl& url, bool makeMissing, const TWork& work);
    // Writes the line of a failure that leaves the others going, naming
    // `step`; returns its exit status.
    int Report(const std::string& step, std::exception_ptr failure);
    // The NyFtpExit status of a failure of that kind, which a signal or a bound did not cause.
    static int ExitStatusOf(const TNyFailure& kind);
    // True once a signal came or a bound ran out, the clock looked at now.
    bool Stopped();

    // The runner's worker: one file of the queue, its status kept for Run.
    TNyTransferOutcome RunJob(TNyRunningTransfer& job) override;
    void LeaveServer() override;
    bool CanTakeMore() override;

private:
    void StartPump();
    // Sets up the component, connects and logs in.
    void Login();
    // One file (a get or put tried again after a transient failure as the options allow); returns its exit status.
    int RunFile(const TNyTransferJob& job);
    // The host of the file's transfer. Open logs in where the session is not; Enter goes back to
    // the login folder where a file before left it, sets the URL's type and walks to its folder;
    // Retrying writes the retry's line.
    TNyRemoteSession& Open() override;
    void Enter(TNyRemoteSession& session) override;
    void Drop() override;
    void Retrying(int32_t retry, int32_t retries, std::chrono::milliseconds delay, std::exception_ptr failure) override;
    void Expecting(int64_t size) override;
    // After a file's failure: its line, and what becomes of the session and the run.
    int Failed(const TNyTransferJob& job, std::exception_ptr failure);
    // Writes the failure's line and returns its status; `closeFirst` ends the
    // session before the line, as when it is the last of the session.
    int Fail(std::exception_ptr failure, bool closeFirst);
    // Leaves the server: the session ends, and the next file logs in.
    void EndServer();
    // Forgets the component without a word to the server.
    void DropSession();
    // Closes what the last file opened locally.
    void ReleaseFile();
    // The checks that need no server: arguments, local names, secret files;
    // for a get or put, the transfer's local side (PrepareTransfer).
    void Prepare();
    // The file's transfer, its local side checked: the source of a put opened, the target of a get decided.
    void PrepareTransfer();
    // get: the options' rule; put: --continue resumes, else the file is replaced.
    static TNyTargetPolicy TargetPolicyOf(const TNyFtpOptions& options);
    void Configure();
    // The options' TLS settings onto the component: mode, port, CA file, verification, version, PROT.
    void ConfigureTLS();
    // After the login: the warning of a session left in plain text, or with
    // --trace the negotiated protocol and cipher, and a certificate taken by
    // its fingerprint only.
    void ReportTLS();
    // A command other than get and put, in the URL's folder.
    void Execute();
    // The URL's walk: "CWD /" for an absolute path, then one CWD per folder;
    // with `makeMissing` a folder that cannot be entered is made (MKD) first.
    void WalkToFolder(bool makeMissing);
    bool InWalkedFolder() const;
    // "CWD " the folder; when refused, "MKD " (257) and the CWD again.
    void EnterOrMakeFolder(const std::string& folder);
    void ListDirectory(bool details);
    // Raises when a bound ran out or a signal came since the last slice.
    void CheckNotStopped();
    void QuerySize();

    void HandleStatus(TNyStatus status, const std::string& text);
    void HandleWorkBegin(TComponent* sender, TWorkMode mode, int64_t countMax);
    void HandleLogItem(const std::string& text);
    // Closes every connection, so that the blocked call ends with an error.
    void HandleTimeout();
    void WriteDiagnostic(std::string_view text);
    // Why the run was stopped (a signal, a bound that ran out); empty when it was not.
    std::string StopReason() const;
    std::string FailureReason(std::exception_ptr failure) const;
    // The NyFtpExit status that the failure gives, 128 + the signal after one.
    int ExitStatusOf(std::exception_ptr failure) const;
    // "SOCKS proxy HOST:PORT: <reason>".
    std::string ProxyFailure(const std::string& reason) const;
    void CloseQuietly();
    TNyFTP& Ftp() { return FRemote->Ftp(); }

    const TNyFtpOptions& FOptions;
    TNyTransferQueue& FQueue;
    const TNyFtpJobTable& FJobs;
    TNyFtpConsole& FConsole;
    TClock::time_point FStart;
    std::string FTracePrefix;
    // The queue's job at work, and what became of it; the highest status of the session's files.
    TNyRunningTransfer* FRunning = nullptr;
    TNyTransferOutcome FOutcome;
    int FStatus = 0;
    // The file at work: its URL and local name as given.
    const TNyFtpUrl* FUrl = nullptr;
    // What the trust store remembered for the URL's server, and the store's file.
    std::string FRememberedFingerprint;
    std::string FTrustStoreFile;
    std::string FLocal;
    // The login directory, for a session of several files; true once a walk left it.
    std::string FHome;
    bool FAway = false;
    // The folder the last walk reached (from the root or not, its names), while the session is
    // still in it: the next file of the same folder needs no walk.
    std::optional<std::pair<bool, std::vector<std::string>>> FWalked;
    // The try at work logged in afresh: no file before left the session elsewhere.
    bool FFresh = false;
    const TNyTargetPolicy FTargetPolicy;
    const TNyRetryPolicy FRetryPolicy;
    // The running total of the transfer at work.
    int64_t FWorkCount = 0;
    // The step that an error line names: connect, login, then the command.
    std::string FStep;
    std::string FCommandStep;
    // Until the control connection stands through the proxy, every failure is the proxy's.
    bool FAtProxy = false;
    // From the TCP connection to the end of the login: a refusal is the login's.
    bool FLoggingIn = false;
    // The directories to change into and the name the command takes there.
    std::vector<std::string> FFolders;
    std::string FRemoteName;
    std::string FLocalName;
    std::string FUser;
    std::string FPassword;
    std::string FSocksPassword;
    const bool FStdoutIsTerminal;
    // The get or put at work.
    std::unique_ptr<TNyFileTransfer> FTransfer;
    // The session's bounds and the slicing of its waits; a signal cancels the bounds with its
    // number, another session's stop with OtherSessionStopped.
    static constexpr int32_t OtherSessionStopped = -1;
    std::unique_ptr<TNyRunPump> FPump;
    std::unique_ptr<TNyFtpTrafficLog> FLog;
    std::unique_ptr<TNyFTPRemoteSession> FRemote;
};
