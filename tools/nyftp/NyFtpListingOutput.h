#pragma once
// A write-only stream that prints a listing as it arrives: each line once,
// ended by a line feed whatever break the server used (CR LF, CR or LF),
// escaped for a terminal when asked. Output goes out in large writes, and the
// listing is never held in memory as a whole, so its length has no bound; a
// line past `maxLineLength` bytes raises ENyLineTooLong, as the component's
// own line reading does.

#include <cstdint>
#include <string>
#include <string_view>

#include "NyFtpBlockWriter.h"
#include "NyFtpOutputStream.h"

class TNyFtpListingOutput : public TNyFtpOutputStream {
public:
    TNyFtpListingOutput(int handle, bool escape, int64_t maxLineLength);

    void Write(const void* buffer, int64_t count) override;
    // Ends a last line that came without a line break and writes what is held.
    void Finish();

private:
    void AddToLine(std::string_view part);
    void EndLine();

    int64_t FMaxLineLength;
    // A CR was the last byte: a LF that follows belongs to the same break.
    bool FAfterCR = false;
    bool FLineOpen = false;
    // Bytes of the open line so far, counted before any escaping.
    int64_t FLineLength = 0;
    // The open line, on a terminal only: an escaped sequence may span writes.
    std::string FLine;
    TNyFtpBlockWriter FOutput;
};
