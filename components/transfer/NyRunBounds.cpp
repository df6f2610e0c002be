/*
 * Turns a run's clocks, cancels and silence into one stop that sticks. Cancel() just stores a
 * reason in an atomic; Check(), on the transfer's own thread, later weighs it against the clocks
 * and hands a bound that ran out to Expire(). Restart() clears whatever stop there was for a new
 * run, while NextTry() clears an inactivity stop alone.
 */
#include "NyRunBounds.h"

static_assert(std::atomic<int32_t>::is_always_lock_free);

// FNow must stay declared before FStart, whose initializer calls it.
TNyRunBounds::TNyRunBounds(std::chrono::milliseconds timeout, std::function<void()> onExpired, TNow now)
    : FOnExpired(std::move(onExpired))
    , FNow(std::move(now))
    , FStart(FNow())
    , FLastLook(FStart)
    , FInactivity(timeout, FStart)
{
}

void TNyRunBounds::SetTimeLimit(std::chrono::milliseconds limit, TClock::time_point start)
{
    FTimeLimit = limit;
    FStart = start;
}

void TNyRunBounds::AddCancelSource(TCancelSource source)
{
    FCancelSources.push_back(std::move(source));
}

void TNyRunBounds::Restart(std::chrono::milliseconds timeout)
{
    const TClock::time_point now = FNow();
    FStart = now;
    FLastLook = now;
    FInactivity = TNyInactivityWatch(timeout, now);
    FCancel = 0;
    FStop = TNyRunStop::None;
    FCancelReason = 0;
}

bool TNyRunBounds::NextTry()
{
    if (FStop != TNyRunStop::Inactivity || FInactivityEnds != TNyInactivityEnds::Try)
        return false;
    const TClock::time_point now = FNow();
    FLastLook = now;
    FInactivity.Restart(now);
    FStop = TNyRunStop::None;
    return true;
}

void TNyRunBounds::Cancel(int32_t reason)
{
    int32_t none = 0;
    // Swaps only while the value is still 0, so after Cancel(5) a Cancel(7) changes nothing.
    FCancel.compare_exchange_strong(none, reason);
}

TNyRunStop TNyRunBounds::Check()
{
    if (FStop != TNyRunStop::None)
        return FStop;
    const TClock::time_point now = FNow();
    if (FTimeLimit.count() > 0 && now - FStart >= FTimeLimit) {
        Expire(TNyRunStop::TimeLimit);
        return FStop;
    }
    if (const int32_t reason = CancelledFor(); reason != 0) {
        FCancelReason = reason;
        Expire(TNyRunStop::Cancelled);
        return FStop;
    }
    // With a gap of 2 s, a look 30 s after the last one restarts the inactivity instead of judging
    // it. The time limit, checked above, still counts those 30 s.
    const bool away = FLookGap.count() > 0 && now - FLastLook > FLookGap;
    FLastLook = now;
    if (away)
        FInactivity.Restart(now);
    if (FInactivity.Expired(now))
        Expire(TNyRunStop::Inactivity);
    return FStop;
}

int32_t TNyRunBounds::CancelledFor() const
{
    if (const int32_t reason = FCancel.load(); reason != 0)
        return reason;
    for (const TCancelSource& source : FCancelSources) {
        if (const int32_t reason = source(); reason != 0)
            return reason;
    }
    return 0;
}

void TNyRunBounds::Expire(TNyRunStop stop)
{
    // Set first: the action closes connections, and a look from inside it must find the run stopped.
    FStop = stop;
    if (FOnExpired)
        FOnExpired();
}
