/*
 * Sets the log's target and format first, then activates it.
 */
#include "NyFtpTrafficLog.h"

TNyFtpTrafficLog::TNyFtpTrafficLog()
    : TNyLogDebug(nullptr)
{
    SetTarget(ltEvent);
    LogTime = false;
    SetActive(true);
}
