#pragma once
// A component with status reports and work (progress) events. The first
// TNyComponent of the process creates GlobalStack; the last one frees it.
// Components may be made and destroyed on several threads at once; each one
// stays on one thread.
// The socket stack builds on this library, not the other way round: it
// registers how it is created and freed in TNyComponentStack when its
// library is part of the program.

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>

#include "NyBaseComponent.h"
#include "NyFormat.h"

enum TNyStatus : uint8_t {
    stResolving,
    stConnecting,
    stConnected,
    stDisconnecting,
    stDisconnected,
    stStatusText,
};

enum TWorkMode : uint8_t { wkRead, wkWrite };

using TNotifyEvent = std::function<void(TComponent* sender)>;
using TNyStatusEvent = std::function<void(TComponent* sender, TNyStatus status, const std::string& statusText)>;
// Counts are 64-bit so that transfers past 2 GiB do not wrap.
using TWorkBeginEvent = std::function<void(TComponent* sender, TWorkMode mode, int64_t workCountMax)>;
using TWorkEvent = std::function<void(TComponent* sender, TWorkMode mode, int64_t workCount)>;
using TWorkEndEvent = std::function<void(TComponent* sender, TWorkMode mode)>;

// How the first component creates the process's socket stack (may raise)
// and the last one frees it; empty in a program without the stack.
struct TNyComponentStack {
    static inline void (*Create)() = nullptr;
    static inline void (*Free)() = nullptr;
};

// The status texts, indexed by TNyStatus.
extern const std::array<const char*, 6> StatusTexts;

struct TNyWorkState {
    int64_t Count = 0; // bytes counted in the open unit of work
    int64_t CountMax = 0; // expected total given when the outermost unit began
    int32_t Level = 0; // open units of work of this mode, nested
};

class TNyComponent : public TNyBaseComponent {
public:
    // Creates GlobalStack when none exists; an exception from the stack leaves
    // the constructor and no component is made.
    explicit TNyComponent(TComponent* owner);
    ~TNyComponent() override;

    TNyStatusEvent OnStatus;
    TWorkEvent OnWork;
    TWorkBeginEvent OnWorkBegin;
    TWorkEndEvent OnWorkEnd;

    const TNyWorkState& WorkState(TWorkMode mode) const { return FWorkState[mode]; }

    // Number of TNyComponent instances alive in the process.
    static int32_t LiveComponentCount();

    // Opens a unit of work; the outermost fires OnWorkBegin.
    virtual void StartWork(TWorkMode mode, int64_t countMax);
    // Adds `count` inside an open unit and fires OnWork with the running total.
    virtual void AdvanceWork(TWorkMode mode, int64_t count);
    // Closes a unit of work; the outermost fires OnWorkEnd.
    virtual void FinishWork(TWorkMode mode);

protected:
    // Formats StatusTexts[status] with `args` and fires OnStatus; does nothing
    // (not even formatting) when OnStatus is empty.
    void ReportStatus(TNyStatus status, std::initializer_list<TFormatArg> args);

private:
    std::array<TNyWorkState, 2> FWorkState {};
};

// Opens a unit of work for the lifetime of the guard, so the matching
// FinishWork also runs when an exception leaves the operation.
class TNyWorkGuard {
public:
    TNyWorkGuard(TNyComponent& component, TWorkMode mode, int64_t countMax)
        : FComponent(component)
        , FMode(mode)
        , FUncaught(std::uncaught_exceptions())
    {
        FComponent.StartWork(FMode, countMax);
    }
    // An exception of an OnWorkEnd handler passes on, unless another one is
    // already leaving the operation.
    ~TNyWorkGuard() noexcept(false)
    {
        if (std::uncaught_exceptions() > FUncaught) {
            try {
                FComponent.FinishWork(FMode);
            } catch (...) {
            }
        } else {
            FComponent.FinishWork(FMode);
        }
    }
    TNyWorkGuard(const TNyWorkGuard&) = delete;
    TNyWorkGuard& operator=(const TNyWorkGuard&) = delete;

private:
    TNyComponent& FComponent;
    TWorkMode FMode;
    int FUncaught;
};
