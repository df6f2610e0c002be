#pragma once
// Runs one nyftp command: makes the list of its files, and runs sessions
// that move them (side by side with --parallel), then writes the summary.
// Each server gets one login per session, in the order of its first file;
// each file's failure is its own line and the others still go.

#include <chrono>
#include <functional>

#include "NyFtpJobTable.h"
#include "NyFtpOptions.h"
#include "NyFtpSignalWatch.h"

class TNyFtpCommand {
public:
    explicit TNyFtpCommand(const TNyFtpOptions& options);
    TNyFtpCommand(const TNyFtpCommand&) = delete;
    TNyFtpCommand& operator=(const TNyFtpCommand&) = delete;

    // Returns the exit status, as TNyFtpSession::Run tells it: with several
    // files the highest of theirs, and a summary line on standard error.
    int Run();
    // After the files and before the summary line: the run's last steps,
    // which return how many of them failed.
    using TFinish = std::function<size_t()>;
    // The same for the files of `jobs`, moved by up to `sessions` sessions;
    // the summary line only with `summary`, after `finish` (may be empty).
    // `start`: the run's start, which --max-time and the summary count from.
    int Run(TNyFtpJobTable jobs, size_t sessions, bool summary, std::chrono::steady_clock::time_point start,
        const TFinish& finish);

private:
    TNyFtpJobTable Jobs() const;

    const TNyFtpOptions& FOptions;
    TNyFtpSignalWatch FSignals;
};
