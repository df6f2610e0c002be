/*
 * Turns the queue's notice of a connection limit into one console line with the given reason.
 */
#include "NyFtpQueueNotes.h"

#include "NyFormat.h"
#include "NyFtpMessages.h"

TNyFtpQueueNotes::TNyFtpQueueNotes(TNyFtpConsole& console)
    : FConsole(console)
{
}

void TNyFtpQueueNotes::OnConnectionLimit(size_t, size_t, const std::string& reason)
{
    FConsole.Write(Format(NyFtpMessages::SessionRefused, { reason }));
}
