#pragma once
// The anti-freeze's message pump on Qt's event loop of the main thread.

#include <functional>

#include "NyMessagePump.h"

class TNyQtMessagePump : public TNyMessagePump {
public:
    // Runs before the events are handled, at each call of the anti-freeze:
    // between two waits of a blocked network call, where the window's time
    // bound looks at the clock.
    std::function<void()> BetweenWaits;

    // QCoreApplication::processEvents: every pending event, then back.
    void ProcessAllPending() override;
    // Asks the glib main context, which Qt's event dispatcher runs on, whether
    // any of its sources (posted events, timers, sockets, the window system)
    // has something ready, without dispatching it. With another dispatcher
    // it cannot tell and answers true; HandleOneMessage then returns at once
    // when nothing is pending.
    bool HasPendingMessage() override;
    // One pass of the event dispatcher, which does not wait.
    void HandleOneMessage() override;
};
