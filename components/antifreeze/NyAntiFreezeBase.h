#pragma once
// Keeps the window alive while a blocking network call waits: the socket
// layer calls ProcessWhileBlocked after each wait and each send, and the one
// registered anti-freeze lets the application handle its pending events.

#include <cstdint>

#include "NyBaseComponent.h"
#include "NyException.h"

NY_DECLARE_EXCEPTION(ENyMoreThanOneTNyAntiFreeze, ENyException);

class TNyAntiFreezeBase : public TNyBaseComponent {
public:
    // Registers itself as GlobalAntiFreeze (replacing an earlier one) unless designing.
    explicit TNyAntiFreezeBase(TComponent* owner);
    // Unregisters whichever instance is registered.
    ~TNyAntiFreezeBase() override;

    bool Active = true;
    bool ApplicationHasPriority = true;
    // Longest single wait while registered and active, in ms.
    int32_t IdleTimeOut = 250;
    bool OnlyWhenIdle = true;

    virtual void ProcessMessagesNow() = 0;

    // The hook of the socket layer: processes messages on the main thread when
    // an active anti-freeze is registered and idle, !OnlyWhenIdle or force holds.
    static void ProcessWhileBlocked(bool idle, bool force);
};

// The registered anti-freeze, not owned; null when none.
extern TNyAntiFreezeBase* GlobalAntiFreeze;
