#pragma once
// The bounds of a run (one operation of the window, one session of a command-line run): nothing
// moved for the inactivity timeout, the whole run's time limit passed, or someone cancelled it.
// It keeps no timer and waits for nothing: whoever moves bytes notes it, and whoever runs between
// two waits (after each anti-freeze slice, after each block) looks with Check(). The first bound
// that runs out is kept, and the expiry action runs once, at that look; it ends the blocked call
// (closes the connections, say), whose failure the run then reports with Stop().
//
// Check(), NoteActivity(), Restart() and the settings belong to the thread that runs the
// transfer, as do Stop() and CancelReason(); Cancel() may come from any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "NyInactivityWatch.h"

enum class TNyRunStop : uint8_t { None, Inactivity, TimeLimit, Cancelled };

// What the inactivity timeout ends: the whole run (a command-line run's timeout), or only the try
// at work, which a transfer may then try again as it would a dropped connection (a desktop queue,
// where a stalled server is a fault of that try).
enum class TNyInactivityEnds : uint8_t { Run, Try };

class TNyRunBounds {
public:
    using TClock = std::chrono::steady_clock;
    using TNow = std::function<TClock::time_point()>;
    // A cancel looked at on each Check(): the nonzero reason it holds, 0 while none (a signal
    // recorded by its handler, the stop of the run that a session belongs to).
    using TCancelSource = std::function<int32_t()>;

    // The inactivity timeout counts from now.
    TNyRunBounds(std::chrono::milliseconds timeout, std::function<void()> onExpired, TNow now = &TClock::now);
    TNyRunBounds(const TNyRunBounds&) = delete;
    TNyRunBounds& operator=(const TNyRunBounds&) = delete;

    // The run may last `limit` from `start` (the run's, for a session begun later); zero: no limit.
    void SetTimeLimit(std::chrono::milliseconds limit, TClock::time_point start);
    // A look that comes more than `gap` after the one before follows time the thread spent
    // elsewhere (a question to the user), no silence of the server's: the inactivity counts afresh
    // from it. Zero: every gap counts.
    void SetLookGap(std::chrono::milliseconds gap) { FLookGap = gap; }
    void AddCancelSource(TCancelSource source);
    void SetInactivityEnds(TNyInactivityEnds ends) { FInactivityEnds = ends; }
    TNyInactivityEnds InactivityEnds() const { return FInactivityEnds; }

    // A new run with `timeout`: the clocks (the time limit's too) count from now; no stop, no
    // cancel, no activity is remembered. The settings and the expiry action stay.
    void Restart(std::chrono::milliseconds timeout);

    // After a try that the inactivity ended (under TNyInactivityEnds::Try): the stop is forgotten
    // and the inactivity counts afresh from now, for the next try; the time limit and the cancels
    // go on as they were. Any other stop stays. Returns true when it went on.
    bool NextTry();

    // Ends the run at the next look, for `reason` (nonzero; the first one is kept). Lock-free and
    // from any thread: the user's Abort, another session's stop.
    void Cancel(int32_t reason);
    // Bytes moved: the inactivity counts again from the next look. Cheap enough for every block
    // of a transfer (no clock read).
    void NoteActivity() { FInactivity.NoteActivity(); }

    // Looks at the bounds now. The time limit first (it is this run's own clock, where a cancel may
    // be the echo of another run's bound), then a cancel (Cancel() before the sources, these in
    // the order added), then the inactivity. The first that ran out becomes Stop() and the expiry
    // action runs; after that, a look changes nothing. Returns Stop().
    TNyRunStop Check();
    TNyRunStop Stop() const { return FStop; }
    // The reason of the cancel that stopped the run; 0 unless Stop() is Cancelled.
    int32_t CancelReason() const { return FCancelReason; }
    std::chrono::milliseconds Timeout() const { return FInactivity.Timeout(); }

private:
    int32_t CancelledFor() const;
    void Expire(TNyRunStop stop);

    std::function<void()> FOnExpired;
    TNow FNow;
    std::chrono::milliseconds FTimeLimit { 0 };
    TClock::time_point FStart;
    std::chrono::milliseconds FLookGap { 0 };
    TNyInactivityEnds FInactivityEnds = TNyInactivityEnds::Run;
    TClock::time_point FLastLook;
    TNyInactivityWatch FInactivity;
    std::vector<TCancelSource> FCancelSources;
    std::atomic<int32_t> FCancel = 0;
    TNyRunStop FStop = TNyRunStop::None;
    int32_t FCancelReason = 0;
};
