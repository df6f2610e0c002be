#include "NyBuffer.h"

#include <cstring>

#include "NyMessages.h"
#include "NyTCPConnection.h"

void TNyBuffer::RemoveLeading(int64_t count)
{
    if (count > FSize)
        throw ENyNotEnoughDataInBuffer(NyMessages::NotEnoughDataInBuffer);
    if (count <= 0)
        return;
    if (count == FSize) {
        Clear();
        return;
    }
    std::memmove(FMemory, FMemory + count, static_cast<size_t>(FSize - count));
    FSize -= count;
    FPosition = FPosition > count ? FPosition - count : 0;
}

void TNyBuffer::Append(const void* bytes, int64_t count)
{
    FPosition = FSize;
    Write(bytes, count);
}
