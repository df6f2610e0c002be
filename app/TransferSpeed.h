#pragma once
// The speed shown while a transfer runs: a smoothed count of kilobytes per
// second, updated at every work event and shown as "0.00 KB/s".

#include <chrono>
#include <cstdint>

#include <QLocale>
#include <QString>

// Whole seconds of the time of day in `elapsed`: whole days are dropped and
// the milliseconds do not count, so the value stays 0 during the first second.
int64_t ElapsedWholeSeconds(std::chrono::steady_clock::duration elapsed);

// Moves `average` half-way towards the sample "whole kilobytes moved divided by
// the whole seconds elapsed"; unchanged while no whole second has passed.
double NextAverageSpeed(double average, int64_t totalBytes, int64_t elapsedSeconds);

// The speed with at least one digit before the decimal separator of `locale`,
// exactly two after it and no group separators, then " KB/s".
QString FormatSpeed(double kilobytesPerSecond, const QLocale& locale = QLocale());
