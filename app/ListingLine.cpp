#include "ListingLine.h"

#include "Exception.h"
#include "NyListing.h"
#include "NyMessages.h"
#include "NyUtils.h"

namespace {
char FirstChar(const std::string& text)
{
    if (text.empty())
        throw ERangeError(NyMessages::RangeCheckError);
    return text.front();
}
}

TNyListingEntry ParseListingLine(const std::string& line)
{
    TNyListingEntry entry;
    if (TNyListing::ParseLine(line, entry))
        return entry;
    std::string text = line;
    bool isDirectory = FirstChar(text) == 'd';
    bool stopEarly = false;
    for (int field = 0; field < 8; ++field) {
        // The third field tells a DOS line: "<DIR>" or a size, with the name right after it.
        if (field == 2 && !isDirectory) {
            isDirectory = text.find("<DIR>") != std::string::npos;
            stopEarly = isDirectory || IsDigitChar(FirstChar(text));
        }
        size_t blank = text.find(' ');
        if (blank != std::string::npos)
            text.erase(0, blank + 1);
        text.erase(0, text.find_first_not_of(' '));
        // Reading the first character of a text that ran out is the range error.
        FirstChar(text);
        if (stopEarly && field == 2)
            break;
    }
    entry.Name = text;
    entry.Kind = isDirectory ? TNyListingKind::Directory : TNyListingKind::File;
    entry.RawLine = line;
    return entry;
}

std::string LocalBaseName(const std::string& remoteName)
{
    size_t separator = remoteName.find_last_of("/\\");
    std::string name = separator == std::string::npos ? remoteName : remoteName.substr(separator + 1);
    if (name == "." || name == "..")
        return {};
    return name;
}
