#pragma once
// A write-only stream that prints a listing as it arrives: each line once,
// ended by a line feed whatever break the server used (CR LF, CR or LF),
// escaped for a terminal when asked. Output goes out in large writes, and the
// listing is never held in memory as a whole. A listing past `limit` bytes
// raises ENyFTPListingTooLong, as the component's own listing does.

#include <cstdint>
#include <string>

#include "NyFtpOutputStream.h"

class TNyFtpListingOutput : public TNyFtpOutputStream {
public:
    TNyFtpListingOutput(int handle, bool escape, int64_t limit);

    void Write(const void* buffer, int64_t count) override;
    // Ends a last line that came without a line break and writes what is held.
    void Finish();

private:
    void EndLine();
    void Flush();

    int64_t FLimit;
    // A CR was the last byte: a LF that follows belongs to the same break.
    bool FAfterCR = false;
    bool FLineOpen = false;
    std::string FLine;
    std::string FOutput;
};
