#pragma once
// What a front end does for the file transfer it runs (TNyFileTransfer): the
// session, which only it knows how to open and lead into the job's folder,
// and what it shows of the tries. All on the thread that runs the transfer.

#include <chrono>
#include <cstdint>
#include <exception>

#include "NyRemoteSession.h"

class TNyFileTransferHost {
public:
    virtual ~TNyFileTransferHost() = default;

    // The session for a try, logged in to the job's server: the one standing, or one opened now
    // where there is none (the first file of a session, a try after Drop). What it raises on the
    // first try ends the file at once (a refused connect or login is no reason to try again); on a
    // later one it is that try's failure, as a server may be restarting.
    virtual TNyRemoteSession& Open() = 0;
    // After Open, before each try's bytes: into the job's folder from wherever the session is,
    // with whatever else the protocol needs there. What it raises is the try's failure.
    virtual void Enter(TNyRemoteSession& session) = 0;
    // The session is gone or no longer to be trusted: forget it, without waiting for the server;
    // the next Open opens a new one. The session from Open is not used again.
    virtual void Drop() = 0;
    // A try failed for `failure`: try `retry` (from 1) of `retries` follows after `delay`. Comes
    // before the wait, the session still standing (the host may Drop it, as from a folder it
    // cannot find again).
    virtual void Retrying(int32_t retry, int32_t retries, std::chrono::milliseconds delay, std::exception_ptr failure)
        = 0;
    // The bytes the try is to move, once known (-1: not known): what a progress line counts to.
    virtual void Expecting(int64_t /*size*/) { }
};
