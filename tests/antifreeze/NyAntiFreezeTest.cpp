/*
 * Checks when the anti-freeze lets the application handle its events during a blocked wait, and
 * which instance is registered for a thread. A fake pump installs itself as the current pump and
 * logs each request as a word; a test then calls the static ProcessWhileBlocked hook and compares
 * the log. The registered anti-freeze and the current pump outlive a single call, so each test
 * destroys what it made and leaves both null for the next, which some tests assert before they
 * start.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "NyAntiFreeze.h"
#include "NyMessagePump.h"
#include "NyStack.h"

namespace {
// Records what the anti-freeze asks of the application's event loop.
class TFakePump : public TNyMessagePump {
public:
    // The destructor installs null instead of the pump that was there before, so a second pump
    // nested on the same thread would leave that thread with none.
    TFakePump() { Install(this); }
    ~TFakePump() override { Install(nullptr); }

    void ProcessAllPending() override { Calls.push_back("all"); }
    bool HasPendingMessage() override
    {
        Calls.push_back("peek");
        return Pending > 0;
    }
    void HandleOneMessage() override
    {
        Calls.push_back("one");
        // Nothing stops this from going below zero: the count is right only if the caller peeks
        // first, and the log shows whether it did.
        --Pending;
    }

    int Pending = 0;
    std::vector<std::string> Calls;
};
}

TEST(NyAntiFreezeTest, DefaultsAndRegistration)
{
    // A leftover instance would spoil the checks below, so this ends the test at once.
    ASSERT_EQ(GlobalAntiFreeze, nullptr);
    {
        TNyAntiFreeze antiFreeze(nullptr);
        EXPECT_EQ(GlobalAntiFreeze, &antiFreeze);
        EXPECT_TRUE(antiFreeze.Active);
        EXPECT_TRUE(antiFreeze.ApplicationHasPriority);
        EXPECT_EQ(antiFreeze.IdleTimeOut, 250);
        EXPECT_TRUE(antiFreeze.OnlyWhenIdle);
    }
    EXPECT_EQ(GlobalAntiFreeze, nullptr);
}

TEST(NyAntiFreezeTest, TheLaterInstanceIsRegisteredAndDestroyingEitherLeavesNone)
{
    // Both orders matter. Destroying the first clears the registration although the second still
    // lives, and destroying the second does not bring the first back.
    for (bool destroyFirst : { true, false }) {
        auto* first = new TNyAntiFreeze(nullptr);
        auto* second = new TNyAntiFreeze(nullptr);
        EXPECT_EQ(GlobalAntiFreeze, second);
        delete (destroyFirst ? first : second);
        EXPECT_EQ(GlobalAntiFreeze, nullptr);
        delete (destroyFirst ? second : first);
        EXPECT_EQ(GlobalAntiFreeze, nullptr);
    }
}

TEST(NyAntiFreezeTest, InDesignModeASecondInstanceIsRefused)
{
    TComponent form(nullptr);
    form.SetDesigning(true);
    auto* designed = new TNyAntiFreeze(&form);
    EXPECT_EQ(GlobalAntiFreeze, nullptr) << "a designed instance does not register";
    // An instance that is not designed is accepted beside the designed one; only the second
    // instance on the form must throw.
    TNyAntiFreeze running(nullptr);
    try {
        new TNyAntiFreeze(&form);
        ADD_FAILURE() << "a second instance was made";
    } catch (const ENyMoreThanOneTNyAntiFreeze& e) {
        EXPECT_EQ(e.Message(), "Only one TNyAntiFreeze can exist per application.");
    }
    // The constructor that threw must leave nothing in its owner's list, so the form still holds
    // just the first instance.
    EXPECT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(form.Components(0), designed);
}

TEST(NyAntiFreezeTest, ProcessWhileBlockedRules)
{
    struct TRuleCase {
        bool Active;
        bool OnlyWhenIdle;
        bool Idle;
        bool Force;
        bool Processes;
    };
    // The rows follow Active && (!OnlyWhenIdle || Idle || Force). Force stands in for Idle, as in
    // the third row, but not for Active: the last row forces an inactive instance and nothing is
    // processed.
    const TRuleCase cases[] = {
        { true, true, true, false, true },
        { true, true, false, false, false },
        { true, true, false, true, true },
        { true, false, false, false, true },
        { true, false, true, false, true },
        { false, true, true, false, false },
        { false, false, false, true, false },
    };
    TFakePump pump;
    TNyAntiFreeze antiFreeze(nullptr);
    for (const TRuleCase& c : cases) {
        antiFreeze.Active = c.Active;
        antiFreeze.OnlyWhenIdle = c.OnlyWhenIdle;
        // One pump serves all rows, so calls left from the row before would fail this one.
        pump.Calls.clear();
        TNyAntiFreezeBase::ProcessWhileBlocked(c.Idle, c.Force);
        EXPECT_EQ(pump.Calls, c.Processes ? std::vector<std::string> { "all" } : std::vector<std::string> {})
            << "active " << c.Active << " only when idle " << c.OnlyWhenIdle << " idle " << c.Idle << " force "
            << c.Force;
    }
}

TEST(NyAntiFreezeTest, WithoutAnAntiFreezeTheHookDoesNothing)
{
    // The pump is installed so that an empty log can only come from the missing anti-freeze.
    TFakePump pump;
    TNyAntiFreezeBase::ProcessWhileBlocked(true, true);
    EXPECT_TRUE(pump.Calls.empty());
}

TEST(NyAntiFreezeTest, ASecondThreadProcessesNothing)
{
    TFakePump pump;
    TNyAntiFreeze antiFreeze(nullptr);
    antiFreeze.OnlyWhenIdle = false;
    // Joining before the log is read keeps the two threads from touching it at once. The call on
    // the owning thread below then shows that the settings do allow processing.
    std::thread([] { TNyAntiFreezeBase::ProcessWhileBlocked(true, true); }).join();
    EXPECT_TRUE(pump.Calls.empty());
    TNyAntiFreezeBase::ProcessWhileBlocked(true, false);
    EXPECT_EQ(pump.Calls, std::vector<std::string> { "all" });
}

// A thread's waits are its own: the anti-freeze and the pump a thread made
// slice that thread's waits, and another thread sees neither.
TEST(NyAntiFreezeTest, AnAntiFreezeAndAPumpBelongToTheThreadThatMadeThem)
{
    TFakePump pump;
    TNyAntiFreeze antiFreeze(nullptr);
    antiFreeze.OnlyWhenIdle = false;
    bool sawNone = false;
    std::vector<std::string> ownCalls;
    std::thread([&sawNone, &ownCalls] {
        // This has to be read before the thread makes its own pump and anti-freeze, which would
        // set both.
        sawNone = GlobalAntiFreeze == nullptr && TNyMessagePump::Current() == nullptr;
        TFakePump own;
        TNyAntiFreeze ownAntiFreeze(nullptr);
        TNyAntiFreezeBase::ProcessWhileBlocked(true, false);
        // The thread's pump dies with the lambda, so its log is copied out and checked after the
        // join.
        ownCalls = own.Calls;
    }).join();
    EXPECT_TRUE(sawNone);
    EXPECT_EQ(ownCalls, std::vector<std::string> { "all" });
    EXPECT_TRUE(pump.Calls.empty());
    EXPECT_EQ(GlobalAntiFreeze, &antiFreeze) << "the thread's end unregistered only its own";
    EXPECT_EQ(TNyMessagePump::Current(), &pump);
}

TEST(NyAntiFreezeTest, WithoutApplicationPriorityAtMostOneMessageIsHandled)
{
    TFakePump pump;
    TNyAntiFreeze antiFreeze(nullptr);
    antiFreeze.ApplicationHasPriority = false;
    TNyAntiFreezeBase::ProcessWhileBlocked(true, false);
    EXPECT_EQ(pump.Calls, std::vector<std::string> { "peek" }) << "nothing pending: nothing handled";
    pump.Calls.clear();
    // With three pending, one peek and one handled message leave two: the rest wait for later
    // calls.
    pump.Pending = 3;
    antiFreeze.ProcessMessagesNow();
    EXPECT_EQ(pump.Calls, (std::vector<std::string> { "peek", "one" }));
    EXPECT_EQ(pump.Pending, 2);
}

TEST(NyAntiFreezeTest, WithoutAPumpNothingHappens)
{
    TNyAntiFreeze antiFreeze(nullptr);
    ASSERT_EQ(TNyMessagePump::Current(), nullptr);
    EXPECT_NO_THROW(TNyAntiFreezeBase::ProcessWhileBlocked(true, true));
}

TEST(NyAntiFreezeTest, AnAntiFreezeAloneMakesNoStack)
{
    TNyAntiFreeze antiFreeze(nullptr);
    EXPECT_FALSE(GlobalStack);
}
