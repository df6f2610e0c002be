#include "NyUnixListing.h"

#include <string>

#include "NyListingText.h"

namespace {
// Permission fields, then the date: a line has at most this many before the name.
constexpr size_t MaxFieldsBeforeName = 10;

bool IsModeText(std::string_view text)
{
    if (text.size() < 10 || std::string_view("-dlcbpsDn").find(text[0]) == std::string_view::npos)
        return false;
    for (size_t i = 1; i < 10; ++i)
        if (std::string_view("rwxsStTl-").find(text[i]) == std::string_view::npos)
            return false;
    // An access-list or extended-attribute mark may follow.
    return text.size() == 10 || (text.size() == 11 && std::string_view("+@.").find(text[10]) != std::string_view::npos);
}

TNyListingKind KindOf(char type)
{
    switch (type) {
    case '-':
        return TNyListingKind::File;
    case 'd':
        return TNyListingKind::Directory;
    case 'l':
        return TNyListingKind::Link;
    default:
        return TNyListingKind::Other;
    }
}

// "HH:MM" into hour and minute.
bool ClockTime(std::string_view text, int& hour, int& minute)
{
    if (text.size() < 4 || text.size() > 5 || text[text.size() - 3] != ':')
        return false;
    const auto h = TNyListingText::Number(text.substr(0, text.size() - 3));
    const auto m = TNyListingText::Number(text.substr(text.size() - 2));
    if (!h || !m)
        return false;
    hour = static_cast<int>(*h);
    minute = static_cast<int>(*m);
    return true;
}

// Month, day and time or year at fields[i..i+2]; the time of that date.
std::optional<std::chrono::sys_seconds> DateAt(
    const std::vector<TNyListingText::TField>& fields, size_t i, std::chrono::sys_seconds now)
{
    using namespace std::chrono;
    const int month = TNyListingText::Month(fields[i].Text);
    const auto day = TNyListingText::Number(fields[i + 1].Text);
    if (month == 0 || !day || *day < 1 || *day > 31)
        return std::nullopt;
    const std::string_view last = fields[i + 2].Text;
    int hour = 0;
    int minute = 0;
    if (ClockTime(last, hour, minute)) {
        // Without a year the date lies in the last twelve months.
        const int thisYear = static_cast<int>(year_month_day(floor<days>(now)).year());
        auto time = TNyListingText::Time(thisYear, month, static_cast<int>(*day), hour, minute);
        if (time && *time > now + days(1))
            time = TNyListingText::Time(thisYear - 1, month, static_cast<int>(*day), hour, minute);
        return time;
    }
    const auto year = TNyListingText::Number(last);
    if (!year || last.size() != 4)
        return std::nullopt;
    return TNyListingText::Time(static_cast<int>(*year), month, static_cast<int>(*day));
}
}

bool TNyUnixListing::Parse(std::string_view line, TNyListingEntry& entry, std::chrono::sys_seconds now)
{
    const auto fields = TNyListingText::Fields(line, MaxFieldsBeforeName);
    if (fields.size() < 5 || !IsModeText(fields[0].Text))
        return false;
    // The first month, day and time-or-year after a size: owner and group
    // before it may be missing or numbers, so no field count can tell.
    for (size_t date = 2; date + 2 < fields.size(); ++date) {
        const auto modified = DateAt(fields, date, now);
        if (!modified)
            continue;
        const size_t nameStart = fields[date + 2].End + 1;
        if (nameStart > line.size())
            return false;
        std::string_view sizeText = fields[date - 1].Text;
        size_t ownerEnd = date - 1;
        const bool device = date >= 3 && fields[date - 2].Text.ends_with(',');
        if (device)
            ownerEnd = date - 2;
        else if (sizeText.find(',') != std::string_view::npos)
            ownerEnd = date - 1; // "major,minor" in one field
        else if (!TNyListingText::Number(sizeText))
            continue;
        TNyListingEntry parsed;
        parsed.RawLine = std::string(line);
        parsed.Kind = KindOf(fields[0].Text[0]);
        parsed.Permissions = std::string(fields[0].Text.substr(1, 9));
        parsed.Modified = modified;
        const bool sizeIsDevice = device || sizeText.find(',') != std::string_view::npos;
        if (!sizeIsDevice)
            parsed.Size = *TNyListingText::Number(sizeText);
        // Between the mode and the size: link count, owner, group, each maybe missing.
        size_t next = 1;
        if (next < ownerEnd && TNyListingText::Number(fields[next].Text) && ownerEnd - next > 1)
            ++next;
        if (next < ownerEnd)
            parsed.Owner = std::string(fields[next++].Text);
        if (next < ownerEnd)
            parsed.Group = std::string(fields[next++].Text);
        std::string_view name = line.substr(nameStart);
        if (parsed.Kind == TNyListingKind::Link) {
            // A link always points somewhere: an arrow with nothing after it is part of the name.
            const size_t arrow = name.find(" -> ");
            if (arrow != std::string_view::npos && arrow + 4 < name.size()) {
                parsed.LinkTarget = std::string(name.substr(arrow + 4));
                name = name.substr(0, arrow);
            }
        }
        if (name.empty())
            return false;
        parsed.Name = std::string(name);
        entry = std::move(parsed);
        return true;
    }
    return false;
}
