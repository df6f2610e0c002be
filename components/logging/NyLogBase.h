#pragma once
// An interceptor that turns the connection's notifications into text lines:
// "Connected.", "Recv: " and "Sent: " with the bytes, "Disconnected.", each
// with an optional time stamp and CR LF shown as "<EOL>"; and, logging or
// not, a note each time the connection made progress.

#include <functional>
#include <string>

#include "NyIntercept.h"

class TNyLogBase : public TNyConnectionIntercept {
public:
    explicit TNyLogBase(TComponent* owner)
        : TNyConnectionIntercept(owner)
    {
    }

    void InterceptConnect(TNySocketHandle* binding) override;
    void InterceptReceive(const char* bytes, int32_t count) override;
    void InterceptSend(const char* bytes, int32_t count) override;
    void InterceptDisconnect() override;

    bool Active() const { return FActive; }
    virtual void SetActive(bool active);
    bool LogTime = true;
    // Called for the connect (the peer answered) and for every receive or
    // send of at least one byte, whether the log is active or not. Only that
    // is progress for a time bound: a log line alone (a close, a send that
    // moved nothing) is none.
    std::function<void()> OnProgress;

protected:
    virtual void OutputLogLine(std::string& text) = 0;
    // Drops the line while inactive; stamps it, replaces CR LF, outputs it.
    virtual void LogText(std::string text);

private:
    void NoteBytes(int32_t count);

    bool FActive = false;
};
