#include "NyFtpTimeoutPump.h"

TNyFtpTimeoutPump::TNyFtpTimeoutPump(std::chrono::milliseconds timeout, std::function<void()> onExpired, TNow now)
    : FTimeout(timeout)
    , FOnExpired(std::move(onExpired))
    , FNow(std::move(now))
    , FLastActivity(FNow())
    , FAntiFreeze(std::make_unique<TNyAntiFreeze>(nullptr))
{
    FAntiFreeze->IdleTimeOut = SliceMs;
    FAntiFreeze->OnlyWhenIdle = true;
    FAntiFreeze->ApplicationHasPriority = true;
    TNyMessagePump::Install(this);
}

TNyFtpTimeoutPump::~TNyFtpTimeoutPump()
{
    if (TNyMessagePump::Current() == this)
        TNyMessagePump::Install(nullptr);
}

void TNyFtpTimeoutPump::CheckDeadline()
{
    if (FTimedOut)
        return;
    const TClock::time_point now = FNow();
    if (FActivity) {
        FActivity = false;
        FLastActivity = now;
        return;
    }
    if (now - FLastActivity < FTimeout)
        return;
    FTimedOut = true;
    if (FOnExpired)
        FOnExpired();
}
