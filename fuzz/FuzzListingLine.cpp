// One line of a LIST answer, in any style a server may send, read as the window reads it.

#include <string>

#include "FuzzOutcome.h"
#include "ListingLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    ExpectFailures([&] {
        const TNyListingEntry entry = ParseListingLine(line);
        Require(!entry.Name.empty(), "a parsed line has a name");
        Require(entry.RawLine.size() <= line.size() && line.starts_with(entry.RawLine), "the raw line is the line");
        // What follows the name of a link is its target.
        const std::string end = entry.LinkTarget.empty() ? entry.Name : entry.Name + " -> " + entry.LinkTarget;
        Require(entry.RawLine.size() >= end.size()
                && entry.RawLine.compare(entry.RawLine.size() - end.size(), std::string::npos, end) == 0,
            "the name, and a link's target after it, end the line");
    });
    return 0;
}
