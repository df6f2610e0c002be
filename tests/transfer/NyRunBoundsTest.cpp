#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "NyRunBounds.h"

using namespace std::chrono_literals;

namespace {
using TTime = TNyRunBounds::TClock::time_point;

// The bounds on a clock of the test's: each look happens at the time the test sets.
class NyRunBoundsTest : public ::testing::Test {
protected:
    TTime FNow {};
    int FExpiries = 0;

    std::unique_ptr<TNyRunBounds> MakeBounds(std::chrono::milliseconds timeout = 1000ms)
    {
        return std::make_unique<TNyRunBounds>(
            timeout, [this] { ++FExpiries; }, [this] { return FNow; });
    }
    TNyRunStop CheckAt(TNyRunBounds& bounds, std::chrono::milliseconds at)
    {
        FNow = TTime {} + at;
        return bounds.Check();
    }
};
}

TEST_F(NyRunBoundsTest, ExpiresOnceWhenNothingMovedForTheTimeout)
{
    auto bounds = MakeBounds();
    EXPECT_EQ(CheckAt(*bounds, 999ms), TNyRunStop::None);
    EXPECT_EQ(FExpiries, 0);
    EXPECT_EQ(CheckAt(*bounds, 1000ms), TNyRunStop::Inactivity);
    EXPECT_EQ(FExpiries, 1);
    EXPECT_EQ(bounds->Stop(), TNyRunStop::Inactivity);
    EXPECT_EQ(bounds->CancelReason(), 0);
    EXPECT_EQ(bounds->Timeout(), 1000ms);
    // Later looks, and bounds that run out later, change nothing.
    bounds->Cancel(7);
    EXPECT_EQ(CheckAt(*bounds, 5000ms), TNyRunStop::Inactivity);
    EXPECT_EQ(FExpiries, 1);
    EXPECT_EQ(bounds->CancelReason(), 0);
}

TEST_F(NyRunBoundsTest, ActivityStartsTheInactivityAgainAtTheNextLook)
{
    auto bounds = MakeBounds();
    CheckAt(*bounds, 900ms);
    bounds->NoteActivity();
    // The activity counts at the look that finds it, not at the one before.
    CheckAt(*bounds, 1500ms);
    EXPECT_EQ(CheckAt(*bounds, 2499ms), TNyRunStop::None);
    EXPECT_EQ(CheckAt(*bounds, 2500ms), TNyRunStop::Inactivity);
    EXPECT_EQ(FExpiries, 1);
}

// The whole run's limit holds however much moves, from the start it was given (a session that
// begins after the run did has less of it left).
TEST_F(NyRunBoundsTest, TheTimeLimitCountsFromTheRunsStartWhateverMoves)
{
    FNow = TTime {} + 1000ms;
    auto bounds = MakeBounds();
    bounds->SetTimeLimit(2500ms, TTime {});
    for (int at = 1100; at < 2500; at += 100) {
        bounds->NoteActivity();
        ASSERT_EQ(CheckAt(*bounds, std::chrono::milliseconds(at)), TNyRunStop::None) << at;
    }
    bounds->NoteActivity();
    EXPECT_EQ(CheckAt(*bounds, 2500ms), TNyRunStop::TimeLimit);
    EXPECT_EQ(FExpiries, 1);
}

TEST_F(NyRunBoundsTest, NoTimeLimitWhenZero)
{
    auto bounds = MakeBounds(100000ms);
    bounds->SetTimeLimit(0ms, TTime {});
    EXPECT_EQ(CheckAt(*bounds, 99999ms), TNyRunStop::None);
}

// A cancel is seen at the next look, busy or not, with its reason; the first one is kept.
TEST_F(NyRunBoundsTest, ACancelStopsTheRunWithItsReason)
{
    struct TCancelCase {
        const char* Name;
        int32_t Cancelled; // by Cancel(), 0: not
        int32_t FirstSource;
        int32_t SecondSource;
        int32_t Reason;
    };
    const TCancelCase cases[] = {
        { "Cancel", 3, 0, 0, 3 },
        { "Source", 0, 15, 0, 15 },
        { "LaterSource", 0, 0, -1, -1 },
        { "SourcesInTheOrderAdded", 0, 2, -1, 2 },
        { "CancelBeforeTheSources", 5, 2, -1, 5 },
    };
    for (const TCancelCase& row : cases) {
        SCOPED_TRACE(row.Name);
        FExpiries = 0;
        FNow = {};
        auto bounds = MakeBounds();
        int32_t first = 0;
        int32_t second = 0;
        bounds->AddCancelSource([&first] { return first; });
        bounds->AddCancelSource([&second] { return second; });
        bounds->NoteActivity();
        ASSERT_EQ(CheckAt(*bounds, 100ms), TNyRunStop::None);
        if (row.Cancelled != 0)
            bounds->Cancel(row.Cancelled);
        first = row.FirstSource;
        second = row.SecondSource;
        bounds->NoteActivity();
        EXPECT_EQ(CheckAt(*bounds, 200ms), TNyRunStop::Cancelled);
        EXPECT_EQ(bounds->CancelReason(), row.Reason);
        EXPECT_EQ(FExpiries, 1);
    }
}

