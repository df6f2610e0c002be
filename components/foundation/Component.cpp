#include "Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner)
    : FOwner(owner)
{
    if (FOwner)
        FOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    FDestroying = true;
    // Tell every component that asked for it; each may clear its pointer to us.
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        other->DropNotifier(this);
        other->Notification(this, TOperation::opRemove);
    }
    while (!FComponents.empty()) {
        std::unique_ptr<TComponent> child = std::move(FComponents.back());
        FComponents.pop_back();
        child->FOwner = nullptr;
        child.reset();
    }
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void TComponent::SetDesigning(bool designing)
{
    FDesigning = designing;
    for (auto& child : FComponents)
        child->SetDesigning(designing);
}

void TComponent::BeginLoading()
{
    FLoading = true;
    for (auto& child : FComponents)
        child->BeginLoading();
}

void TComponent::EndLoading()
{
    FLoading = false;
    for (auto& child : FComponents)
        child->EndLoading();
    Loaded();
}

void TComponent::FreeNotification(TComponent* other)
{
    if (!other || other == this)
        return;
    if (std::find(other->FFreeNotifies.begin(), other->FFreeNotifies.end(), this) == other->FFreeNotifies.end())
        other->FFreeNotifies.push_back(this);
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), other) == FFreeNotifies.end())
        FFreeNotifies.push_back(other);
}

void TComponent::RemoveFreeNotification(TComponent* other)
{
    if (!other)
        return;
    other->DropNotifier(this);
    DropNotifier(other);
}

void TComponent::DropNotifier(TComponent* other)
{
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), other), FFreeNotifies.end());
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    for (auto& child : FComponents)
        if (child.get() != component)
            child->Notification(component, operation);
}

void TComponent::InsertComponent(TComponent* component)
{
    FComponents.emplace_back(component);
    component->FLoading = FLoading;
    component->FDesigning = FDesigning;
}

void TComponent::RemoveComponent(TComponent* component)
{
    auto it = std::find_if(
        FComponents.begin(), FComponents.end(), [component](const auto& owned) { return owned.get() == component; });
    if (it != FComponents.end()) {
        it->release();
        FComponents.erase(it);
    }
    if (!FDestroying)
        Notification(component, TOperation::opRemove);
}
