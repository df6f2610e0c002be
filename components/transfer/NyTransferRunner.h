#pragma once
// Runs a transfer queue by sessions, each with its worker: on the calling
// thread for one session (the window, whose anti-freeze keeps it answering
// while the worker waits), on a thread of its own for each of several
// (nyftp --parallel). A session takes its jobs one at a time and runs each
// with its worker, until the queue has none left for it or it stopped. The
// first login to a server is awaited by the other sessions there (the
// queue's rule), so a refused login is tried once.

#include <cstddef>
#include <functional>
#include <vector>

#include "NyTransferOutcome.h"
#include "NyTransferQueue.h"
#include "NyTransferWorker.h"

class TNyTransferRunner {
public:
    explicit TNyTransferRunner(TNyTransferQueue& queue);
    TNyTransferRunner(const TNyTransferRunner&) = delete;
    TNyTransferRunner& operator=(const TNyTransferRunner&) = delete;

    // The body of session `n` (from 0), on the thread that runs it: it makes what the session
    // needs there, its worker first, and calls Serve with it.
    using TSessionBody = std::function<void(size_t n)>;
    // Runs `sessions` sessions (at least one), the only one on the calling thread, several on
    // threads of their own; returns once every one has, with the status of every job. What a
    // body raises is raised here, once every session has ended.
    std::vector<TNyTransferStatus> Run(size_t sessions, const TSessionBody& body);
    // A session's loop, on its thread: the jobs it takes run by `worker` (LeaveServer before
    // the first of another server and at the end). What the worker raises ends the job as a
    // failure and the session, and is raised here.
    void Serve(TNyTransferWorker& worker);

private:
    TNyTransferQueue& FQueue;
};
