#pragma once
// A write-only stream that prints a listing as it arrives: each line once,
// ended by a line feed whatever break the server used (CR LF, CR or LF),
// escaped for a terminal when asked. Output goes out in large writes, and the
// listing is never held in memory as a whole. A listing past `limit` bytes
// raises ENyFTPListingTooLong, as the component's own listing does.

#include <cstdint>
#include <string>

#include "Stream.h"

class TNyFtpListingOutput : public TStream {
public:
    TNyFtpListingOutput(int handle, bool escape, int64_t limit);

    int64_t Read(void* buffer, int64_t count) override;
    void Write(const void* buffer, int64_t count) override;
    int64_t Size() const override { return FReceived; }
    // Only the current end is accepted; anything else raises EStreamError.
    void SetSize(int64_t size) override;
    int64_t Position() const override { return FReceived; }
    void SetPosition(int64_t position) override;

    // Ends a last line that came without a line break and writes what is held.
    void Finish();

private:
    void EndLine();
    void Flush();

    int FHandle;
    bool FEscape;
    int64_t FLimit;
    int64_t FReceived = 0;
    // A CR was the last byte: a LF that follows belongs to the same break.
    bool FAfterCR = false;
    bool FLineOpen = false;
    std::string FLine;
    std::string FOutput;
};
