#pragma once
// Prints listing entries as JSON, one object per line, as each entry
// arrives: {"name":...,"type":...,"size":...,"modified":...,"target":...}.
// Names are the server's bytes: one that is not UTF-8 shows each bad
// sequence as U+FFFD and comes with "name_hex", the bytes in hex, so that a
// script can still name the entry exactly.

#include <string>

#include "NyFtpBlockWriter.h"
#include "NyListingEntry.h"

class TNyFtpJsonListing {
public:
    // With `asciiOnly` every character outside printable ASCII is written as
    // a \u escape, so that no byte of a name can reach a terminal as a control.
    TNyFtpJsonListing(int handle, bool asciiOnly);

    // Prints the entry's line; an entry without a name (a "total" line, text
    // of an unknown format) is left out.
    void Take(const TNyListingEntry& entry);
    // Writes what is held.
    void Finish();

    // The entry's object, without a line break.
    static std::string Line(const TNyListingEntry& entry, bool asciiOnly);

private:
    bool FAsciiOnly;
    TNyFtpBlockWriter FOutput;
};
