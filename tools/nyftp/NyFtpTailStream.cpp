/*
 * Shows the part of a stream from an offset on as a read-only stream that starts at 0. With offset
 * 100, position 20 is the base's 120. It keeps no position of its own, so moving the base moves it
 * too.
 */
#include "NyFtpTailStream.h"

#include "Exception.h"
#include "NyFtpMessages.h"

TNyFtpTailStream::TNyFtpTailStream(TStream& base, int64_t offset)
    : FBase(base)
    , FOffset(offset)
{
    FBase.SetPosition(FOffset);
}

int64_t TNyFtpTailStream::Read(void* buffer, int64_t count)
{
    return FBase.Read(buffer, count);
}

void TNyFtpTailStream::Write(const void*, int64_t)
{
    throw EWriteError(NyFtpMessages::TailIsReadOnly);
}

int64_t TNyFtpTailStream::Size() const
{
    return FBase.Size() - FOffset;
}

void TNyFtpTailStream::SetSize(int64_t)
{
    throw EWriteError(NyFtpMessages::TailIsReadOnly);
}

int64_t TNyFtpTailStream::Position() const
{
    return FBase.Position() - FOffset;
}

void TNyFtpTailStream::SetPosition(int64_t position)
{
    FBase.SetPosition(FOffset + position);
}
