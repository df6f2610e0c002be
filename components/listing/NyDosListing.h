#pragma once
// Lines of a DOS-style listing (IIS and other Windows servers):
//
//     12-30-26  10:00AM       <DIR>          Program Files
//     12-30-2026  22:15                  800 data file.bin
//
// A date (month-day-year, two or four digits for the year), a time (12-hour
// with AM or PM, or 24-hour), then "<DIR>" or the size, then the name. The
// name takes what follows the blank after the size; after "<DIR>", which
// stands left in the size's column, what follows that column.

#include <string_view>

#include "NyListingEntry.h"

class TNyDosListing {
public:
    static bool Parse(std::string_view line, TNyListingEntry& entry);
};
