#pragma once
// The progress line of a transfer on a terminal: the file's name, bytes moved,
// the percentage when the size is known, the speed and the time left. Work events only store the count and
// read the clock; the line is formatted and written at most every
// RedrawInterval, so a fast transfer pays nothing per block.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TNyFtpProgress {
public:
    using TClock = std::chrono::steady_clock;
    using TWriter = std::function<void(std::string_view text)>;
    using TNow = std::function<TClock::time_point()>;

    static constexpr std::chrono::milliseconds RedrawInterval { 250 };

    explicit TNyFtpProgress(TWriter writer, TNow now = &TClock::now);

    // The size announced before the transfer (SIZE), used when the work
    // events bring none; -1 when unknown.
    void SetExpectedSize(int64_t size) { FExpected = size; }
    // The name the lines begin with; empty: none.
    void SetLabel(std::string label) { FLabel = std::move(label); }
    void Begin(int64_t countMax);
    // `count` is the running total of the transfer.
    void Advance(int64_t count);
    // Draws the final state and ends the line.
    void End();
    // Erases a visible line, so that other output can follow.
    void Clear();

    // "12.0 MiB / 100.0 MiB  12%  3.5 MiB/s"; without the total and the
    // percentage when total < 0.
    static std::string FormatLine(int64_t count, int64_t total, double seconds);
    // "ETA 1:05" (hours too when it takes that long); empty while the
    // total or the speed is unknown, and once the total is reached.
    static std::string FormatEta(int64_t count, int64_t total, double seconds);

private:
    void Draw(TClock::time_point now);

    TWriter FWriter;
    TNow FNow;
    std::string FLabel;
    int64_t FExpected = -1;
    int64_t FTotal = -1;
    int64_t FCount = 0;
    bool FRunning = false;
    bool FVisible = false;
    TClock::time_point FStart {};
    TClock::time_point FNextDraw {};
};
