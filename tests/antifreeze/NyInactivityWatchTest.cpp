#include <gtest/gtest.h>

#include <vector>

#include "NyInactivityWatch.h"

using namespace std::chrono_literals;

namespace {
TNyInactivityWatch::TClock::time_point At(std::chrono::milliseconds offset)
{
    return TNyInactivityWatch::TClock::time_point {} + offset;
}

// One look at the clock, with activity noted just before it or not.
struct TLook {
    std::chrono::milliseconds At;
    bool ActivityBefore;
    bool Expired;
};
}

// Each row: a watch of 1000 ms started at 0 and its looks in order.
TEST(NyInactivityWatchTest, ExpiresOnlyAfterTheTimeoutWithoutActivity)
{
    struct TWatchCase {
        const char* Name;
        std::vector<TLook> Looks;
    };
    const TWatchCase cases[] = {
        { "Silent", { { 999ms, false, false }, { 1000ms, false, true }, { 5000ms, false, true } } },
        // Activity counts from the look that sees it, not from when it was noted.
        { "ActivityStartsItAgain", { { 900ms, true, false }, { 1899ms, false, false }, { 1900ms, false, true } } },
        { "SteadyActivity",
            { { 800ms, true, false }, { 1600ms, true, false }, { 2400ms, true, false }, { 3399ms, false, false },
                { 3400ms, false, true } } },
        // Activity after the expiry: the next look sees it and counts again from there.
        { "ActivityAfterTheExpiry", { { 1000ms, false, true }, { 1200ms, true, false }, { 2200ms, false, true } } },
    };
    for (const TWatchCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TNyInactivityWatch watch(1000ms, At(0ms));
        EXPECT_EQ(watch.Timeout(), 1000ms);
        for (const TLook& look : row.Looks) {
            SCOPED_TRACE(look.At.count());
            if (look.ActivityBefore)
                watch.NoteActivity();
            EXPECT_EQ(watch.Expired(At(look.At)), look.Expired);
        }
    }
}

TEST(NyInactivityWatchTest, RestartCountsFromNowAndForgetsWhatWasNoted)
{
    TNyInactivityWatch watch(1000ms, At(0ms));
    EXPECT_TRUE(watch.Expired(At(1500ms)));
    watch.Restart(At(1500ms));
    EXPECT_FALSE(watch.Expired(At(2499ms)));
    EXPECT_TRUE(watch.Expired(At(2500ms)));
    watch.NoteActivity();
    watch.Restart(At(3000ms));
    EXPECT_TRUE(watch.Expired(At(4000ms)));
}
