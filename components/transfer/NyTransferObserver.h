#pragma once
// What a view of the transfer queue is told. Each call comes on the thread
// that caused it, outside the queue's lock: the events of a job from the
// thread of the session that runs it (a queued job's cancel from the thread
// that cancelled it, OnAdded from the one that added it), so with sessions
// on threads a window marshals them to its own thread. A job's events come
// in its order: OnAdded, then OnStarted, OnProgress and OnRetried, then one
// of OnDone, OnFailed and OnCancelled; a queued job that is cancelled or
// whose server refused the login has no OnStarted, and one that a session
// handed back at a connection limit has OnStarted again from the session
// that takes it next. The observer may call the queue (Cancel, StatusOf).

#include <cstddef>
#include <cstdint>
#include <string>

#include "NyFailure.h"
#include "NyTransferJob.h"
#include "NyTransferOutcome.h"

class TNyTransferObserver {
public:
    virtual ~TNyTransferObserver() = default;

    virtual void OnAdded(TNyTransferJobId /*id*/, const TNyTransferJob& /*job*/) { }
    virtual void OnStarted(TNyTransferJobId /*id*/) { }
    // `done` of `total` bytes (total -1 when not known).
    virtual void OnProgress(TNyTransferJobId /*id*/, int64_t /*done*/, int64_t /*total*/) { }
    // A try failed for `reason`; `retry` (from 1) comes after its delay.
    virtual void OnRetried(TNyTransferJobId /*id*/, int32_t /*retry*/, const std::string& /*reason*/) { }
    virtual void OnDone(TNyTransferJobId /*id*/) { }
    virtual void OnFailed(TNyTransferJobId /*id*/, const TNyFailure& /*failure*/, const std::string& /*reason*/) { }
    virtual void OnCancelled(TNyTransferJobId /*id*/) { }
    // `server` refused one more login (too many connections or users) while `sessions` others
    // were logged in there, which go on with its jobs; once a server, with the refusal's reason.
    virtual void OnConnectionLimit(size_t /*server*/, size_t /*sessions*/, const std::string& /*reason*/) { }
};
