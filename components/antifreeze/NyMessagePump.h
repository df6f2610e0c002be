#pragma once
// The three operations of the application's event loop that the anti-freeze
// needs. The application installs its own pump (Qt in the window); tests
// install a fake. A pump is installed for the thread that installs it, whose
// event loop it runs.

class TNyMessagePump {
public:
    virtual ~TNyMessagePump() = default;
    // Handles every pending event, then returns.
    virtual void ProcessAllPending() = 0;
    // Whether an event is pending, without removing it.
    virtual bool HasPendingMessage() = 0;
    // Handles one pending event.
    virtual void HandleOneMessage() = 0;

    // The pump installed on this thread, not owned; null when none.
    static TNyMessagePump* Current();
    static void Install(TNyMessagePump* pump);
};
