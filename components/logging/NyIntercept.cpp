#include "NyIntercept.h"

void TNyConnectionIntercept::InterceptConnect(TNySocketHandle* binding)
{
    FBinding = binding;
    if (OnConnect)
        OnConnect(this);
}

void TNyConnectionIntercept::InterceptReceive(const char*, int32_t) { }

void TNyConnectionIntercept::InterceptSend(const char*, int32_t) { }

void TNyConnectionIntercept::InterceptDisconnect()
{
    FBinding = nullptr;
}

int32_t TNyConnectionIntercept::ReplaceReceive(char*, int32_t)
{
    return 0;
}

int32_t TNyConnectionIntercept::ReplaceSend(const char*, int32_t)
{
    return 0;
}
