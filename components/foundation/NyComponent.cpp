#include "NyComponent.h"

#include <mutex>

#include "NyMessages.h"

const std::array<const char*, 6> StatusTexts = {
    NyMessages::StatusResolving,
    NyMessages::StatusConnecting,
    NyMessages::StatusConnected,
    NyMessages::StatusDisconnecting,
    NyMessages::StatusDisconnected,
    NyMessages::StatusText,
};

namespace {
// Components live on several threads (a session each): the count and the
// stack it keeps alive change together, under one lock.
std::mutex GLiveComponentLock;
int32_t GLiveComponentCount = 0;
}

TNyComponent::TNyComponent(TComponent* owner)
    : TNyBaseComponent(owner)
{
    const std::lock_guard lock(GLiveComponentLock);
    if (TNyComponentStack::Create)
        TNyComponentStack::Create();
    ++GLiveComponentCount;
}

TNyComponent::~TNyComponent()
{
    const std::lock_guard lock(GLiveComponentLock);
    if (--GLiveComponentCount == 0 && TNyComponentStack::Free)
        TNyComponentStack::Free();
}

int32_t TNyComponent::LiveComponentCount()
{
    const std::lock_guard lock(GLiveComponentLock);
    return GLiveComponentCount;
}

void TNyComponent::ReportStatus(TNyStatus status, std::initializer_list<TFormatArg> args)
{
    if (!OnStatus)
        return;
    std::string text = Format(StatusTexts[status], args);
    OnStatus(this, status, text);
}

void TNyComponent::StartWork(TWorkMode mode, int64_t countMax)
{
    TNyWorkState& state = FWorkState[mode];
    if (++state.Level == 1) {
        state.CountMax = countMax;
        state.Count = 0;
        if (OnWorkBegin)
            OnWorkBegin(this, mode, countMax);
    }
}

void TNyComponent::AdvanceWork(TWorkMode mode, int64_t count)
{
    TNyWorkState& state = FWorkState[mode];
    if (state.Level <= 0)
        return;
    state.Count += count;
    if (OnWork)
        OnWork(this, mode, state.Count);
}

void TNyComponent::FinishWork(TWorkMode mode)
{
    TNyWorkState& state = FWorkState[mode];
    struct LevelDrop {
        TNyWorkState& s;
        ~LevelDrop() { --s.Level; }
    } drop { state };
    if (state.Level == 1 && OnWorkEnd)
        OnWorkEnd(this, mode);
}
