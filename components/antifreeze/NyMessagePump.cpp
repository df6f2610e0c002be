#include "NyMessagePump.h"

namespace {
TNyMessagePump* GPump = nullptr;
}

TNyMessagePump* TNyMessagePump::Current()
{
    return GPump;
}

void TNyMessagePump::Install(TNyMessagePump* pump)
{
    GPump = pump;
}
