#pragma once
// A growable block of bytes in memory, with direct access to it.

#include <string>
#include <string_view>

#include "Stream.h"

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    ~TMemoryStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    void Write(const void* buffer, int64_t count) override;
    int64_t Size() const override { return FSize; }
    void SetSize(int64_t size) override;
    int64_t Position() const override { return FPosition; }
    void SetPosition(int64_t position) override;

    char* Memory() { return FMemory; }
    const char* Memory() const { return FMemory; }
    std::string_view View() const { return { FMemory, static_cast<size_t>(FSize) }; }
    // Size 0 and the memory released.
    void Clear();

protected:
    // Keeps the bytes and makes room for at least `capacity`.
    void Reserve(int64_t capacity);

    char* FMemory = nullptr;
    int64_t FSize = 0;
    int64_t FCapacity = 0;
    int64_t FPosition = 0;
};
