#include "TransferSpeed.h"

int64_t ElapsedWholeSeconds(std::chrono::steady_clock::duration elapsed)
{
    constexpr int64_t SecondsPerDay = 24 * 60 * 60;
    return std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() % SecondsPerDay;
}

double NextAverageSpeed(double average, int64_t totalBytes, int64_t elapsedSeconds)
{
    if (elapsedSeconds <= 0)
        return average;
    double sample = static_cast<double>(totalBytes / 1024) / static_cast<double>(elapsedSeconds);
    return (sample + average) * 0.5;
}

QString FormatSpeed(double kilobytesPerSecond, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(kilobytesPerSecond, 'f', 2) + QStringLiteral(" KB/s");
}
