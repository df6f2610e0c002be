// One line of a LIST answer, in any style a server may send.

#include <string>

#include "FuzzOutcome.h"
#include "ListingLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    ExpectFailures([&] {
        const TListingEntry entry = ParseListingLine(line);
        Require(!entry.Name.empty(), "a parsed line has a name");
        Require(line.size() >= entry.Name.size()
                && line.compare(line.size() - entry.Name.size(), std::string::npos, entry.Name) == 0,
            "the name is the end of the line");
    });
    return 0;
}