TEST_F(NyRunBoundsTest, TheFirstCancelIsKept)
{
    auto bounds = MakeBounds();
    bounds->Cancel(4);
    bounds->Cancel(9);
    EXPECT_EQ(CheckAt(*bounds, 10ms), TNyRunStop::Cancelled);
    EXPECT_EQ(bounds->CancelReason(), 4);
}

// Where several bounds have run out by the same look, one is told: the time limit, then a cancel
// (which may be the echo of another session's time limit), then the inactivity.
TEST_F(NyRunBoundsTest, OneBoundIsToldWhenSeveralRanOutAtTheSameLook)
{
    struct TOrderCase {
        const char* Name;
        bool TimeLimit;
        bool Cancel;
        TNyRunStop Stop;
    };
    const TOrderCase cases[] = {
        { "All", true, true, TNyRunStop::TimeLimit },
        { "TimeLimitAndInactivity", true, false, TNyRunStop::TimeLimit },
        { "CancelAndInactivity", false, true, TNyRunStop::Cancelled },
    };
    for (const TOrderCase& row : cases) {
        SCOPED_TRACE(row.Name);
        FExpiries = 0;
        FNow = {};
        auto bounds = MakeBounds();
        if (row.TimeLimit)
            bounds->SetTimeLimit(1000ms, TTime {});
        if (row.Cancel)
            bounds->Cancel(1);
        EXPECT_EQ(CheckAt(*bounds, 1000ms), row.Stop);
        EXPECT_EQ(FExpiries, 1);
    }
}

// A look that comes long after the one before follows time spent elsewhere: the inactivity counts
// from it. Looks that come in time leave the silence counting.
TEST_F(NyRunBoundsTest, ALookAfterALongGapCountsTheInactivityAfresh)
{
    auto bounds = MakeBounds();
    bounds->SetLookGap(300ms);
    CheckAt(*bounds, 300ms);
    CheckAt(*bounds, 600ms);
    CheckAt(*bounds, 900ms);
    EXPECT_EQ(CheckAt(*bounds, 1000ms), TNyRunStop::Inactivity);

    FNow = {};
    FExpiries = 0;
    bounds->Restart(1000ms);
    CheckAt(*bounds, 200ms);
    // 5 s in a dialog, say.
    EXPECT_EQ(CheckAt(*bounds, 5200ms), TNyRunStop::None);
    for (int at = 5400; at <= 6000; at += 200)
        ASSERT_EQ(CheckAt(*bounds, std::chrono::milliseconds(at)), TNyRunStop::None) << at;
    EXPECT_EQ(CheckAt(*bounds, 6199ms), TNyRunStop::None);
    EXPECT_EQ(CheckAt(*bounds, 6200ms), TNyRunStop::Inactivity);
    EXPECT_EQ(FExpiries, 1);
}

TEST_F(NyRunBoundsTest, WithoutALookGapEveryGapIsSilence)
{
    auto bounds = MakeBounds();
    CheckAt(*bounds, 200ms);
    EXPECT_EQ(CheckAt(*bounds, 5200ms), TNyRunStop::Inactivity);
}

// The window's bounds serve one operation after the other.
TEST_F(NyRunBoundsTest, ARestartIsANewRun)
{
    auto bounds = MakeBounds();
    bounds->AddCancelSource([] { return 0; });
    bounds->Cancel(2);
    ASSERT_EQ(CheckAt(*bounds, 100ms), TNyRunStop::Cancelled);
    bounds->Cancel(3);
    bounds->NoteActivity();

    FNow = TTime {} + 10000ms;
    bounds->Restart(2000ms);
    EXPECT_EQ(bounds->Stop(), TNyRunStop::None);
    EXPECT_EQ(bounds->CancelReason(), 0);
    EXPECT_EQ(bounds->Timeout(), 2000ms);
    // The cancel before the restart is forgotten, and the activity noted before it.
    EXPECT_EQ(CheckAt(*bounds, 11999ms), TNyRunStop::None);
    EXPECT_EQ(CheckAt(*bounds, 12000ms), TNyRunStop::Inactivity);
    EXPECT_EQ(FExpiries, 2);
}

