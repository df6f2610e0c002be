#include "NyFtpJsonListing.h"

#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "NyListing.h"

namespace {
using TJson = nlohmann::ordered_json;

bool IsUtf8(const std::string& text)
{
    try {
        static_cast<void>(TJson(text).dump());
        return true;
    } catch (const TJson::type_error&) {
        return false;
    }
}

std::string HexOf(const std::string& bytes)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += Digits[byte >> 4];
        hex += Digits[byte & 0x0f];
    }
    return hex;
}

// RFC 3339 in UTC: 2026-12-30T10:00:00Z.
std::string TimeText(std::chrono::sys_seconds time)
{
    using namespace std::chrono;
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss<seconds> clock(time - day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
        static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
    return text;
}
}

TNyFtpJsonListing::TNyFtpJsonListing(int handle, bool asciiOnly)
    : FAsciiOnly(asciiOnly)
    , FOutput(handle)
{
}

void TNyFtpJsonListing::Take(const TNyListingEntry& entry)
{
    if (entry.Name.empty())
        return;
    FOutput.Append(Line(entry, FAsciiOnly));
    FOutput.Append('\n');
}

void TNyFtpJsonListing::Finish()
{
    FOutput.Flush();
}

std::string TNyFtpJsonListing::Line(const TNyListingEntry& entry, bool asciiOnly)
{
    TJson line;
    // The serializer puts U+FFFD in place of each bad sequence.
    line["name"] = entry.Name;
    if (!IsUtf8(entry.Name))
        line["name_hex"] = HexOf(entry.Name);
    line["type"] = TNyListing::KindName(entry.Kind);
    line["size"] = entry.Size >= 0 ? TJson(entry.Size) : TJson(nullptr);
    line["modified"] = entry.Modified ? TJson(TimeText(*entry.Modified)) : TJson(nullptr);
    line["target"] = entry.LinkTarget.empty() ? TJson(nullptr) : TJson(entry.LinkTarget);
    return line.dump(-1, ' ', asciiOnly, TJson::error_handler_t::replace);
}
