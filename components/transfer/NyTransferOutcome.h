#pragma once
// What becomes of a job of the transfer queue: the state it is in, what a
// worker reports when it has run it, what the queue holds of it, and what a
// failed login means for the queue.

#include <cstdint>
#include <optional>
#include <string>

#include "NyFailure.h"

// The queue numbers its jobs from 1, in the order they were added.
using TNyTransferJobId = uint64_t;

enum class TNyTransferState : uint8_t {
    Queued,
    Running,
    // A try failed; the next one waits for its delay.
    Retrying,
    Done,
    Failed,
    Cancelled,
};

// What a worker reports of a job it ran.
struct TNyTransferOutcome {
    // nullopt: the job succeeded.
    std::optional<TNyFailure> Failure;
    // The front end's text of the failure, one line, as its view shows it.
    std::string Reason;
};

// A job as the queue holds it now.
struct TNyTransferStatus {
    TNyTransferJobId Id = 0;
    TNyTransferState State = TNyTransferState::Queued;
    // Of a failed job: what failed it (for a server whose login was refused, that login).
    std::optional<TNyFailure> Failure;
    std::string Reason;
};

// What the queue makes of a login that failed (TNyRunningTransfer::LoginFailed).
enum class TNyLoginVerdict : uint8_t {
    // Another session is logged in to the server, which takes no more: the job goes back to
    // the sessions there, and this session takes no more jobs.
    Limited,
    // The server's first login failed: the job and the server's jobs left fail with it.
    Refused,
    // A later login, with no other session there: the job fails, the server's others still go.
    Failed,
};
