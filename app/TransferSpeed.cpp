/*
 * Keeps a smoothed transfer speed, halving the weight of older samples at each update, and formats
 * it as text.
 */
#include "TransferSpeed.h"

double NextAverageSpeed(double average, int64_t totalBytes, std::chrono::steady_clock::duration elapsed)
{
    constexpr int64_t MillisecondsPerDay = 24 * 60 * 60 * 1000;
    const int64_t milliseconds
        = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() % MillisecondsPerDay;
    // Also avoids a division by zero when whole days leave no remainder.
    if (milliseconds <= 0)
        return average;
    // Scaled before the division, so that whole seconds divide exactly.
    double sample = static_cast<double>(totalBytes / 1024) * 1000.0 / static_cast<double>(milliseconds);
    // From 0, 3 MiB in 1500 ms samples as 2048 and returns 1024.
    return (sample + average) * 0.5;
}

QString FormatSpeed(double kilobytesPerSecond, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(kilobytesPerSecond, 'f', 2) + QStringLiteral(" KB/s");
}
