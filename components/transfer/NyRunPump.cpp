/*
 * Ties a run's bounds to the calling thread by setting up its anti-freeze and message pump, and
 * removes the pump at the end.
 */
#include "NyRunPump.h"

TNyRunPump::TNyRunPump(std::chrono::milliseconds timeout, std::function<void()> onExpired, TNyRunBounds::TNow now)
    : FBounds(timeout, std::move(onExpired), std::move(now))
    , FAntiFreeze(std::make_unique<TNyAntiFreeze>(nullptr))
{
    FAntiFreeze->IdleTimeOut = SliceMs;
    FAntiFreeze->OnlyWhenIdle = false;
    FAntiFreeze->ApplicationHasPriority = true;
    TNyMessagePump::Install(this);
}

TNyRunPump::~TNyRunPump()
{
    // A pump installed later in place of this one is left alone.
    if (TNyMessagePump::Current() == this)
        TNyMessagePump::Install(nullptr);
}
