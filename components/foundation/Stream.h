#pragma once
// A byte stream with a size and a current position, as the connection's
// stream reads and writes use it. Sizes and positions are 64-bit.

#include <cstdint>

class TStream {
public:
    TStream() = default;
    virtual ~TStream() = default;
    // A stream owns its bytes or its file: a copy would free them twice.
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    // Reads up to `count` bytes at the position; returns how many were read.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes `count` bytes at the position, growing the stream as needed;
    // raises EWriteError when not all could be written.
    virtual void Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Size() const = 0;
    // Sets the size; the position is kept unless it lies past the new end.
    virtual void SetSize(int64_t size) = 0;
    virtual int64_t Position() const = 0;
    virtual void SetPosition(int64_t position) = 0;
};
