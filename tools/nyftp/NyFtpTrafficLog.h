#pragma once
// nyftp's traffic log: the lines of the connections' traffic (for --trace),
// and a note each time bytes actually moved on the control connection. Only
// such bytes count as activity for the inactivity timeout: a log line alone
// (a connect, a close) is no progress.

#include <cstdint>
#include <functional>

#include "NyLogDebug.h"

class TNyFtpTrafficLog : public TNyLogDebug {
public:
    // Delivers its lines only to OnLogItem, without time stamps, active from the start.
    TNyFtpTrafficLog();

    void InterceptReceive(const char* bytes, int32_t count) override;
    void InterceptSend(const char* bytes, int32_t count) override;

    // Called for every receive or send of at least one byte.
    std::function<void()> OnBytesMoved;

private:
    void NoteBytes(int32_t count);
};
