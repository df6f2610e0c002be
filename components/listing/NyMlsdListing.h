#pragma once
// Lines of a machine listing (MLSD, RFC 3659): facts, one blank, the name.
//
//     type=file;size=5;modify=20261230100000;perm=adfrw;unix.mode=0644; a.txt
//     type=dir;modify=20261230100000.123;perm=flcdmpe; pub
//     type=OS.unix=slink:/usr/bin;size=8; bin
//
// Fact names are read in any letter case. The entries for the listed
// directory itself and its parent (type cdir and pdir) are no entries.

#include <string_view>

#include "NyListingEntry.h"

class TNyMlsdListing {
public:
    static bool Parse(std::string_view line, TNyListingEntry& entry);
};
