/*
 * A set activity flag makes the next look restart the timeout from its own time.
 */
#include "NyInactivityWatch.h"

void TNyInactivityWatch::Restart(TClock::time_point now)
{
    FActivity = false;
    FLastActivity = now;
}

bool TNyInactivityWatch::Expired(TClock::time_point now)
{
    if (FActivity) {
        Restart(now);
        return false;
    }
    return now - FLastActivity >= FTimeout;
}
