/*
 * Drains the current pump, or takes a single event from it when one is pending.
 */
#include "NyAntiFreeze.h"

#include "NyMessagePump.h"

void TNyAntiFreeze::ProcessMessagesNow()
{
    TNyMessagePump* pump = TNyMessagePump::Current();
    if (!pump)
        return;
    if (ApplicationHasPriority)
        pump->ProcessAllPending();
    else if (pump->HasPendingMessage())
        pump->HandleOneMessage();
}
