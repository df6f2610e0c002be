#pragma once
// The inactivity timeout of nyftp, built on the anti-freeze hook so the
// components keep their blocking calls: an anti-freeze slices every network
// wait by SliceMs, and after each slice that brought nothing this pump looks
// at the clock. Once no activity was noted for the timeout, it calls the
// expiry handler (which closes the connections, so the waiting call ends with
// an error) and reports TimedOut from then on.

#include <chrono>
#include <functional>
#include <memory>

#include "NyAntiFreeze.h"
#include "NyMessagePump.h"

class TNyFtpTimeoutPump : public TNyMessagePump {
public:
    using TClock = std::chrono::steady_clock;
    using TNow = std::function<TClock::time_point()>;

    static constexpr int32_t SliceMs = 100;

    // Registers an anti-freeze (IdleTimeOut SliceMs, OnlyWhenIdle) and
    // installs itself as the message pump; the deadline starts now.
    TNyFtpTimeoutPump(std::chrono::milliseconds timeout, std::function<void()> onExpired, TNow now = &TClock::now);
    // Uninstalls itself and unregisters the anti-freeze.
    ~TNyFtpTimeoutPump() override;
    TNyFtpTimeoutPump(const TNyFtpTimeoutPump&) = delete;
    TNyFtpTimeoutPump& operator=(const TNyFtpTimeoutPump&) = delete;

    // Bytes moved: the deadline starts again at the next look at the clock.
    // Cheap enough for every block of a transfer (no clock read).
    void NoteActivity() { FActivity = true; }
    bool TimedOut() const { return FTimedOut; }
    std::chrono::milliseconds Timeout() const { return FTimeout; }

    void ProcessAllPending() override { CheckDeadline(); }
    bool HasPendingMessage() override { return !FTimedOut; }
    void HandleOneMessage() override { CheckDeadline(); }

private:
    void CheckDeadline();

    std::chrono::milliseconds FTimeout;
    std::function<void()> FOnExpired;
    TNow FNow;
    TClock::time_point FLastActivity;
    bool FActivity = false;
    bool FTimedOut = false;
    std::unique_ptr<TNyAntiFreeze> FAntiFreeze;
};
