#pragma once
// Reading a name and a directory flag out of one line of a remote LIST answer,
// in the Unix style (eight fields before the name) or the DOS style (date,
// time, then "<DIR>" or the size before the name).

#include <string>

struct TListingEntry {
    std::string Name;
    bool IsDirectory = false;
};

// Raises ERangeError "Range check error" when the line is empty or its text
// runs out while fields are skipped (a last field followed by blanks).
TListingEntry ParseListingLine(const std::string& line);

// The part of a remote name after its last "/" or "\", as the name of a local
// file to preset in a dialog; "" for "." and "..". A name from the server can
// so never pick the local folder.
std::string LocalBaseName(const std::string& remoteName);
