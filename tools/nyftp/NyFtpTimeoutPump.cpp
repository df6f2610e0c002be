/*
 * Checks a session's bounds whenever the message pump is called, and runs the expiry handler at
 * the first one reached. That stop is final: later checks return at once.
 */
#include "NyFtpTimeoutPump.h"

TNyFtpTimeoutPump::TNyFtpTimeoutPump(std::chrono::milliseconds timeout, std::function<void()> onExpired, TNow now)
    : FOnExpired(std::move(onExpired))
    , FNow(std::move(now))
    , FStart(FNow())
    , FInactivity(timeout, FStart)
    , FAntiFreeze(std::make_unique<TNyAntiFreeze>(nullptr))
{
    FAntiFreeze->IdleTimeOut = SliceMs;
    FAntiFreeze->OnlyWhenIdle = false;
    FAntiFreeze->ApplicationHasPriority = true;
    TNyMessagePump::Install(this);
}

TNyFtpTimeoutPump::~TNyFtpTimeoutPump()
{
    // Another pump may have been installed since; that one must stay.
    if (TNyMessagePump::Current() == this)
        TNyMessagePump::Install(nullptr);
}

void TNyFtpTimeoutPump::CheckDeadline()
{
    // The order below decides which reason is reported when several hold at once: a signal comes
    // first, inactivity last.
    if (FStop != TNyFtpStop::None)
        return;
    if (FSignalSource) {
        if (const int signal = FSignalSource(); signal != 0) {
            FSignal = signal;
            Expire(TNyFtpStop::Signal);
            return;
        }
    }
    const TClock::time_point now = FNow();
    if (FTimeLimit.count() > 0 && now - FStart >= FTimeLimit) {
        Expire(TNyFtpStop::TimeLimit);
        return;
    }
    if (FRunStopSource && FRunStopSource()) {
        Expire(TNyFtpStop::OtherSession);
        return;
    }
    if (FInactivity.Expired(now))
        Expire(TNyFtpStop::Inactivity);
}

void TNyFtpTimeoutPump::Expire(TNyFtpStop stop)
{
    // Set before the handler runs, so a check made while it closes connections cannot call it
    // again.
    FStop = stop;
    if (FOnExpired)
        FOnExpired();
}
