#pragma once
// Runs one nyftp command: opens and checks the local side first (the file to
// send, the temporary file a download goes into), then sets up the FTP
// component with its traffic log, the time bounds and the progress line, logs
// in, does the work and ends the session. Several files of a get or put share
// one session per server, each file's failure its own line and the others
// still going. Every failure ends as one line on standard error.

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FileStream.h"
#include "NyFTP.h"
#include "NyFtpOptions.h"
#include "NyFtpProgress.h"
#include "NyFtpSignalWatch.h"
#include "NyFtpTimeoutPump.h"
#include "NyFtpTrafficLog.h"
#include "NyPartFile.h"

class TNyFtpCommand {
public:
    explicit TNyFtpCommand(const TNyFtpOptions& options);
    ~TNyFtpCommand();
    TNyFtpCommand(const TNyFtpCommand&) = delete;
    TNyFtpCommand& operator=(const TNyFtpCommand&) = delete;

    // Returns the exit status: 0 on success; after writing
    // "nyftp: <step>: <reason>" to standard error (the server's reply, the
    // socket error or the bound that ran out being the reason, with control
    // characters escaped) 128 + the signal after SIGINT or SIGTERM, else the
    // NyFtpExit status of the failure; with several files the highest of
    // theirs, and a summary line on standard error.
    int Run();

private:
    // One file of the command: its URL and the local name (empty: from the URL).
    struct TFile {
        const TNyFtpUrl* Url;
        std::string Local;
    };

    std::vector<TFile> Files() const;
    // The files of one server (host, port, user and password), in order;
    // returns the highest exit status among them.
    int RunSession(const std::vector<const TFile*>& files);
    // Writes the failure's line and returns its status; `closeFirst` ends the
    // session before the line, as when it is the last of the session.
    int Fail(std::exception_ptr failure, bool closeFirst);
    void WriteSummary(size_t total, std::chrono::steady_clock::duration elapsed);
    // The checks that need no server: arguments, local names, secret files;
    // the source of a put is opened, the temporary file of a get made.
    void Prepare();
    void OpenSource();
    // get --continue: picks the partial to go on from (NAME.part, else NAME);
    // without one the download starts afresh.
    void PrepareContinuedDownload();
    void Configure();
    // The options' TLS settings onto the component: mode, port, CA file, verification, version, PROT.
    void ConfigureTLS();
    // After the login: the warning of a session left in plain text, or with
    // --trace the negotiated protocol and cipher.
    void ReportTLS();
    void Execute();
    // The URL's walk: "CWD /" for an absolute path, then one CWD per folder;
    // with `makeMissing` a folder that cannot be entered is made (MKD) first.
    void WalkToFolder(bool makeMissing);
    bool InWalkedFolder() const;
    // "CWD " the folder; when refused, "MKD " (257) and the CWD again.
    void EnterOrMakeFolder(const std::string& folder);
    void ListDirectory(bool details);
    void Download();
    // Appends the rest to the partial, which takes the target's name once it
    // is no shorter than `size`. A refusal leaves the partial as it was.
    void ContinueDownload(int64_t size);
    // put --continue: APPE of what the remote file lacks, or REST and STOR
    // where the server does not know APPE.
    void ContinueUpload();
    // Renames what came of a cut-short download to NAME.part; true when kept.
    bool KeepPartial();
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

    const TNyFtpOptions& FOptions;
    // The file at work: its URL and local name as given.
    const TNyFtpUrl* FUrl = nullptr;
    std::string FLocal;
    // The login directory, for a session of several files; true once a walk left it.
    std::string FHome;
    bool FAway = false;
    // The folder the last walk reached (from the root or not, its names), while the session is
    // still in it: the next file of the same folder needs no walk.
    std::optional<std::pair<bool, std::vector<std::string>>> FWalked;
    // Files done, and the bytes of their transfers.
    size_t FDone = 0;
    int64_t FBytes = 0;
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
    bool FStdoutIsTerminal = false;
    TNyFtpSignalWatch FSignals;
    std::unique_ptr<TFileStream> FSource;
    // Where a get writes: standard output or a device straight, a file through a temporary file.
    std::unique_ptr<TStream> FDirectOutput;
    std::unique_ptr<TNyPartFile> FPart;
    // get --continue: the partial a download goes on from, and its name.
    std::unique_ptr<TFileStream> FResume;
    std::string FResumeName;
    std::unique_ptr<TNyFtpTimeoutPump> FPump;
    std::unique_ptr<TNyFtpProgress> FProgress;
    std::unique_ptr<TNyFtpTrafficLog> FLog;
    std::unique_ptr<TNyFTP> FFtp;
};
