#include "NyMessagePump.h"

namespace {
thread_local TNyMessagePump* GPump = nullptr;
}

TNyMessagePump* TNyMessagePump::Current()
{
    return GPump;
}

void TNyMessagePump::Install(TNyMessagePump* pump)
{
    GPump = pump;
}
