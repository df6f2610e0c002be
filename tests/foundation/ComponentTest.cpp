/*
 * Checks how components own, destroy, name and notify each other, and how loading and design state
 * spread from an owner to what it owns. A probe component appends its destruction and the removals
 * it reacts to to a log that the probes of a test share, so the order of the entries is the order
 * of events. The log is declared before the probes because their destructors still write to it.
 * Owned probes are made with a bare new, as deleting the owner deletes them too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Component.h"

namespace {
// Records its own destruction and the removals it hears of.
class TProbe : public TComponent {
public:
    TProbe(TComponent* owner, std::string name, std::vector<std::string>& log)
        : TComponent(owner)
        , FLog(log)
    {
        SetName(std::move(name));
    }
    // Runs before the base destructor, which is why the "destroy" entry comes ahead of the entries
    // of owned probes and of watchers.
    ~TProbe() override { FLog.push_back("destroy " + Name()); }

    // Not owned; it is compared with the component being removed and set to null when they match.
    TComponent* Watched = nullptr;
    int LoadedCalls = 0;

protected:
    // The base class handles the notification first. The removed component must still have its
    // name at this moment, since the log entry reads it.
    void Notification(TComponent* component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        if (operation == TOperation::opRemove && component == Watched) {
            FLog.push_back(Name() + " heard " + component->Name());
            Watched = nullptr;
        }
    }
    void Loaded() override { ++LoadedCalls; }

private:
    // A reference, so the vector has to outlive the probe.
    std::vector<std::string>& FLog;
};
}

TEST(ComponentTest, OwnerDestroysWhatItOwns)
{
    std::vector<std::string> log;
    auto* owner = new TProbe(nullptr, "owner", log);
    auto* first = new TProbe(owner, "first", log);
    // Owned by first, not by owner, so the count of owner below stays at 2.
    new TProbe(first, "grandchild", log);
    new TProbe(owner, "second", log);
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(first->Owner(), owner);
    EXPECT_EQ(owner->Components(0), first);
    delete owner;
    // The owner itself first (its destructor body), then the owned ones, the last added first.
    EXPECT_EQ(
        log, (std::vector<std::string> { "destroy owner", "destroy second", "destroy first", "destroy grandchild" }));
}

TEST(ComponentTest, DestroyingAnOwnedComponentTakesItOffItsOwner)
{
    std::vector<std::string> log;
    TProbe owner(nullptr, "owner", log);
    auto* child = new TProbe(&owner, "child", log);
    new TProbe(&owner, "other", log);
    // The child has to leave the owner's list here, or the owner would delete it a second time at
    // the end of the scope.
    delete child;
    ASSERT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0)->Name(), "other");
}

TEST(ComponentTest, FreeNotificationClearsThePointerOfTheWatcher)
{
    std::vector<std::string> log;
    TProbe watcher(nullptr, "watcher", log);
    auto* target = new TProbe(nullptr, "target", log);
    watcher.Watched = target;
    // The two probes have no common owner, so this request is what makes the watcher hear of the
    // target's end.
    watcher.FreeNotification(target);
    delete target;
    EXPECT_EQ(watcher.Watched, nullptr);
    EXPECT_EQ(log, (std::vector<std::string> { "destroy target", "watcher heard target" }));
}

TEST(ComponentTest, AWatcherDestroyedFirstIsNotNotifiedLater)
{
    std::vector<std::string> log;
    auto* target = new TProbe(nullptr, "target", log);
    auto* watcher = new TProbe(nullptr, "watcher", log);
    watcher->Watched = target;
    watcher->FreeNotification(target);
    delete watcher;
    delete target; // must not reach the destroyed watcher (ASan would report it)
    EXPECT_EQ(log, (std::vector<std::string> { "destroy watcher", "destroy target" }));
}

TEST(ComponentTest, RemovedFreeNotificationIsNotSent)
{
    std::vector<std::string> log;
    TProbe watcher(nullptr, "watcher", log);
    auto* target = new TProbe(nullptr, "target", log);
    watcher.Watched = target;
    watcher.FreeNotification(target);
    watcher.RemoveFreeNotification(target);
    delete target;
    // The old address is still there, which shows that no notification came. It is only compared,
    // not followed.
    EXPECT_EQ(watcher.Watched, target);
}

TEST(ComponentTest, OwnerHearsOfASiblingsRemoval)
{
    std::vector<std::string> log;
    TProbe owner(nullptr, "owner", log);
    auto* watcher = new TProbe(&owner, "watcher", log);
    auto* sibling = new TProbe(&owner, "sibling", log);
    watcher->Watched = sibling;
    // No FreeNotification was asked for: the common owner passes the removal on to the watcher.
    delete sibling;
    EXPECT_EQ(watcher->Watched, nullptr);
}

TEST(ComponentTest, LoadingFlagCoversOwnedComponentsUntilEndLoading)
{
    std::vector<std::string> log;
    TProbe owner(nullptr, "owner", log);
    auto* child = new TProbe(&owner, "child", log);
    EXPECT_FALSE(owner.IsLoading());
    owner.BeginLoading();
    EXPECT_TRUE(owner.IsLoading());
    EXPECT_TRUE(child->IsLoading());
    // A component created while its owner loads is loading too.
    auto* late = new TProbe(&owner, "late", log);
    EXPECT_TRUE(late->IsLoading());
    // Ends the loading state of the owner and what it owns, and calls Loaded once on each, the
    // late one included.
    owner.EndLoading();
    EXPECT_FALSE(owner.IsLoading());
    EXPECT_FALSE(child->IsLoading());
    EXPECT_EQ(owner.LoadedCalls, 1);
    EXPECT_EQ(child->LoadedCalls, 1);
    EXPECT_EQ(late->LoadedCalls, 1);
}

TEST(ComponentTest, DesignFlagIsInheritedFromTheOwner)
{
    std::vector<std::string> log;
    TProbe owner(nullptr, "owner", log);
    EXPECT_FALSE(owner.IsDesigning());
    owner.SetDesigning(true);
    auto* child = new TProbe(&owner, "child", log);
    EXPECT_TRUE(child->IsDesigning());
    // The child took the flag over when it was made; a later change on the owner must reach it as
    // well.
    owner.SetDesigning(false);
    EXPECT_FALSE(child->IsDesigning());
}
