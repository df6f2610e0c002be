#pragma once
// A line of a LIST answer into an entry: each format is tried on the whole
// line and the first that takes it wins. A DOS line starts with its date, so
// it cannot be taken for a Unix line, whose first field is the mode.

#include <chrono>
#include <string_view>

#include "NyListingEntry.h"

class TNyListing {
public:
    // False for lines that hold no entry in any known format ("total 12",
    // blank lines, text of a format not known); `entry` is then unchanged.
    static bool ParseLine(std::string_view line, TNyListingEntry& entry,
        std::chrono::sys_seconds now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    static const char* KindName(TNyListingKind kind);
};
