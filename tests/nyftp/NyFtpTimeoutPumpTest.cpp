/*
 * Drives the timeout pump without sockets or real waiting. The pump reads its time from FNow and
 * reports expiry by raising FExpiries, and SliceAt moves FNow before calling the anti-freeze hook,
 * as a blocked socket wait would. The pump must be alive during those calls, since it registers
 * itself globally when built and unregisters when destroyed.
 */
#include <gtest/gtest.h>

#include "NyAntiFreezeBase.h"
#include "NyFtpTimeoutPump.h"

using namespace std::chrono_literals;

namespace {
class NyFtpTimeoutPumpTest : public ::testing::Test {
protected:
    TNyFtpTimeoutPump::TClock::time_point FNow {};
    int FExpiries = 0;

    std::unique_ptr<TNyFtpTimeoutPump> MakePump()
    {
        return std::make_unique<TNyFtpTimeoutPump>(
            1000ms, [this] { ++FExpiries; }, [this] { return FNow; });
    }
    // What the socket layer does after one wait.
    void SliceAt(std::chrono::milliseconds at, bool foundData = false)
    {
        FNow = TNyFtpTimeoutPump::TClock::time_point {} + at;
        TNyAntiFreezeBase::ProcessWhileBlocked(!foundData, false);
    }
};
}

TEST_F(NyFtpTimeoutPumpTest, RegistersAnAntiFreezeThatSlicesWaitsAndRunsOnlyWhenIdle)
{
    auto pump = MakePump();
    ASSERT_NE(GlobalAntiFreeze, nullptr);
    EXPECT_EQ(GlobalAntiFreeze->IdleTimeOut, TNyFtpTimeoutPump::SliceMs);
    EXPECT_TRUE(GlobalAntiFreeze->OnlyWhenIdle);
    EXPECT_EQ(TNyMessagePump::Current(), pump.get());
    pump.reset();
    EXPECT_EQ(GlobalAntiFreeze, nullptr);
    EXPECT_EQ(TNyMessagePump::Current(), nullptr);
}

TEST_F(NyFtpTimeoutPumpTest, ExpiresOnceWhenNothingMovedForTheTimeout)
{
    auto pump = MakePump();
    SliceAt(999ms);
    EXPECT_EQ(FExpiries, 0);
    SliceAt(1000ms);
    EXPECT_EQ(FExpiries, 1);
    EXPECT_TRUE(pump->TimedOut());
    // Expiry is reported once, even though 5000 ms is far past the limit.
    SliceAt(5000ms);
    EXPECT_EQ(FExpiries, 1);
}

TEST_F(NyFtpTimeoutPumpTest, ActivityStartsTheDeadlineAgain)
{
    auto pump = MakePump();
    SliceAt(900ms);
    pump->NoteActivity();
    SliceAt(1500ms);
    SliceAt(2499ms);
    EXPECT_EQ(FExpiries, 0);
    // The new deadline counts from the first slice after NoteActivity, at 1500, not from the 900
    // when it was called: 1500 + 1000 = 2500.
    SliceAt(2500ms);
    EXPECT_EQ(FExpiries, 1);
}

TEST_F(NyFtpTimeoutPumpTest, SlicesThatFoundDataDoNotRunThePump)
{
    auto pump = MakePump();
    // 3000 ms is three times the timeout, but a slice that found data is not idle.
    SliceAt(3000ms, true);
    EXPECT_EQ(FExpiries, 0);
    EXPECT_FALSE(pump->TimedOut());
}
