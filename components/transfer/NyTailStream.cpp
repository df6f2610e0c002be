#include "NyTailStream.h"

#include "Exception.h"
#include "NyTransferMessages.h"

TNyTailStream::TNyTailStream(TStream& base, int64_t offset)
    : FBase(base)
    , FOffset(offset)
{
    FBase.SetPosition(FOffset);
}

int64_t TNyTailStream::Read(void* buffer, int64_t count)
{
    return FBase.Read(buffer, count);
}

void TNyTailStream::Write(const void*, int64_t)
{
    throw EWriteError(NyTransferMessages::TailIsReadOnly);
}

int64_t TNyTailStream::Size() const
{
    return FBase.Size() - FOffset;
}

void TNyTailStream::SetSize(int64_t)
{
    throw EWriteError(NyTransferMessages::TailIsReadOnly);
}

int64_t TNyTailStream::Position() const
{
    return FBase.Position() - FOffset;
}

void TNyTailStream::SetPosition(int64_t position)
{
    FBase.SetPosition(FOffset + position);
}
