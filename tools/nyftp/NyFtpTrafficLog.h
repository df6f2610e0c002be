#pragma once
// nyftp's traffic log: the lines of the control connection's traffic (for
// --trace), and its progress (OnProgress) for the inactivity timeout.

#include "NyLogDebug.h"

class TNyFtpTrafficLog : public TNyLogDebug {
public:
    // Delivers its lines only to OnLogItem, without time stamps, active from the start.
    TNyFtpTrafficLog();
};
