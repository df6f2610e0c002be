#include "NyListingText.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace {
// YYYYMMDDHHMMSS: the form MachineTime reads.
constexpr const char* MachineTimeLayout = "%04d%02u%02u%02d%02d%02d";
}

std::vector<TNyListingText::TField> TNyListingText::Fields(std::string_view line, size_t limit)
{
    std::vector<TField> fields;
    size_t at = 0;
    while (fields.size() < limit) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        if (at == line.size())
            break;
        const size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t')
            ++at;
        fields.push_back({ line.substr(start, at - start), at });
    }
    return fields;
}

std::optional<int64_t> TNyListingText::Number(std::string_view text)
{
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

int TNyListingText::Month(std::string_view text)
{
    static constexpr std::array<std::string_view, 12> Names
        = { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec" };
    if (text.size() != 3)
        return 0;
    char lower[3];
    for (size_t i = 0; i < 3; ++i)
        lower[i] = static_cast<char>(text[i] >= 'A' && text[i] <= 'Z' ? text[i] - 'A' + 'a' : text[i]);
    for (size_t i = 0; i < Names.size(); ++i)
        if (std::string_view(lower, 3) == Names[i])
            return static_cast<int>(i) + 1;
    return 0;
}

std::optional<std::chrono::sys_seconds> TNyListingText::Time(
    int year, int month, int day, int hour, int minute, int second)
{
    using namespace std::chrono;
    const year_month_day date { std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
        std::chrono::day(static_cast<unsigned>(day)) };
    // 60 seconds: a leap second as some servers write it.
    if (!date.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    return sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
}

std::optional<std::chrono::sys_seconds> TNyListingText::MachineTime(std::string_view text)
{
    if (text.size() < 14 || (text.size() > 14 && text[14] != '.'))
        return std::nullopt;
    int parts[6] = {};
    const size_t widths[6] = { 4, 2, 2, 2, 2, 2 };
    size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        const auto value = Number(text.substr(at, widths[i]));
        if (!value)
            return std::nullopt;
        parts[i] = static_cast<int>(*value);
        at += widths[i];
    }
    return Time(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
}

std::string TNyListingText::MachineTimeText(std::chrono::sys_seconds time)
{
    return UtcTimeText(time, MachineTimeLayout);
}

std::string TNyListingText::UtcTimeText(std::chrono::sys_seconds time, const char* layout)
{
    using namespace std::chrono;
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss<seconds> clock(time - day);
    char text[64];
    std::snprintf(text, sizeof text, layout, static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
        static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
        static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
    return text;
}
