#pragma once
// Writes what an ASCII-type download receives into a stream with local line
// ends: CR LF becomes LF, also when the two bytes come in separate writes; a
// CR that no LF follows stays.

#include <cstdint>
#include <string>

#include "Stream.h"

class TNyNetAsciiSink : public TStream {
public:
    explicit TNyNetAsciiSink(TStream& destination);

    // Nothing can be read: returns 0.
    int64_t Read(void* buffer, int64_t count) override;
    void Write(const void* buffer, int64_t count) override;
    // What reached the destination.
    int64_t Size() const override { return FWritten; }
    void SetSize(int64_t) override { }
    int64_t Position() const override { return FWritten; }
    void SetPosition(int64_t) override { }
    // A CR held back at the very end goes out as it came.
    void Finish();

private:
    TStream& FDestination;
    std::string FBlock;
    bool FHeldCR = false;
    int64_t FWritten = 0;
};
