/*
 * Runs the bodies of the sessions and waits for them, and gives a body the loop that empties the
 * queue: open a session, take a job, let the worker run it, report how it ended, ask again. The
 * runner holds no lock of its own, as the queue that the sessions share does the locking.
 */
#include "NyTransferRunner.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "NyRunningTransfer.h"

TNyTransferRunner::TNyTransferRunner(TNyTransferQueue& queue)
    : FQueue(queue)
{
}

std::vector<TNyTransferStatus> TNyTransferRunner::Run(size_t sessions, const TSessionBody& body)
{
    if (sessions <= 1) {
        body(0);
        return FQueue.Statuses();
    }
    // One slot per session, sized before the threads start, so that they can write side by side
    // without a lock.
    std::vector<std::exception_ptr> failures(sessions);
    std::vector<std::thread> threads;
    threads.reserve(sessions);
    for (size_t n = 0; n < sessions; ++n)
        threads.emplace_back([&body, &failures, n] {
            try {
                body(n);
            } catch (...) {
                failures[n] = std::current_exception();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Only one failure can be raised: if sessions 1 and 3 both failed, it is that of 1.
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return FQueue.Statuses();
}

void TNyTransferRunner::Serve(TNyTransferWorker& worker)
{
    const size_t session = FQueue.OpenSession();
    try {
        while (worker.CanTakeMore()) {
            const std::optional<TNyTransferQueue::TTaken> taken = FQueue.Take(session);
            if (!taken)
                break;
            TNyRunningTransfer job = FQueue.Running(session, taken->Id);
            TNyTransferOutcome outcome;
            try {
                if (taken->NewServer)
                    worker.LeaveServer();
                outcome = worker.RunJob(job);
            } catch (const std::exception& error) {
                // A job once taken is finished on this path too, before the exception ends the
                // session.
                FQueue.Finish(session, taken->Id, { TNyFailure {}, error.what() });
                throw;
            } catch (...) {
                FQueue.Finish(session, taken->Id, { TNyFailure {}, {} });
                throw;
            }
            FQueue.Finish(session, taken->Id, outcome);
        }
    } catch (...) {
        FQueue.EndSession(session);
        throw;
    }
    FQueue.EndSession(session);
    worker.LeaveServer();
}
