#include "NyFtpCommand.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

#include "NyFormat.h"
#include "NyFtpConsole.h"
#include "NyFtpErrors.h"
#include "NyFtpJobQueue.h"
#include "NyFtpMessages.h"
#include "NyFtpSession.h"

TNyFtpCommand::TNyFtpCommand(const TNyFtpOptions& options)
    : FOptions(options)
{
}

int TNyFtpCommand::Run()
{
    std::vector<TNyFtpJob> jobs = Jobs();
    const bool summary = jobs.size() > 1;
    return Run(std::move(jobs), static_cast<size_t>(FOptions.Parallel), summary, std::chrono::steady_clock::now(), {});
}

int TNyFtpCommand::Run(std::vector<TNyFtpJob> jobs, size_t sessions, bool summary,
    std::chrono::steady_clock::time_point start, const TFinish& finish)
{
    const size_t files = jobs.size();
    TNyFtpJobQueue queue(std::move(jobs));
    sessions = std::max<size_t>(1, std::min(sessions, files));
    const bool transfer = FOptions.Command == TNyFtpCommandKind::Get || FOptions.Command == TNyFtpCommandKind::Put;
    const bool progress = transfer && !FOptions.Quiet && (FOptions.Progress || ::isatty(STDERR_FILENO) == 1);
    TNyFtpConsole console(progress, files, sessions > 1);
    auto runSession = [&](std::string tracePrefix) {
        TNyFtpSession session(FOptions, queue, console, start, std::move(tracePrefix));
        return session.Run();
    };

    int status = NyFtpExit::Success;
    if (sessions == 1) {
        status = runSession({});
    } else {
        std::vector<int> statuses(sessions, NyFtpExit::Success);
        std::vector<std::thread> threads;
        for (size_t n = 0; n < sessions; ++n) {
            // The sessions' traces mix line by line: each line says whose it is.
            std::string tracePrefix = Format(NyFtpMessages::TracePrefix, { n + 1 });
            threads.emplace_back([&runSession, &statuses, n, tracePrefix] { statuses[n] = runSession(tracePrefix); });
            // The others log in only after the first login, so that a refused one is tried once.
            if (n == 0)
                queue.AwaitFirstLogin();
        }
        for (std::thread& thread : threads)
            thread.join();
        status = *std::max_element(statuses.begin(), statuses.end());
    }
    const size_t otherFailures = finish ? finish() : 0;
    if (summary)
        console.WriteSummary(std::chrono::steady_clock::now() - start, otherFailures);
    return status;
}

std::vector<TNyFtpJob> TNyFtpCommand::Jobs() const
{
    std::vector<TNyFtpJob> jobs;
    if (FOptions.Command == TNyFtpCommandKind::Get) {
        for (const TNyFtpUrl& url : FOptions.Urls)
            jobs.push_back({ url, FOptions.Local });
    } else if (FOptions.Command == TNyFtpCommandKind::Put) {
        for (const std::string& source : FOptions.Sources)
            jobs.push_back({ FOptions.Url, source });
    } else {
        jobs.push_back({ FOptions.Url, FOptions.Local });
    }
    return jobs;
}
