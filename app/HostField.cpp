#include "HostField.h"

#include "NyFormat.h"
#include "NyUtils.h"

namespace {
uint16_t ParsePort(std::string_view port)
{
    int64_t value = 0;
    // Digits only: TryParseInt64 would also take a sign.
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port)
        digits = digits && IsDigitChar(c);
    if (!digits || !TryParseInt64(port, value) || value < 1 || value > 65535)
        throw EHostFieldError(Format("Invalid port \"%s\": a port is a number from 1 to 65535", { std::string(port) }));
    return static_cast<uint16_t>(value);
}

// Drops `scheme` from the front of `field` when it stands there, in any letter case.
bool TakeScheme(std::string& field, std::string_view scheme)
{
    if (field.size() < scheme.size() || !SameTextNoCase(std::string_view(field).substr(0, scheme.size()), scheme))
        return false;
    field.erase(0, scheme.size());
    return true;
}
}

THostField ParseHostField(std::string_view text)
{
    std::string field = TrimText(text);
    THostField result;
    if (TakeScheme(field, "ftps://")) {
        result.ImplicitTLS = true;
        result.Port = THostField::ImplicitTLSPort;
    } else {
        TakeScheme(field, "ftp://");
    }
    if (field.starts_with('[')) {
        const size_t close = field.find(']');
        if (close == std::string::npos)
            throw EHostFieldError(Format("Invalid host \"%s\": the \"]\" is missing", { field }));
        result.Host = field.substr(1, close - 1);
        std::string_view rest = std::string_view(field).substr(close + 1);
        if (rest.empty())
            return result;
        if (rest.front() != ':')
            throw EHostFieldError(Format("Invalid host \"%s\": only \":port\" may follow \"]\"", { field }));
        result.Port = ParsePort(rest.substr(1));
        return result;
    }
    const size_t colon = field.find(':');
    if (colon == std::string::npos || field.find(':', colon + 1) != std::string::npos) {
        result.Host = field;
        return result;
    }
    result.Host = field.substr(0, colon);
    result.Port = ParsePort(std::string_view(field).substr(colon + 1));
    return result;
}
