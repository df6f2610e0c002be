/*
 * Serves any stretch of an endless repeating byte stream out of one table that is built on first
 * use. A stream offset is reduced modulo the period to a place in the table, and stretches longer
 * than one window are walked window by window, both to produce bytes and to check received ones.
 */
#include "BytePattern.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// One period followed by MaxWindow more bytes, so every window is one contiguous piece.
const std::vector<char>& Table()
{
    static const std::vector<char> table = [] {
        std::vector<char> bytes(TBytePattern::Period + TBytePattern::MaxWindow);
        for (size_t i = 0; i < bytes.size(); ++i) {
            const uint64_t k = i % TBytePattern::Period;
            bytes[i] = static_cast<char>((k * 7 + k / 251) & 0xff);
        }
        return bytes;
    }();
    return table;
}

} // namespace

char TBytePattern::At(uint64_t offset)
{
    return Table()[offset % Period];
}

std::string_view TBytePattern::Window(uint64_t offset, size_t length)
{
    // The start is at most Period - 1 and the length at most MaxWindow, so the view stays inside
    // the table; offset 65523 starts at index 2.
    return { Table().data() + offset % Period, std::min(length, MaxWindow) };
}

std::string TBytePattern::Bytes(uint64_t offset, size_t length)
{
    std::string bytes;
    bytes.reserve(length);
    while (bytes.size() < length)
        bytes.append(Window(offset + bytes.size(), length - bytes.size()));
    return bytes;
}

int64_t TBytePattern::FirstMismatch(uint64_t offset, const char* data, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const std::string_view expected = Window(offset + done, length - done);
        // Equal windows are settled by one memcmp; the byte loop runs only in the window that
        // differs, to find the index.
        if (std::memcmp(expected.data(), data + done, expected.size()) != 0) {
            for (size_t i = 0; i < expected.size(); ++i) {
                if (expected[i] != data[done + i]) {
                    return static_cast<int64_t>(done + i);
                }
            }
        }
        done += expected.size();
    }
    return -1;
}

bool TBytePattern::Matches(uint64_t offset, const char* data, size_t length)
{
    return FirstMismatch(offset, data, length) < 0;
}
