#include "MemoryStream.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Exception.h"

TMemoryStream::~TMemoryStream()
{
    std::free(FMemory);
}

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    if (count <= 0 || FPosition >= FSize)
        return 0;
    int64_t n = count < FSize - FPosition ? count : FSize - FPosition;
    std::memcpy(buffer, FMemory + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

void TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return;
    int64_t end = FPosition + count;
    if (end > FCapacity)
        Reserve(end);
    std::memcpy(FMemory + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    if (end > FSize)
        FSize = end;
}

void TMemoryStream::SetSize(int64_t size)
{
    if (size < 0)
        size = 0;
    if (size > FCapacity)
        Reserve(size);
    FSize = size;
    if (FPosition > FSize)
        FPosition = FSize;
}

void TMemoryStream::SetPosition(int64_t position)
{
    FPosition = position < 0 ? 0 : position;
}

void TMemoryStream::Clear()
{
    std::free(FMemory);
    FMemory = nullptr;
    FSize = FCapacity = FPosition = 0;
}

void TMemoryStream::Reserve(int64_t capacity)
{
    if (capacity <= FCapacity)
        return;
    // Grow geometrically so that appending block after block stays linear.
    int64_t grown = FCapacity + FCapacity / 2;
    int64_t target = capacity > grown ? capacity : grown;
    if (target < 256)
        target = 256;
    void* memory = std::realloc(FMemory, static_cast<size_t>(target));
    if (!memory)
        throw std::bad_alloc();
    FMemory = static_cast<char*>(memory);
    FCapacity = target;
}
