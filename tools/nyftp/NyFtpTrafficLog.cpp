#include "NyFtpTrafficLog.h"

TNyFtpTrafficLog::TNyFtpTrafficLog()
    : TNyLogDebug(nullptr)
{
    SetTarget(ltEvent);
    LogTime = false;
    SetActive(true);
}

void TNyFtpTrafficLog::InterceptConnect(TNySocketHandle* binding)
{
    if (OnProgress)
        OnProgress();
    TNyLogDebug::InterceptConnect(binding);
}

void TNyFtpTrafficLog::InterceptReceive(const char* bytes, int32_t count)
{
    NoteBytes(count);
    TNyLogDebug::InterceptReceive(bytes, count);
}

void TNyFtpTrafficLog::InterceptSend(const char* bytes, int32_t count)
{
    NoteBytes(count);
    TNyLogDebug::InterceptSend(bytes, count);
}

void TNyFtpTrafficLog::NoteBytes(int32_t count)
{
    if (count > 0 && OnProgress)
        OnProgress();
}
