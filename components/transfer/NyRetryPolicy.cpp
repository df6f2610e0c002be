/*
 * Decides whether a failed try may be repeated and how long to wait first, and words the message
 * that tells of it.
 */
#include "NyRetryPolicy.h"

#include <algorithm>

#include "NyFormat.h"

namespace {
const char* const RetryTextFormat = "%s: retrying in %s s (%d of %d)";
}

// A cap below the first delay is raised to it, so the first wait is not cut short. FFirstDelay
// must stay declared before FCap, whose initializer reads it.
TNyRetryPolicy::TNyRetryPolicy(int32_t retries, std::chrono::milliseconds firstDelay, std::chrono::milliseconds cap)
    : FRetries(std::max<int32_t>(retries, 0))
    , FFirstDelay(std::max(firstDelay, std::chrono::milliseconds(0)))
    , FCap(std::max(cap, FFirstDelay))
{
}

bool TNyRetryPolicy::Allows(TNyFailureKind kind, int32_t retry) const
{
    return Retried(kind) && retry >= 1 && retry <= FRetries;
}

std::chrono::milliseconds TNyRetryPolicy::DelayBefore(int32_t retry) const
{
    // With a first delay of 1 s and a cap of 5 s, retry 3 waits 4 s; retry 4 doubles to 8 s, which
    // the min below brings back to 5 s.
    std::chrono::milliseconds delay = FFirstDelay;
    // Doubled one step at a time, so that no large retry number overflows on the way to the cap.
    for (int32_t n = 1; n < retry && delay < FCap; ++n)
        delay *= 2;
    return std::min(delay, FCap);
}

std::string TNyRetryPolicy::RetryText(
    const std::string& reason, int32_t retry, int32_t retries, std::chrono::milliseconds delay)
{
    std::string seconds = std::to_string(delay.count() / 1000);
    if (const int64_t millis = delay.count() % 1000; millis != 0) {
        // Adding 1000 keeps the leading zeros: 50 ms gives "1050", then "050", then "05", so 1050
        // ms reads "1.05".
        std::string fraction = std::to_string(1000 + millis).substr(1);
        fraction.erase(fraction.find_last_not_of('0') + 1);
        seconds += "." + fraction;
    }
    return Format(RetryTextFormat, { reason, seconds, retry, retries });
}
