/*
 * Checks the work events, the status texts and the shared socket stack of the network component
 * base. The work tests drive StartWork, AdvanceWork and FinishWork, and compare the events fired
 * or the state kept for each mode. The stack tests follow GlobalStack, the loaded library and the
 * live component count from the first component to the last. Those are shared by the whole
 * process, so a test has to free its components before the next one counts from zero.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "NyComponent.h"
#include "NyMessages.h"
#include "NySocketLibrary.h"
#include "NyStack.h"

namespace {
// The using declaration makes ReportStatus public here, so that the tests can call it directly.
class TTestComponent : public TNyComponent {
public:
    explicit TTestComponent(TComponent* owner = nullptr)
        : TNyComponent(owner)
    {
    }
    using TNyComponent::ReportStatus;
};

// Every work event as text, in order.
struct TWorkLog {
    std::vector<std::string> Events;
    // The handlers keep a pointer to this log, so it must stay in place for as long as the
    // component can fire events.
    void Attach(TNyComponent& component)
    {
        component.OnWorkBegin = [this](TComponent*, TWorkMode mode, int64_t max) {
            Events.push_back(Name(mode) + " begin " + std::to_string(max));
        };
        component.OnWork = [this](TComponent*, TWorkMode mode, int64_t count) {
            Events.push_back(Name(mode) + " work " + std::to_string(count));
        };
        component.OnWorkEnd = [this](TComponent*, TWorkMode mode) { Events.push_back(Name(mode) + " end"); };
    }
    static std::string Name(TWorkMode mode) { return mode == wkRead ? "read" : "write"; }
};

struct TWorkStep {
    char Kind; // 's' StartWork, 'a' AdvanceWork, 'f' FinishWork
    TWorkMode Mode;
    // The maximum for 's' and the amount to add for 'a'; 'f' ignores it.
    int64_t Value;
};

struct TWorkCase {
    const char* Name;
    std::vector<TWorkStep> Steps;
    std::vector<std::string> Events;
};
}

TEST(NyComponentTest, WorkEventsNestByMode)
{
    // 6442450944, and twice that after two steps. The cast comes before the shift because the
    // result does not fit an int.
    const int64_t big = int64_t(3) << 31; // past 2 GiB: counts must not wrap
    // Only the outermost unit of a mode fires begin and end. In the first case the level goes 1,
    // 2, 1, 0, so the inner start with 5 and the first finish are silent. In the case of
    // independent modes the read step of 4 comes before any read unit and is dropped, so the read
    // total goes 2, then 3.
    const std::vector<TWorkCase> cases = {
        { "nested units fire one begin and one end",
            { { 's', wkRead, 100 }, { 's', wkRead, 5 }, { 'a', wkRead, 10 }, { 'f', wkRead, 0 }, { 'f', wkRead, 0 } },
            { "read begin 100", "read work 10", "read end" } },
        { "steps outside a unit are not counted", { { 'a', wkRead, 7 }, { 's', wkRead, 0 }, { 'a', wkRead, 1 } },
            { "read begin 0", "read work 1" } },
        { "running totals", { { 's', wkWrite, 0 }, { 'a', wkWrite, 10 }, { 'a', wkWrite, 20 }, { 'a', wkWrite, 5 } },
            { "write begin 0", "write work 10", "write work 30", "write work 35" } },
        { "modes are independent",
            { { 's', wkWrite, 9 }, { 'a', wkRead, 4 }, { 's', wkRead, 3 }, { 'a', wkRead, 2 }, { 'f', wkWrite, 0 },
                { 'a', wkRead, 1 }, { 'f', wkRead, 0 } },
            { "write begin 9", "read begin 3", "read work 2", "write end", "read work 3", "read end" } },
        { "64-bit counts", { { 's', wkRead, big }, { 'a', wkRead, big }, { 'a', wkRead, big } },
            { "read begin " + std::to_string(big), "read work " + std::to_string(big),
                "read work " + std::to_string(2 * big) } },
    };
    for (const TWorkCase& c : cases) {
        // A new component for each case, so that no level or total carries over from a case that
        // leaves its unit open.
        TTestComponent component;
        TWorkLog log;
        log.Attach(component);
        for (const TWorkStep& step : c.Steps) {
            if (step.Kind == 's')
                component.StartWork(step.Mode, step.Value);
            else if (step.Kind == 'a')
                component.AdvanceWork(step.Mode, step.Value);
            else
                component.FinishWork(step.Mode);
        }
        EXPECT_EQ(log.Events, c.Events) << c.Name;
    }
}

TEST(NyComponentTest, WorkStateKeepsTheOuterMaximum)
{
    TTestComponent component;
    // No unit is open yet, so this step must not be counted.
    component.AdvanceWork(wkRead, 5);
    EXPECT_EQ(component.WorkState(wkRead).Count, 0);
    component.StartWork(wkRead, 100);
    // The inner unit raises the level to 2 but leaves the maximum of the outer one, 100, in place.
    component.StartWork(wkRead, 5);
    component.AdvanceWork(wkRead, 10);
    EXPECT_EQ(component.WorkState(wkRead).CountMax, 100);
    EXPECT_EQ(component.WorkState(wkRead).Count, 10);
    EXPECT_EQ(component.WorkState(wkRead).Level, 2);
    component.FinishWork(wkRead);
    component.FinishWork(wkRead);
    EXPECT_EQ(component.WorkState(wkRead).Level, 0);
    EXPECT_EQ(component.WorkState(wkWrite).Level, 0);
}

TEST(NyComponentTest, WorkGuardFinishesWhenAnExceptionLeaves)
{
    TTestComponent component;
    TWorkLog log;
    log.Attach(component);
    try {
        // The guard starts the unit when made and finishes it when destroyed. Unwinding destroys
        // it before the catch block runs, so the end event is already in the log there.
        TNyWorkGuard guard(component, wkWrite, 3);
        throw std::runtime_error("transfer failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(log.Events, (std::vector<std::string> { "write begin 3", "write end" }));
    EXPECT_EQ(component.WorkState(wkWrite).Level, 0);
}

TEST(NyComponentTest, FinishWorkDropsTheLevelWhenOnWorkEndRaises)
{
    TTestComponent component;
    component.OnWorkEnd = [](TComponent*, TWorkMode) { throw std::runtime_error("handler"); };
    component.StartWork(wkRead, 0);
    EXPECT_THROW(component.FinishWork(wkRead), std::runtime_error);
    // If the level stayed at 1, the next StartWork would count as nested and fire no begin event.
    EXPECT_EQ(component.WorkState(wkRead).Level, 0);
}

TEST(NyComponentTest, ReportStatusFormatsTheStatusText)
{
    struct TStatusCase {
        TNyStatus Status;
        const char* Argument;
        const char* Text;
    };
    // The texts for connected and not connected have no placeholder, so the address passed with
    // them does not show.
    const TStatusCase cases[] = {
        { stResolving, "ftp.example", "Resolving hostname ftp.example." },
        { stConnecting, "127.0.0.1", "Connecting to 127.0.0.1." },
        { stConnected, "127.0.0.1", "Connected." },
        { stDisconnecting, "10.0.0.7", "Disconnecting from 10.0.0.7." },
        { stDisconnected, "10.0.0.7", "Not connected." },
        { stStatusText, "free text", "free text" },
    };
    TTestComponent component;
    // Start values that differ from what the first case expects, so it cannot pass unless the
    // handler runs.
    TComponent* sender = nullptr;
    TNyStatus status = stStatusText;
    std::string text;
    component.OnStatus = [&](TComponent* s, TNyStatus st, const std::string& t) {
        sender = s;
        status = st;
        text = t;
    };
    for (const TStatusCase& c : cases) {
        component.ReportStatus(c.Status, { c.Argument });
        EXPECT_EQ(sender, &component);
        EXPECT_EQ(status, c.Status);
        EXPECT_EQ(text, c.Text);
    }
}

TEST(NyComponentTest, ReportStatusWithoutHandlerDoesNothing)
{
    TTestComponent component;
    // A placeholder without its argument would be a caller's fault; without a handler it is not even formatted.
    EXPECT_NO_THROW(component.ReportStatus(stResolving, {}));
}

TEST(NyComponentTest, StatusHandlerExceptionReachesTheCaller)
{
    TTestComponent component;
    component.OnStatus = [](TComponent*, TNyStatus, const std::string&) { throw std::runtime_error("handler"); };
    // The exception of the handler must come through ReportStatus and not be swallowed there.
    EXPECT_THROW(component.ReportStatus(stConnected, { "" }), std::runtime_error);
}

TEST(NyComponentTest, FirstComponentMakesTheStackAndTheLastFreesIt)
{
    // An assertion that stops the test: a component left alive by an earlier one would make the
    // counts below meaningless.
    ASSERT_FALSE(GlobalStack);
    ASSERT_EQ(TNyComponent::LiveComponentCount(), 0);
    // The second round shows that the stack can be made again after it was freed.
    for (int round = 0; round < 2; ++round) {
        auto* first = new TTestComponent;
        ASSERT_TRUE(GlobalStack) << "round " << round;
        EXPECT_TRUE(SocketLibraryLoaded());
        TNyStack* stack = GlobalStack.get();
        auto* second = new TTestComponent;
        EXPECT_EQ(GlobalStack.get(), stack) << "a second component reuses the stack";
        EXPECT_EQ(TNyComponent::LiveComponentCount(), 2);
        // The component that caused the stack to be made goes first; the stack must stay because
        // the second one still lives.
        delete first;
        EXPECT_EQ(GlobalStack.get(), stack);
        delete second;
        EXPECT_FALSE(GlobalStack) << "round " << round;
        EXPECT_FALSE(SocketLibraryLoaded());
        EXPECT_EQ(TNyComponent::LiveComponentCount(), 0);
    }
}

// Sessions on several threads make and free their components at once: each
// one finds the stack there while it lives, and the last one frees it.
TEST(NyComponentTest, ComponentsOfSeveralThreadsAtOnceShareTheStack)
{
    constexpr int Threads = 8;
    constexpr int Rounds = 200;
    // Atomic because all the threads add to it; it is compared once, after they are joined.
    std::atomic<int> withoutStack = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&withoutStack] {
            for (int round = 0; round < Rounds; ++round) {
                TTestComponent component;
                // The thread's own component is alive here, so the stack must exist even while
                // other threads destroy theirs.
                if (!GlobalStack || !SocketLibraryLoaded())
                    ++withoutStack;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(withoutStack, 0);
    EXPECT_EQ(TNyComponent::LiveComponentCount(), 0);
    EXPECT_FALSE(GlobalStack);
}

TEST(NyComponentTest, OwnedComponentsCountUntilTheOwnerDestroysThem)
{
    auto* owner = new TTestComponent;
    new TTestComponent(owner);
    EXPECT_EQ(TNyComponent::LiveComponentCount(), 2);
    // Takes the owned component along, so the count falls from 2 to 0 and the stack goes with the
    // last one.
    delete owner;
    EXPECT_EQ(TNyComponent::LiveComponentCount(), 0);
    EXPECT_FALSE(GlobalStack);
}

namespace {
// Takes the place of the Startup entry and fails at once by returning an error code.
int FailingStartup()
{
    return 10091;
}
}

TEST(NyComponentTest, FailedStackStartLeavesNoComponentAndNoStack)
{
    // The entries are global. The copy puts the real ones back before the last component below is
    // made, which would fail otherwise.
    const TNySocketEntries saved = SocketEntries;
    SocketEntries.Startup = FailingStartup;
    // A plain component: it neither counts as a live network component nor starts the stack.
    TComponent owner(nullptr);
    try {
        // The constructor throws, so the language destroys the base parts already built and
        // releases the memory. The owner must not keep the half-made component in its list.
        new TTestComponent(&owner);
        ADD_FAILURE() << "the component was made";
    } catch (const ENyStackInitializationFailed& e) {
        EXPECT_STREQ(e.what(), "Winsock Initialization Error.");
    }
    SocketEntries = saved;
    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_FALSE(GlobalStack);
    EXPECT_FALSE(SocketLibraryLoaded());
    EXPECT_EQ(TNyComponent::LiveComponentCount(), 0);

    // The next construction tries again.
    TTestComponent component;
    EXPECT_TRUE(GlobalStack);
}

TEST(NyComponentTest, StackVersionDescribesTheLibrary)
{
    TTestComponent component;
    // Stops the test when there is no version info, since the next lines follow the pointer.
    ASSERT_TRUE(GlobalStack->VersionInfo);
    EXPECT_EQ(GlobalStack->VersionInfo->VersionInUse, 0x0101);
    EXPECT_EQ(GlobalStack->VersionInfo->StackName, "Winsock stack");
    EXPECT_TRUE(GlobalStack->VersionInfo->VendorText.empty());
}
