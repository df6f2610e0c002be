#pragma once
// The speed shown while a transfer runs: a smoothed count of kilobytes per
// second, updated at every work event and shown as "0.00 KB/s".

#include <chrono>
#include <cstdint>

#include <QLocale>
#include <QString>

// Moves `average` half-way towards the sample "whole kilobytes moved divided by
// the seconds elapsed". The elapsed time counts to the millisecond, whole days
// dropped; `average` stays as it is while not a millisecond has passed.
double NextAverageSpeed(double average, int64_t totalBytes, std::chrono::steady_clock::duration elapsed);

// The speed with at least one digit before the decimal separator of `locale`,
// exactly two after it and no group separators, then " KB/s".
QString FormatSpeed(double kilobytesPerSecond, const QLocale& locale = QLocale());
