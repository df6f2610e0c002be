#pragma once
// The time bound of a blocked network call: no activity for the timeout ends
// the wait. Whoever moves bytes notes it; whoever runs between the waits (a
// message pump after each anti-freeze slice) looks at the clock and ends the
// call when the watch has expired. It holds no timer and calls nothing itself.

#include <chrono>

class TNyInactivityWatch {
public:
    using TClock = std::chrono::steady_clock;

    // The timeout counts from `start`.
    explicit TNyInactivityWatch(std::chrono::milliseconds timeout, TClock::time_point start = TClock::now())
        : FTimeout(timeout)
        , FLastActivity(start)
    {
    }

    // Bytes moved: the timeout counts again from the next look at the clock.
    // Cheap enough for every block of a transfer (no clock read).
    void NoteActivity() { FActivity = true; }
    // The timeout counts from `now`, whatever was noted before.
    void Restart(TClock::time_point now);
    // A look at the clock: true when nothing was noted for the timeout up to
    // `now`. Activity noted since the last look counts as activity at `now`.
    bool Expired(TClock::time_point now);
    std::chrono::milliseconds Timeout() const { return FTimeout; }

private:
    std::chrono::milliseconds FTimeout;
    TClock::time_point FLastActivity;
    bool FActivity = false;
};
