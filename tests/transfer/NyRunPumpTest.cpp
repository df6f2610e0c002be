#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "NyAntiFreezeBase.h"
#include "NyRunPump.h"

using namespace std::chrono_literals;

// The bounds themselves are tested in NyRunBoundsTest; here, that the socket layer's slices
// reach them.
namespace {
class NyRunPumpTest : public ::testing::Test {
protected:
    TNyRunBounds::TClock::time_point FNow {};
    int FExpiries = 0;

    int FSignal = 0;

    std::unique_ptr<TNyRunPump> MakePump()
    {
        auto pump = std::make_unique<TNyRunPump>(
            1000ms, [this] { ++FExpiries; }, [this] { return FNow; });
        pump->Bounds().AddCancelSource([this] { return FSignal; });
        return pump;
    }
    // What the socket layer does after one wait.
    void SliceAt(std::chrono::milliseconds at, bool foundData = false)
    {
        FNow = TNyRunBounds::TClock::time_point {} + at;
        TNyAntiFreezeBase::ProcessWhileBlocked(!foundData, false);
    }
};
}

// Also after busy slices: a transfer that never has to wait must still see
// a signal and the time limit.
TEST_F(NyRunPumpTest, RegistersAnAntiFreezeThatSlicesWaitsAndRunsAfterEverySlice)
{
    auto pump = MakePump();
    ASSERT_NE(GlobalAntiFreeze, nullptr);
    EXPECT_EQ(GlobalAntiFreeze->IdleTimeOut, TNyRunPump::SliceMs);
    EXPECT_FALSE(GlobalAntiFreeze->OnlyWhenIdle);
    EXPECT_EQ(TNyMessagePump::Current(), pump.get());
    pump.reset();
    EXPECT_EQ(GlobalAntiFreeze, nullptr);
    EXPECT_EQ(TNyMessagePump::Current(), nullptr);
}

// The runner's sessions run on threads of their own, with a pump each: a slice looks only at the
// bounds of the thread it sliced, though the other thread's ran out as well.
TEST(NyRunPumpThreadsTest, ASliceLooksOnlyAtTheBoundsOfItsOwnThread)
{
    struct TThreadRun {
        TNyRunBounds::TClock::time_point Now {};
        bool OwnPumpInstalled = false;
        int ExpiriesBeforeOwnSlice = -1;
        int Expiries = 0;
    };
    TThreadRun first;
    TThreadRun second;
    std::latch bothInstalled(2);
    std::latch firstSliced(2);
    auto run = [&](TThreadRun& own, bool slicesFirst) {
        TNyRunPump pump(
            1000ms, [&own] { ++own.Expiries; }, [&own] { return own.Now; });
        bothInstalled.arrive_and_wait();
        own.OwnPumpInstalled = TNyMessagePump::Current() == &pump && GlobalAntiFreeze != nullptr;
        own.Now += 1000ms;
        if (!slicesFirst)
            firstSliced.arrive_and_wait();
        own.ExpiriesBeforeOwnSlice = own.Expiries;
        TNyAntiFreezeBase::ProcessWhileBlocked(true, false);
        if (slicesFirst)
            firstSliced.arrive_and_wait();
    };
    std::thread firstThread(run, std::ref(first), true);
    std::thread secondThread(run, std::ref(second), false);
    firstThread.join();
    secondThread.join();
    for (const TThreadRun* own : { &first, &second }) {
        EXPECT_TRUE(own->OwnPumpInstalled);
        EXPECT_EQ(own->ExpiriesBeforeOwnSlice, 0);
        EXPECT_EQ(own->Expiries, 1);
    }
    EXPECT_EQ(TNyMessagePump::Current(), nullptr);
}

TEST_F(NyRunPumpTest, AnIdleSliceExpiresTheBoundsOnceWhenNothingMovedForTheTimeout)
{
    auto pump = MakePump();
    SliceAt(999ms);
    EXPECT_EQ(FExpiries, 0);
    SliceAt(1000ms);
    EXPECT_EQ(FExpiries, 1);
    EXPECT_EQ(pump->Bounds().Stop(), TNyRunStop::Inactivity);
    EXPECT_FALSE(pump->HasPendingMessage());
    SliceAt(5000ms);
    EXPECT_EQ(FExpiries, 1);
}

TEST_F(NyRunPumpTest, ActivityNotedThroughThePumpStartsTheDeadlineAgain)
{
    auto pump = MakePump();
    SliceAt(900ms);
    pump->NoteActivity();
    SliceAt(1500ms);
    SliceAt(2499ms);
    EXPECT_EQ(FExpiries, 0);
    pump->Check();
    EXPECT_EQ(FExpiries, 0);
    FNow = TNyRunBounds::TClock::time_point {} + 2500ms;
    pump->Check();
    EXPECT_EQ(FExpiries, 1);
}

// A busy slice counts as activity only when bytes were noted.
TEST_F(NyRunPumpTest, BusySlicesRunThePumpAndExpireOnlyWithoutActivity)
{
    auto pump = MakePump();
    for (int at = 100; at <= 3000; at += 100) {
        pump->NoteActivity();
        SliceAt(std::chrono::milliseconds(at), true);
    }
    EXPECT_EQ(FExpiries, 0);
    SliceAt(3999ms, true);
    EXPECT_EQ(FExpiries, 0);
    SliceAt(4000ms, true);
    EXPECT_EQ(FExpiries, 1);
    EXPECT_EQ(pump->Bounds().Stop(), TNyRunStop::Inactivity);
}

// The whole run's limit holds however much moves; the signal is seen at the
// next slice, busy or idle. Each stops the run once, with its own reason.
TEST_F(NyRunPumpTest, TheTimeLimitAndASignalStopTheRunWhateverMoves)
{
    struct TStopCase {
        const char* Name;
        std::chrono::milliseconds Limit;
        int Signal;
        std::chrono::milliseconds SignalAt;
        TNyRunStop Stop;
        std::chrono::milliseconds StoppedAt;
    };
    const TStopCase cases[] = {
        { "TimeLimit", 2500ms, 0, 0ms, TNyRunStop::TimeLimit, 2500ms },
        { "Signal", 0ms, 15, 1200ms, TNyRunStop::Cancelled, 1200ms },
        { "SignalBeforeTheTimeLimit", 2500ms, 2, 700ms, TNyRunStop::Cancelled, 700ms },
    };
    for (const TStopCase& row : cases) {
        SCOPED_TRACE(row.Name);
        FExpiries = 0;
        FSignal = 0;
        FNow = {};
        auto pump = MakePump();
        pump->Bounds().SetTimeLimit(row.Limit, FNow);
        std::chrono::milliseconds stoppedAt { -1 };
        for (int at = 100; at <= 5000; at += 100) {
            const std::chrono::milliseconds now(at);
            if (row.Signal != 0 && now >= row.SignalAt)
                FSignal = row.Signal;
            pump->NoteActivity();
            SliceAt(now, at % 200 == 0);
            if (FExpiries == 1 && stoppedAt.count() < 0)
                stoppedAt = now;
        }
        EXPECT_EQ(FExpiries, 1);
        EXPECT_EQ(pump->Bounds().Stop(), row.Stop);
        EXPECT_EQ(stoppedAt, row.StoppedAt);
        EXPECT_EQ(pump->Bounds().CancelReason(), row.Stop == TNyRunStop::Cancelled ? row.Signal : 0);
    }
}
