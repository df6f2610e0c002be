#include "NyFtpProgress.h"

#include <array>
#include <cstdio>

namespace {
// Back to the line's start, and erase what an earlier, longer line left.
constexpr std::string_view LineStart = "\r";
constexpr std::string_view EraseRest = "\x1b[K";
}

std::string TNyFtpProgress::FormatBytes(double bytes)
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

TNyFtpProgress::TNyFtpProgress(TWriter writer, TNow now)
    : FWriter(std::move(writer))
    , FNow(std::move(now))
{
}

void TNyFtpProgress::Begin(int64_t countMax)
{
    FTotal = countMax > 0 ? countMax : FExpected;
    FCount = 0;
    FRunning = true;
    FStart = FNow();
    FNextDraw = FStart + RedrawInterval;
}

void TNyFtpProgress::Advance(int64_t count)
{
    if (!FRunning)
        return;
    FCount = count;
    const TClock::time_point now = FNow();
    if (now >= FNextDraw)
        Draw(now);
}

void TNyFtpProgress::End()
{
    if (!FRunning)
        return;
    Draw(FNow());
    FWriter("\n");
    FRunning = false;
    FVisible = false;
}

void TNyFtpProgress::Clear()
{
    if (!FVisible)
        return;
    FWriter(std::string(LineStart).append(EraseRest));
    FVisible = false;
    FNextDraw = FNow();
}

void TNyFtpProgress::Draw(TClock::time_point now)
{
    const double seconds = std::chrono::duration<double>(now - FStart).count();
    std::string line(LineStart);
    if (!FLabel.empty())
        line.append(FLabel).append("  ");
    line += FormatLine(FCount, FTotal, seconds);
    if (std::string eta = FormatEta(FCount, FTotal, seconds); !eta.empty())
        line.append("  ").append(eta);
    line += EraseRest;
    FWriter(line);
    FVisible = true;
    FNextDraw = now + RedrawInterval;
}

std::string TNyFtpProgress::FormatLine(int64_t count, int64_t total, double seconds)
{
    std::string line = FormatBytes(static_cast<double>(count));
    if (total >= 0) {
        line += " / ";
        line += FormatBytes(static_cast<double>(total));
        const int64_t percent = total > 0 ? count * 100 / total : 100;
        line += "  ";
        line += std::to_string(percent);
        line += "%";
    }
    line += "  ";
    line += seconds > 0 ? FormatBytes(static_cast<double>(count) / seconds) : FormatBytes(0);
    line += "/s";
    return line;
}

std::string TNyFtpProgress::FormatEta(int64_t count, int64_t total, double seconds)
{
    if (total < 0 || count <= 0 || count >= total || seconds <= 0)
        return {};
    const auto left = static_cast<int64_t>(static_cast<double>(total - count) * seconds / static_cast<double>(count));
    std::array<char, 48> text {};
    if (left >= 3600)
        std::snprintf(text.data(), text.size(), "ETA %lld:%02lld:%02lld", static_cast<long long>(left / 3600),
            static_cast<long long>(left / 60 % 60), static_cast<long long>(left % 60));
    else
        std::snprintf(text.data(), text.size(), "ETA %lld:%02lld", static_cast<long long>(left / 60),
            static_cast<long long>(left % 60));
    return text.data();
}
