#pragma once
// A byte stream that is cheap to produce and to check at any length: byte i is
// f(i mod Period) with f(k) = (k * 7 + k / 251) & 0xff. The period is prime, so a
// stream that lost or repeated bytes does not line up with the pattern again.
// Sender and checker read windows of one precomputed table: no per-byte work.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TBytePattern {
public:
    static constexpr uint64_t Period = 65521;
    // Longest window that Window() hands out in one piece.
    static constexpr size_t MaxWindow = 1 << 20;

    static char At(uint64_t offset);
    // The `length` (at most MaxWindow) pattern bytes starting at stream offset `offset`.
    static std::string_view Window(uint64_t offset, size_t length);
    // The `length` pattern bytes starting at stream offset `offset`, of any length, as one string.
    static std::string Bytes(uint64_t offset, size_t length);
    // True when `data` equals the pattern bytes from stream offset `offset` on; any length.
    static bool Matches(uint64_t offset, const char* data, size_t length);
    // Offset (from `offset` on) of the first byte of `data` that differs from the pattern,
    // or -1 when all match.
    static int64_t FirstMismatch(uint64_t offset, const char* data, size_t length);
};
