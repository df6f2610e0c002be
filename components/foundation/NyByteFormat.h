#pragma once
// Amounts of bytes and the time a transfer has left, as both programs show them to a person:
// "512 B", "1.5 KiB", "3.0 MiB" (binary units, one decimal above bytes), and "1:05" or "2:03:04".

#include <cstdint>
#include <string>

class TNyByteFormat {
public:
    // Rounded to whole bytes below 1 KiB; TiB is the largest unit.
    static std::string Bytes(double bytes);
    // Bytes per second: Bytes(rate) + "/s".
    static std::string Rate(double bytesPerSecond);
    // What is left of `total` bytes when `count` of them took `seconds`, at that pace, as M:SS or
    // H:MM:SS; empty when it cannot be told (no total, nothing moved yet, or all moved).
    static std::string TimeLeft(int64_t count, int64_t total, double seconds);
};
