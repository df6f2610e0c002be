#pragma once
// The bytes of a stream as an ASCII-type upload sends them: every LF that
// does not already follow a CR goes out as CR LF. The size is unknown (-1),
// as the conversion changes it; it reads on from the source's position.

#include <cstdint>
#include <string>

#include "Stream.h"

class TNyNetAsciiSource : public TStream {
public:
    explicit TNyNetAsciiSource(TStream& source);

    int64_t Read(void* buffer, int64_t count) override;
    // A source only: raises EWriteError.
    void Write(const void* buffer, int64_t count) override;
    int64_t Size() const override { return -1; }
    void SetSize(int64_t) override { }
    int64_t Position() const override { return FPosition; }
    void SetPosition(int64_t) override { }

private:
    TStream& FSource;
    std::string FBlock;
    // Converted bytes not yet handed out, from FNext on.
    std::string FConverted;
    size_t FNext = 0;
    bool FLastWasCR = false;
    int64_t FPosition = 0;
};
