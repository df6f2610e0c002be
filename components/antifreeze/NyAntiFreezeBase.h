#pragma once
// Keeps the window alive while a blocking network call waits: the socket
// layer calls ProcessWhileBlocked after each wait and each send, and the
// anti-freeze registered on the waiting thread lets the application handle
// its pending events. Each thread has its own registration, as each thread's
// waits are its own: the window's anti-freeze slices only the main thread's.

#include <cstdint>

#include "NyBaseComponent.h"
#include "NyException.h"

NY_DECLARE_EXCEPTION(ENyMoreThanOneTNyAntiFreeze, ENyException);

class TNyAntiFreezeBase : public TNyBaseComponent {
public:
    // Registers itself as this thread's GlobalAntiFreeze (replacing an earlier one) unless designing.
    explicit TNyAntiFreezeBase(TComponent* owner);
    // Unregisters whichever instance is registered on this thread.
    ~TNyAntiFreezeBase() override;

    bool Active = true;
    bool ApplicationHasPriority = true;
    // Longest single wait while registered and active, in ms.
    int32_t IdleTimeOut = 250;
    bool OnlyWhenIdle = true;

    virtual void ProcessMessagesNow() = 0;

    // The hook of the socket layer: processes messages when an active
    // anti-freeze is registered on this thread and idle, !OnlyWhenIdle or force holds.
    static void ProcessWhileBlocked(bool idle, bool force);
};

// The anti-freeze registered on this thread, not owned; null when none.
// constinit: known to need no dynamic initialisation, it is reached without a wrapper call.
extern constinit thread_local TNyAntiFreezeBase* GlobalAntiFreeze;
