// One line of a directory listing, through every format: LIST (Unix, DOS)
// and MLSD. Whatever a parser accepts must be an entry of this line.

#include <string>
#include <string_view>

#include "FuzzOutcome.h"
#include "NyListing.h"
#include "NyMlsdListing.h"

namespace {
void CheckEntry(std::string_view line, const TNyListingEntry& entry)
{
    Require(!entry.Name.empty(), "an entry has a name");
    Require(line.find(entry.Name) != std::string_view::npos, "the name is bytes of the line");
    Require(entry.Size >= -1, "a size is known or -1");
    Require(entry.LinkTarget.empty() || entry.Kind == TNyListingKind::Link, "only links have a target");
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    // A fixed moment, so that a finding replays the same way.
    const auto now = std::chrono::sys_seconds(std::chrono::seconds(1798632000));
    TNyListingEntry entry;
    if (TNyListing::ParseLine(line, entry, now))
        CheckEntry(line, entry);
    TNyListingEntry machine;
    if (TNyMlsdListing::Parse(line, machine))
        CheckEntry(line, machine);
    return 0;
}