TEST_F(NyRunBoundsTest, ALookFromInsideTheExpiryActionFindsTheRunStopped)
{
    TNyRunStop seen = TNyRunStop::None;
    int expiries = 0;
    std::unique_ptr<TNyRunBounds> bounds;
    bounds = std::make_unique<TNyRunBounds>(
        1000ms,
        [&] {
            ++expiries;
            // Closing the connections runs the anti-freeze, which looks again.
            seen = bounds->Check();
        },
        [this] { return FNow; });
    CheckAt(*bounds, 1000ms);
    EXPECT_EQ(expiries, 1);
    EXPECT_EQ(seen, TNyRunStop::Inactivity);
}

// Other threads cancel while the run's thread looks; the run stops once, for one of their reasons.
TEST_F(NyRunBoundsTest, CancelsFromOtherThreadsStopTheRunOnce)
{
    auto bounds = MakeBounds();
    std::atomic<bool> go = false;
    std::vector<std::thread> cancellers;
    for (int32_t reason = 1; reason <= 4; ++reason) {
        cancellers.emplace_back([&bounds, &go, reason] {
            while (!go.load())
                std::this_thread::yield();
            bounds->Cancel(reason);
        });
    }
    go = true;
    // The clock stands, so only a cancel can end this loop.
    while (bounds->Check() == TNyRunStop::None)
        std::this_thread::yield();
    for (std::thread& canceller : cancellers)
        canceller.join();
    EXPECT_EQ(bounds->Stop(), TNyRunStop::Cancelled);
    EXPECT_GE(bounds->CancelReason(), 1);
    EXPECT_LE(bounds->CancelReason(), 4);
    EXPECT_EQ(bounds->Check(), TNyRunStop::Cancelled);
    EXPECT_EQ(FExpiries, 1);
}

// Only an inactivity that ends the try alone goes on to a next try, whose inactivity counts from
// then while the run's time limit still counts from the run's start; any other stop stays.
TEST_F(NyRunBoundsTest, ANextTryGoesOnOnlyAfterAnInactivityThatEndsTheTry)
{
    struct TCase {
        const char* Name;
        TNyInactivityEnds Ends;
        // Makes the bounds stop at 1000 ms.
        std::function<void(TNyRunBounds&)> StopIt;
        TNyRunStop Stop;
        bool GoesOn;
    };
    const TCase cases[] = {
        { "InactivityOfATry", TNyInactivityEnds::Try, [](TNyRunBounds&) {}, TNyRunStop::Inactivity, true },
        { "InactivityOfTheRun", TNyInactivityEnds::Run, [](TNyRunBounds&) {}, TNyRunStop::Inactivity, false },
        { "Cancel", TNyInactivityEnds::Try, [](TNyRunBounds& b) { b.Cancel(3); }, TNyRunStop::Cancelled, false },
        { "TimeLimit", TNyInactivityEnds::Try, [](TNyRunBounds& b) { b.SetTimeLimit(1000ms, TTime {}); },
            TNyRunStop::TimeLimit, false },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FNow = TTime {};
        FExpiries = 0;
        auto bounds = MakeBounds();
        bounds->SetInactivityEnds(c.Ends);
        EXPECT_EQ(bounds->InactivityEnds(), c.Ends);
        c.StopIt(*bounds);
        ASSERT_EQ(CheckAt(*bounds, 1000ms), c.Stop);
        EXPECT_EQ(bounds->NextTry(), c.GoesOn);
        EXPECT_EQ(bounds->Stop(), c.GoesOn ? TNyRunStop::None : c.Stop);
        if (!c.GoesOn)
            continue;
        EXPECT_EQ(CheckAt(*bounds, 1999ms), TNyRunStop::None);
        EXPECT_EQ(CheckAt(*bounds, 2000ms), TNyRunStop::Inactivity);
        EXPECT_EQ(FExpiries, 2);
        // The time limit is the run's: a next try does not give it more.
        bounds->SetTimeLimit(2500ms, TTime {});
        ASSERT_TRUE(bounds->NextTry());
        bounds->NoteActivity();
        EXPECT_EQ(CheckAt(*bounds, 2500ms), TNyRunStop::TimeLimit);
    }
}
