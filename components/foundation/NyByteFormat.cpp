#include "NyByteFormat.h"

#include <array>
#include <cstdio>

std::string TNyByteFormat::Bytes(double bytes)
{
    static constexpr std::array<const char*, 5> Units { "B", "KiB", "MiB", "GiB", "TiB" };
    size_t unit = 0;
    while (bytes >= 1024 && unit + 1 < Units.size()) {
        bytes /= 1024;
        ++unit;
    }
    std::array<char, 32> text {};
    if (unit == 0)
        std::snprintf(text.data(), text.size(), "%.0f %s", bytes, Units[unit]);
    else
        std::snprintf(text.data(), text.size(), "%.1f %s", bytes, Units[unit]);
    return text.data();
}

std::string TNyByteFormat::Rate(double bytesPerSecond)
{
    return Bytes(bytesPerSecond) + "/s";
}

std::string TNyByteFormat::TimeLeft(int64_t count, int64_t total, double seconds)
{
    if (total < 0 || count <= 0 || count >= total || seconds <= 0)
        return {};
    const auto left = static_cast<int64_t>(static_cast<double>(total - count) * seconds / static_cast<double>(count));
    std::array<char, 48> text {};
    if (left >= 3600)
        std::snprintf(text.data(), text.size(), "%lld:%02lld:%02lld", static_cast<long long>(left / 3600),
            static_cast<long long>(left / 60 % 60), static_cast<long long>(left % 60));
    else
        std::snprintf(text.data(), text.size(), "%lld:%02lld", static_cast<long long>(left / 60),
            static_cast<long long>(left % 60));
    return text.data();
}
