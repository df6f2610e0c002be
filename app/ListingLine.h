#pragma once
// Reading an entry out of one line of a remote LIST answer. Every line that a
// known format (Unix, DOS) takes is read by the listing parser; for any other
// line the name is what is left after skipping fields on blanks, in the Unix
// style (eight fields before the name) or the DOS style (date, time, then
// "<DIR>" or the size before the name).

#include <string>

#include "NyListingEntry.h"

// Raises ERangeError "Range check error" when the line is empty or, in no
// known format, its text runs out while fields are skipped (a last field
// followed by blanks).
TNyListingEntry ParseListingLine(const std::string& line);

// The part of a remote name after its last "/" or "\", as the name of a local
// file to preset in a dialog; "" for "." and "..". A name from the server can
// so never pick the local folder.
std::string LocalBaseName(const std::string& remoteName);
