#pragma once
// The time bounds of nyftp, built on the anti-freeze hook so the components
// keep their blocking calls: an anti-freeze slices every network wait
// (connect, send, accept, read) by SliceMs, and after each slice and each send
// this pump looks at the clock. It ends the run, by calling the expiry handler
// (which closes the connections, so the waiting call ends with an error), on
// the first of: no activity noted for the inactivity timeout, the whole run's
// time limit passed, a signal came (from the signal source), another session
// of the run stopped (from the run's stop source). Stop() tells which, from
// then on. Each session's thread has a pump of its own: it slices the waits of
// the thread that made it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "NyAntiFreeze.h"
#include "NyInactivityWatch.h"
#include "NyMessagePump.h"

enum class TNyFtpStop : uint8_t { None, Inactivity, TimeLimit, Signal, OtherSession };

class TNyFtpTimeoutPump : public TNyMessagePump {
public:
    using TClock = std::chrono::steady_clock;
    using TNow = std::function<TClock::time_point()>;
    // The signal received so far, 0 while none.
    using TSignalSource = std::function<int()>;
    // True once another session of the run has stopped.
    using TRunStopSource = std::function<bool()>;

    static constexpr int32_t SliceMs = 100;

    // Registers an anti-freeze (IdleTimeOut SliceMs, run after busy slices
    // too, so that a transfer that never waits still sees a signal or the time
    // limit) and installs itself as the message pump, both for the calling
    // thread; the clocks start now.
    TNyFtpTimeoutPump(std::chrono::milliseconds timeout, std::function<void()> onExpired, TNow now = &TClock::now);
    // Uninstalls itself and unregisters the anti-freeze.
    ~TNyFtpTimeoutPump() override;
    TNyFtpTimeoutPump(const TNyFtpTimeoutPump&) = delete;
    TNyFtpTimeoutPump& operator=(const TNyFtpTimeoutPump&) = delete;

    // The whole run may last `limit` from construction on; zero: no limit.
    void SetTimeLimit(std::chrono::milliseconds limit) { FTimeLimit = limit; }
    // The time limit counts from `start` (the run's, for a session begun later).
    void SetStart(TClock::time_point start) { FStart = start; }
    void SetSignalSource(TSignalSource source) { FSignalSource = std::move(source); }
    void SetRunStopSource(TRunStopSource source) { FRunStopSource = std::move(source); }

    // Bytes moved: the inactivity deadline starts again at the next look at
    // the clock. Cheap enough for every block of a transfer (no clock read).
    void NoteActivity() { FInactivity.NoteActivity(); }
    // Looks at the bounds now, as a slice does (after the last wait of a transfer, say).
    void Check() { CheckDeadline(); }
    TNyFtpStop Stop() const { return FStop; }
    bool TimedOut() const { return FStop == TNyFtpStop::Inactivity; }
    // The signal that stopped the run; 0 unless Stop() is Signal.
    int Signal() const { return FSignal; }
    std::chrono::milliseconds Timeout() const { return FInactivity.Timeout(); }

    void ProcessAllPending() override { CheckDeadline(); }
    bool HasPendingMessage() override { return FStop == TNyFtpStop::None; }
    void HandleOneMessage() override { CheckDeadline(); }

private:
    void CheckDeadline();
    void Expire(TNyFtpStop stop);

    std::chrono::milliseconds FTimeLimit { 0 };
    std::function<void()> FOnExpired;
    TNow FNow;
    TSignalSource FSignalSource;
    TRunStopSource FRunStopSource;
    TClock::time_point FStart;
    TNyInactivityWatch FInactivity;
    TNyFtpStop FStop = TNyFtpStop::None;
    int FSignal = 0;
    std::unique_ptr<TNyAntiFreeze> FAntiFreeze;
};
