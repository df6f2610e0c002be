#include "NyDosListing.h"

#include <string>

#include "NyListingText.h"

namespace {
constexpr std::string_view DirectoryMark = "<DIR>";
// "<DIR>" stands at the left of a column that the sizes fill from the right,
// and one blank follows the column.
constexpr size_t BlanksAfterDirectoryMark = 10;

// "MM-DD-YY" or "MM-DD-YYYY"; two-digit years before 70 are in this century.
bool DatePart(std::string_view text, int& year, int& month, int& day)
{
    if ((text.size() != 8 && text.size() != 10) || text[2] != '-' || text[5] != '-')
        return false;
    const auto m = TNyListingText::Number(text.substr(0, 2));
    const auto d = TNyListingText::Number(text.substr(3, 2));
    const auto y = TNyListingText::Number(text.substr(6));
    if (!m || !d || !y)
        return false;
    month = static_cast<int>(*m);
    day = static_cast<int>(*d);
    year = static_cast<int>(*y);
    if (text.size() == 8)
        year += year < 70 ? 2000 : 1900;
    return true;
}

// "HH:MM" with an optional AM or PM.
bool TimePart(std::string_view text, int& hour, int& minute)
{
    bool am = false;
    bool pm = false;
    if (text.size() > 2) {
        const std::string_view suffix = text.substr(text.size() - 2);
        am = suffix == "AM" || suffix == "am";
        pm = suffix == "PM" || suffix == "pm";
        if (am || pm)
            text.remove_suffix(2);
    }
    if (text.size() != 5 || text[2] != ':')
        return false;
    const auto h = TNyListingText::Number(text.substr(0, 2));
    const auto m = TNyListingText::Number(text.substr(3, 2));
    if (!h || !m)
        return false;
    hour = static_cast<int>(*h);
    minute = static_cast<int>(*m);
    if (am || pm) {
        if (hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + (pm ? 12 : 0);
    }
    return true;
}
}

bool TNyDosListing::Parse(std::string_view line, TNyListingEntry& entry)
{
    const auto fields = TNyListingText::Fields(line, 3);
    if (fields.size() < 3)
        return false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    if (!DatePart(fields[0].Text, year, month, day) || !TimePart(fields[1].Text, hour, minute))
        return false;
    const auto modified = TNyListingText::Time(year, month, day, hour, minute);
    if (!modified)
        return false;
    TNyListingEntry parsed;
    size_t nameStart = fields[2].End + 1;
    if (fields[2].Text == DirectoryMark) {
        parsed.Kind = TNyListingKind::Directory;
        const size_t columnEnd = fields[2].End + BlanksAfterDirectoryMark;
        const bool blankColumn = line.size() > columnEnd
            && line.substr(fields[2].End, BlanksAfterDirectoryMark).find_first_not_of(' ') == std::string_view::npos;
        // Without the column's blanks (a server of its own layout) the name follows the blanks.
        nameStart = blankColumn ? columnEnd : line.find_first_not_of(' ', fields[2].End);
    } else {
        const auto size = TNyListingText::Number(fields[2].Text);
        if (!size)
            return false;
        parsed.Kind = TNyListingKind::File;
        parsed.Size = *size;
    }
    if (nameStart == std::string_view::npos || nameStart >= line.size())
        return false;
    parsed.Name = std::string(line.substr(nameStart));
    parsed.Modified = modified;
    parsed.RawLine = std::string(line);
    entry = std::move(parsed);
    return true;
}
