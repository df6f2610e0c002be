/*
 * Turns the options into a job table, copies its jobs into a transfer queue and has the runner
 * call one function per session number. The sessions share the queue, the table and the console,
 * and each leaves its exit status in a slot of its own. Once the runner returns, the highest
 * status is picked, the finishing step runs, and the summary is written last.
 */
#include "NyFtpCommand.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <unistd.h>

#include "NyFormat.h"
#include "NyFtpConsole.h"
#include "NyFtpErrors.h"
#include "NyFtpMessages.h"
#include "NyFtpQueueNotes.h"
#include "NyFtpSession.h"
#include "NyTransferQueue.h"
#include "NyTransferRunner.h"

TNyFtpCommand::TNyFtpCommand(const TNyFtpOptions& options)
    : FOptions(options)
{
}

int TNyFtpCommand::Run()
{
    TNyFtpJobTable jobs = Jobs();
    // Asked before the table is moved from in the call below.
    const bool summary = jobs.Size() > 1;
    return Run(std::move(jobs), static_cast<size_t>(FOptions.Parallel), summary, std::chrono::steady_clock::now(), {});
}

int TNyFtpCommand::Run(TNyFtpJobTable jobs, size_t sessions, bool summary, std::chrono::steady_clock::time_point start,
    const TFinish& finish)
{
    const size_t files = jobs.Size();
    // Eight sessions for three files become three; with no files one still runs, so the statuses
    // below are never empty and max_element has something to point at.
    sessions = std::max<size_t>(1, std::min(sessions, files));
    const bool transfer = FOptions.Command == TNyFtpCommandKind::Get || FOptions.Command == TNyFtpCommandKind::Put;
    const bool progress = transfer && !FOptions.Quiet && (FOptions.Progress || ::isatty(STDERR_FILENO) == 1);
    TNyFtpConsole console(progress, files, sessions > 1);
    TNyFtpQueueNotes notes(console);
    TNyTransferQueue queue(&notes);
    const TNyTransferDirection direction
        = FOptions.Command == TNyFtpCommandKind::Put ? TNyTransferDirection::Upload : TNyTransferDirection::Download;
    // Each job is copied, because the sessions still use the table itself.
    for (TNyTransferJob job : jobs.Jobs()) {
        job.Direction = direction;
        queue.Add(std::move(job));
    }

    // Sized before the sessions start, so that each writes its own element and needs no lock.
    std::vector<int> statuses(sessions, NyFtpExit::Success);
    TNyTransferRunner runner(queue);
    runner.Run(sessions, [&](size_t n) {
        // The sessions' traces mix line by line: each line says whose it is.
        std::string tracePrefix = sessions > 1 ? Format(NyFtpMessages::TracePrefix, { n + 1 }) : std::string();
        TNyFtpSession session(FOptions, queue, jobs, console, start, std::move(tracePrefix));
        statuses[n] = session.Run(runner);
    });
    const int status = *std::max_element(statuses.begin(), statuses.end());
    const size_t otherFailures = finish ? finish() : 0;
    if (summary) {
        const std::vector<TNyTransferStatus> jobStatuses = queue.Statuses();
        // A run that stopped leaves the files after the one at work in the queue: they did not fail.
        const auto notStarted = static_cast<size_t>(std::count_if(jobStatuses.begin(), jobStatuses.end(),
            [](const TNyTransferStatus& job) { return job.State == TNyTransferState::Queued; }));
        console.WriteSummary(std::chrono::steady_clock::now() - start, otherFailures, notStarted);
    }
    return status;
}

// Several URLs share one local setting and several sources share one URL; other commands make a
// single job, hence no summary from the plain Run.
TNyFtpJobTable TNyFtpCommand::Jobs() const
{
    TNyFtpJobTable jobs;
    if (FOptions.Command == TNyFtpCommandKind::Get) {
        for (const TNyFtpUrl& url : FOptions.Urls)
            jobs.Add(url, FOptions.Local);
    } else if (FOptions.Command == TNyFtpCommandKind::Put) {
        for (const std::string& source : FOptions.Sources)
            jobs.Add(FOptions.Url, source);
    } else {
        jobs.Add(FOptions.Url, FOptions.Local);
    }
    return jobs;
}
