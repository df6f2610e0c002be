#pragma once
// The small text readers that the listing formats share: blank-separated
// fields with their positions, numbers, month names and dates; and the
// writers of times in UTC.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TNyListingText {
public:
    struct TField {
        std::string_view Text;
        // Offset of the byte after the field in the line.
        size_t End = 0;
    };
    // The blank-separated fields of `line`, at most `limit` of them.
    static std::vector<TField> Fields(std::string_view line, size_t limit);
    // A decimal number of digits only; nullopt for anything else or an overflow.
    static std::optional<int64_t> Number(std::string_view text);
    // 1 to 12 for the English three-letter month names (any case); 0 otherwise.
    static int Month(std::string_view text);
    // The time of a calendar date and clock time; nullopt for a date that does not exist.
    static std::optional<std::chrono::sys_seconds> Time(
        int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    // YYYYMMDDHHMMSS with optional fractions of a second, in UTC, as MLSD's
    // modify fact and an MDTM reply give it; nullopt for anything else.
    static std::optional<std::chrono::sys_seconds> MachineTime(std::string_view text);
    // The time as YYYYMMDDHHMMSS in UTC, as MFMT takes it: what MachineTime reads.
    static std::string MachineTimeText(std::chrono::sys_seconds time);
    // The time in UTC as `layout` puts it: a printf format of year, month,
    // day, hour, minute and second in that order (%04d, %02u, %02u, %02d,
    // %02d, %02d).
    static std::string UtcTimeText(std::chrono::sys_seconds time, const char* layout);
};
