#pragma once
// Lines of a Unix `ls -l` listing, as most servers send them:
//
//     drwxr-xr-x    2 1000     1000         4096 Dec 30 10:00 pub
//     -rw-r--r--   1 ftp  ftp  5368709120 Mar  5  2004 big file.iso
//     -rw-r--r--   1 owner           512 Mar  5 12:00 no group column
//     crw-rw-rw-   1 root     root       1,   3 Dec 30 10:00 null
//     lrwxrwxrwx   1 root     root          7 Jan  1 12:00 bin -> usr/bin
//
// Owner and group may be names or numbers and the group may be missing; the
// date is found by its shape (month name, day, time or year after a size), and
// the name is everything after the one blank that follows it, leading, inner
// and trailing blanks included.

#include <chrono>
#include <string_view>

#include "NyListingEntry.h"

class TNyUnixListing {
public:
    // True when `line` is such an entry; `now` gives the year of a date
    // written without one (the latest such date not after now plus a day).
    static bool Parse(std::string_view line, TNyListingEntry& entry, std::chrono::sys_seconds now);
};
