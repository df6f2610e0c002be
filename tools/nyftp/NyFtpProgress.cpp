/*
 * Turns a transfer's running totals into one terminal line that is rewritten in place. Begin fixes
 * the total and the start time, Advance stores the count and draws when a redraw is due, and End
 * draws the last state and moves to a new line. The expected size must be set before Begin, which
 * reads it.
 */
#include "NyFtpProgress.h"

#include "NyByteFormat.h"

namespace {
// Back to the line's start, and erase what an earlier, longer line left.
constexpr std::string_view LineStart = "\r";
constexpr std::string_view EraseRest = "\x1b[K";
}

TNyFtpProgress::TNyFtpProgress(TWriter writer, TNow now)
    : FWriter(std::move(writer))
    , FNow(std::move(now))
{
}

void TNyFtpProgress::Begin(int64_t countMax)
{
    // Without a size from the work event the announced one counts; if that is -1 too, no total or
    // percentage shows.
    FTotal = countMax > 0 ? countMax : FExpected;
    FCount = 0;
    FRunning = true;
    FStart = FNow();
    // The first draw waits a full interval, so a transfer done in 100 ms shows only its final
    // state.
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
    // Makes the next Advance redraw at once, not after the rest of the interval.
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
    std::string line = TNyByteFormat::Bytes(static_cast<double>(count));
    if (total >= 0) {
        line += " / ";
        line += TNyByteFormat::Bytes(static_cast<double>(total));
        // Rounded down: 2 of 3 bytes give 200 / 3 = 66. An empty file counts as 100, which also
        // avoids dividing by zero.
        const int64_t percent = total > 0 ? count * 100 / total : 100;
        line += "  ";
        line += std::to_string(percent);
        line += "%";
    }
    line += "  ";
    line += TNyByteFormat::Rate(seconds > 0 ? static_cast<double>(count) / seconds : 0);
    return line;
}

std::string TNyFtpProgress::FormatEta(int64_t count, int64_t total, double seconds)
{
    const std::string left = TNyByteFormat::TimeLeft(count, total, seconds);
    return left.empty() ? left : "ETA " + left;
}
