#pragma once
// The bounds of a run (TNyRunBounds) on a thread that has no event loop (a worker thread of the
// runner, a program that drives the engine without one): an anti-freeze slices every network
// wait (connect, send, accept, read) by SliceMs, and this pump, the thread's message pump, has no
// events to handle but looks at the bounds after each slice and each send. When one runs out,
// the bounds' expiry action closes the connections, so the waiting call ends with an error. Each
// such thread has a pump of its own: it slices the waits of the thread that made it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "NyAntiFreeze.h"
#include "NyMessagePump.h"
#include "NyRunBounds.h"

class TNyRunPump : public TNyMessagePump {
public:
    static constexpr int32_t SliceMs = 100;

    // Makes the bounds (see TNyRunBounds), registers an anti-freeze (IdleTimeOut SliceMs, run after
    // busy slices too, so that a transfer that never waits still sees a signal or the time limit)
    // and installs itself as the message pump, both for the calling thread.
    TNyRunPump(std::chrono::milliseconds timeout, std::function<void()> onExpired,
        TNyRunBounds::TNow now = &TNyRunBounds::TClock::now);
    // Uninstalls itself and unregisters the anti-freeze.
    ~TNyRunPump() override;
    TNyRunPump(const TNyRunPump&) = delete;
    TNyRunPump& operator=(const TNyRunPump&) = delete;

    TNyRunBounds& Bounds() { return FBounds; }
    const TNyRunBounds& Bounds() const { return FBounds; }
    void NoteActivity() { FBounds.NoteActivity(); }
    // Looks at the bounds now, as a slice does (after the last wait of a transfer, say).
    void Check() { FBounds.Check(); }

    void ProcessAllPending() override { FBounds.Check(); }
    bool HasPendingMessage() override { return FBounds.Stop() == TNyRunStop::None; }
    void HandleOneMessage() override { FBounds.Check(); }

private:
    TNyRunBounds FBounds;
    std::unique_ptr<TNyAntiFreeze> FAntiFreeze;
};
