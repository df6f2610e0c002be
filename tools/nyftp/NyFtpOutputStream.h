#pragma once
// A write-only stream over an open descriptor (standard output), for
// downloads to "-". It counts what it wrote; it cannot seek or read.

#include <cstdint>
#include <string>
#include <string_view>

#include "Stream.h"

class TNyFtpOutputStream : public TStream {
public:
    // With `escape`, control characters but LF and TAB are written as escapes (for a terminal).
    TNyFtpOutputStream(int handle, bool escape)
        : FHandle(handle)
        , FEscape(escape)
    {
    }
    // Writes a byte still held back, if any.
    ~TNyFtpOutputStream() override;
    TNyFtpOutputStream(const TNyFtpOutputStream&) = delete;
    TNyFtpOutputStream& operator=(const TNyFtpOutputStream&) = delete;

    // Nothing can be read: returns 0.
    int64_t Read(void* buffer, int64_t count) override;
    // Raises EWriteError when the descriptor takes not every byte.
    void Write(const void* buffer, int64_t count) override;
    int64_t Size() const override { return FWritten; }
    // Only the current end is accepted; anything else raises EStreamError.
    void SetSize(int64_t size) override;
    int64_t Position() const override { return FWritten; }
    void SetPosition(int64_t position) override;

    // Writes every byte to the descriptor, retrying short writes; raises EWriteError on failure.
    static void WriteAll(int handle, std::string_view bytes);

protected:
    int FHandle;
    bool FEscape;
    // Bytes handed to Write so far.
    int64_t FWritten = 0;
    // A C2 at the end of a block, held until the next byte tells whether it begins a C1 control.
    std::string FHeld;
};
