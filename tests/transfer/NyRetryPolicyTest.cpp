/*
 * Checks the two answers of a retry policy: how long to wait before a given retry, and whether
 * that retry may happen at all. Both tests run through tables and build a new policy for each row,
 * so no row depends on another. Retries are counted from 1, and nothing here really waits.
 */
#include <gtest/gtest.h>

#include "NyRetryPolicy.h"

using namespace std::chrono_literals;

// The delay is First times 2 to the power of Retry - 1, held at the cap. Retry 6 gives 1000 * 32 =
// 32000 ms; retry 7 would give 64000 and gets 60000.
TEST(NyRetryPolicyTest, TheDelayDoublesFromTheFirstUpToTheCap)
{
    struct TCase {
        std::chrono::milliseconds First;
        std::chrono::milliseconds Cap;
        int32_t Retry;
        std::chrono::milliseconds Delay;
    };
    // Retry 1000000 must still give the cap, so the doubling may not run on until it overflows.
    const TCase cases[] = {
        { 1000ms, 60000ms, 1, 1000ms },
        { 1000ms, 60000ms, 2, 2000ms },
        { 1000ms, 60000ms, 3, 4000ms },
        { 1000ms, 60000ms, 6, 32000ms },
        { 1000ms, 60000ms, 7, 60000ms },
        { 1000ms, 60000ms, 1000000, 60000ms },
        { 250ms, 1000ms, 2, 500ms },
        { 250ms, 1000ms, 4, 1000ms },
        { 0ms, 60000ms, 5, 0ms },
        // A cap below the first delay never shortens it.
        { 5000ms, 1000ms, 3, 5000ms },
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(
            testing::Message() << row.First.count() << " ms, cap " << row.Cap.count() << " ms, retry " << row.Retry);
        EXPECT_EQ(TNyRetryPolicy(3, row.First, row.Cap).DelayBefore(row.Retry), row.Delay);
    }
}

// A retry is allowed when the kind is Transient and 1 <= Retry <= Retries; 0 is no retry.
TEST(NyRetryPolicyTest, OnlyATransientFailureIsTriedAgainAndOnlyAsOftenAsAllowed)
{
    using K = TNyFailureKind;
    struct TCase {
        int32_t Retries;
        K Kind;
        int32_t Retry;
        bool Allowed;
    };
    const TCase cases[] = {
        { 3, K::Transient, 1, true },
        { 3, K::Transient, 3, true },
        { 3, K::Transient, 4, false },
        { 3, K::Transient, 0, false },
        { 0, K::Transient, 1, false },
        { -1, K::Transient, 1, false },
        { 3, K::Refused, 1, false },
        { 3, K::LoginRefused, 1, false },
        { 3, K::Protocol, 1, false },
        { 3, K::Local, 1, false },
        { 3, K::TLS, 1, false },
        { 3, K::Usage, 1, false },
        { 3, K::Stopped, 1, false },
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(testing::Message() << row.Retries << " retries, kind " << static_cast<int>(row.Kind) << ", retry "
                                        << row.Retry);
        const TNyRetryPolicy policy(row.Retries, 1000ms);
        EXPECT_EQ(policy.Allows(row.Kind, row.Retry), row.Allowed);
        // A negative count is taken as 0.
        EXPECT_EQ(policy.Retries(), std::max(row.Retries, 0));
    }
}
