#pragma once
// Runs one nyftp command: sets up the FTP component with its traffic log, the
// inactivity timeout and the progress line, logs in, does the work and ends
// the session. Every failure ends as one line on standard error.

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "NyFTP.h"
#include "NyFtpOptions.h"
#include "NyFtpProgress.h"
#include "NyFtpTimeoutPump.h"
#include "NyLogDebug.h"

class TNyFtpCommand {
public:
    explicit TNyFtpCommand(const TNyFtpOptions& options);
    ~TNyFtpCommand();
    TNyFtpCommand(const TNyFtpCommand&) = delete;
    TNyFtpCommand& operator=(const TNyFtpCommand&) = delete;

    // Returns the exit status: 0 on success; 1 after writing
    // "nyftp: <step>: <reason>" to standard error, the server's reply or the
    // socket error being the reason, with control characters escaped.
    int Run();

    // Block sizes of the data connections. A sent block is read from the file
    // and then copied into the socket: a smaller one is still in the cache for
    // the second copy (uploads measured faster at 64 KiB than at 256 KiB).
    static constexpr int32_t DataReceiveBlockSize = 256 * 1024;
    static constexpr int32_t DataSendBlockSize = 64 * 1024;

private:
    // The checks that need no server: arguments, local names, secret files.
    void Prepare();
    void Configure();
    void Execute();
    void ListDirectory(bool details);
    void Download();
    void QuerySize();

    void HandleStatus(TNyStatus status, const std::string& text);
    void HandleWorkBegin(TComponent* sender, TWorkMode mode, int64_t countMax);
    void HandleLogItem(const std::string& text);
    // Closes every connection, so that the blocked call ends with an error.
    void HandleTimeout();
    // Keeps a blocked send or connect on `handle` from outlasting the timeout.
    void LimitSendWait(TNySocketHandle& handle);
    void WriteDiagnostic(std::string_view text);
    std::string FailureReason(std::exception_ptr failure) const;
    void CloseQuietly();

    const TNyFtpOptions& FOptions;
    // The step that an error line names: connect, login, then the command.
    std::string FStep;
    std::string FCommandStep;
    std::string FRemoteName;
    std::string FLocalName;
    std::string FUser;
    std::string FPassword;
    std::string FSocksPassword;
    bool FStdoutIsTerminal = false;
    std::unique_ptr<TNyFtpTimeoutPump> FPump;
    std::unique_ptr<TNyFtpProgress> FProgress;
    std::unique_ptr<TNyLogDebug> FLog;
    std::unique_ptr<TNyFTP> FFtp;
};
