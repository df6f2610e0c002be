#pragma once
// nyftp's traffic log: the lines of the control connection's traffic (for
// --trace), and a note each time it made progress: bytes moved, or the
// connection was made (the server answered). Only that counts as activity
// for the inactivity timeout; a log line alone (a close, a send that moved
// nothing) is no progress.

#include <cstdint>
#include <functional>

#include "NyLogDebug.h"

class TNyFtpTrafficLog : public TNyLogDebug {
public:
    // Delivers its lines only to OnLogItem, without time stamps, active from the start.
    TNyFtpTrafficLog();

    void InterceptConnect(TNySocketHandle* binding) override;
    void InterceptReceive(const char* bytes, int32_t count) override;
    void InterceptSend(const char* bytes, int32_t count) override;

    // Called for the connect and for every receive or send of at least one byte.
    std::function<void()> OnProgress;

private:
    void NoteBytes(int32_t count);
};
