#include "NyListing.h"

#include "NyDosListing.h"
#include "NyUnixListing.h"

bool TNyListing::ParseLine(std::string_view line, TNyListingEntry& entry, std::chrono::sys_seconds now)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return TNyDosListing::Parse(line, entry) || TNyUnixListing::Parse(line, entry, now);
}

const char* TNyListing::KindName(TNyListingKind kind)
{
    switch (kind) {
    case TNyListingKind::File:
        return "file";
    case TNyListingKind::Directory:
        return "dir";
    case TNyListingKind::Link:
        return "link";
    case TNyListingKind::Other:
        break;
    }
    return "other";
}
