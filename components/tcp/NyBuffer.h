#pragma once
// The input buffer of a connection: bytes are appended at the end and taken
// from the front.

#include "MemoryStream.h"

class TNyBuffer : public TMemoryStream {
public:
    // Drops the first `count` bytes, moving the rest to the front; taking all
    // releases the memory. Raises ENyNotEnoughDataInBuffer when fewer are held.
    void RemoveLeading(int64_t count);
    // Appends at the end, whatever the position.
    void Append(const void* bytes, int64_t count);
};
