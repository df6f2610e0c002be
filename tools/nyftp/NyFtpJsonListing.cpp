/*
 * Turns each named entry into one JSON object and passes it, with a line feed, to a block writer
 * that Finish flushes after the last entry.
 */
#include "NyFtpJsonListing.h"

#include <nlohmann/json.hpp>

#include "NyFtpMessages.h"
#include "NyFtpText.h"
#include "NyListing.h"
#include "NyListingText.h"

namespace {
using TJson = nlohmann::ordered_json;

// Lets the serializer judge: dump without a handler throws type_error on a bad sequence, which is
// just what the replace handler in Line would alter.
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
        // A plain char may be signed, and a negative value would index before Digits; as unsigned,
        // 0xe9 gives "e9".
        const auto byte = static_cast<unsigned char>(c);
        hex += Digits[byte >> 4];
        hex += Digits[byte & 0x0f];
    }
    return hex;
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
    // A negative size becomes null, while 0 stays a real size.
    line["size"] = entry.Size >= 0 ? TJson(entry.Size) : TJson(nullptr);
    line["modified"] = entry.Modified ? TJson(TNyListingText::UtcTimeText(*entry.Modified, NyFtpMessages::JsonTime))
                                      : TJson(nullptr);
    line["target"] = entry.LinkTarget.empty() ? TJson(nullptr) : TJson(entry.LinkTarget);
    // Indent -1 keeps the object on one line. The replace handler also covers a bad link target,
    // which gets no hex twin.
    return line.dump(-1, ' ', asciiOnly, TJson::error_handler_t::replace);
}
