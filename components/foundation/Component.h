#pragma once
// The component base every component of the set builds on: an owner that
// destroys the components it owns, a name, the loading and design state
// flags, and free notification, so that a component holding a plain pointer
// to another one hears when that one is destroyed.

#include <memory>
#include <string>
#include <vector>

enum class TOperation { opInsert, opRemove };

class TComponent {
public:
    // The new component is owned by `owner` (may be null) and destroyed with it.
    explicit TComponent(TComponent* owner);
    virtual ~TComponent();

    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    void SetName(std::string name) { FName = std::move(name); }

    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents.at(index).get(); }

    // Loading: set while a stored form assigns the properties of this component.
    bool IsLoading() const { return FLoading; }
    // Design: set while a form designer edits the component; never at run time.
    bool IsDesigning() const { return FDesigning; }
    void SetDesigning(bool designing);
    // Marks this component and everything it owns as being loaded; EndLoading
    // clears the mark and calls Loaded on each of them.
    void BeginLoading();
    void EndLoading();

    // Asks `other` to call our Notification(other, opRemove) when it is destroyed.
    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);

protected:
    virtual void Notification(TComponent* component, TOperation operation);
    virtual void Loaded() { }

private:
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void DropNotifier(TComponent* other);

    TComponent* FOwner;
    std::string FName;
    std::vector<std::unique_ptr<TComponent>> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    bool FLoading = false;
    bool FDesigning = false;
    bool FDestroying = false;
};
