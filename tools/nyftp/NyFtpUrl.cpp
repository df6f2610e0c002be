#include "NyFtpUrl.h"

#include "NyFormat.h"
#include "NyFtpErrors.h"
#include "NyFtpMessages.h"
#include "NyUtils.h"

namespace {
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One segment of the path, decoded; refused when it could not stand in a command line.
std::string DecodeSegment(std::string_view segment)
{
    std::string decoded = TNyFtpUrl::PercentDecode(segment);
    if (decoded.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw ENyFtpUsageError(NyFtpMessages::ControlCharInPath);
    return decoded;
}
}

std::string TNyFtpUrl::PercentDecode(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low < 0)
            throw ENyFtpUsageError(NyFtpMessages::BadPercentEscape);
        result += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return result;
}

std::string TNyFtpUrl::HostAndPort(const std::string& host, int32_t port)
{
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool TNyFtpUrl::SplitHostPort(std::string_view text, std::string& host, std::optional<std::string_view>& portText)
{
    portText.reset();
    std::string_view rest;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos)
            return false;
        host = std::string(text.substr(1, close - 1));
        rest = text.substr(close + 1);
        if (!rest.empty() && rest[0] != ':')
            return false;
    } else {
        const size_t colon = text.find(':');
        host = std::string(text.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
        if (host.find_first_of("[]") != std::string::npos)
            return false;
    }
    if (!rest.empty())
        portText = rest.substr(1);
    return true;
}

namespace {
constexpr std::string_view PlainScheme = "ftp://";
constexpr std::string_view TLSScheme = "ftps://";

bool HasScheme(std::string_view text, std::string_view scheme)
{
    return text.size() >= scheme.size() && SameTextNoCase(text.substr(0, scheme.size()), scheme);
}
}

bool TNyFtpUrl::LooksLikeUrl(std::string_view text)
{
    return HasScheme(text, PlainScheme) || HasScheme(text, TLSScheme);
}

TNyFtpUrl TNyFtpUrl::Parse(std::string_view text)
{
    TNyFtpUrl url;
    std::string_view rest;
    if (HasScheme(text, PlainScheme)) {
        rest = text.substr(PlainScheme.size());
    } else if (HasScheme(text, TLSScheme)) {
        rest = text.substr(TLSScheme.size());
        url.ImplicitTLS = true;
        url.Port = ImplicitTLSPort;
    } else {
        throw ENyFtpUsageError(NyFtpMessages::NotAnFtpUrl);
    }
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) {
        std::string_view path = rest.substr(slash);
        // Only an unescaped ";type=" is the URL's own: "%3Btype=a" is part of a name.
        constexpr std::string_view typeMark = ";type=";
        const size_t mark = path.rfind(';');
        if (mark != std::string_view::npos && SameTextNoCase(path.substr(mark, typeMark.size()), typeMark)) {
            const std::string_view letter = path.substr(mark + typeMark.size());
            if (letter.size() != 1 || std::string_view("aidAID").find(letter[0]) == std::string_view::npos)
                throw ENyFtpUsageError(Format(NyFtpMessages::BadUrlType, { letter }));
            url.Type = static_cast<char>(letter[0] | 0x20);
            path = path.substr(0, mark);
        }
        url.Path = PercentDecode(path);

        std::string_view segments = path.substr(1);
        constexpr std::string_view rootMark = "%2F";
        if (segments.size() >= rootMark.size() && SameTextNoCase(segments.substr(0, rootMark.size()), rootMark)) {
            url.Absolute = true;
            segments = segments.substr(rootMark.size());
        }
        for (size_t end = segments.find('/'); end != std::string_view::npos; end = segments.find('/')) {
            if (std::string folder = DecodeSegment(segments.substr(0, end)); !folder.empty())
                url.Folders.push_back(std::move(folder));
            segments = segments.substr(end + 1);
        }
        url.Name = DecodeSegment(segments);
    }

    // The last "@" ends the user part, so an unescaped "@" in a password still works.
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view userInfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        size_t colon = userInfo.find(':');
        url.HasUser = true;
        url.User = PercentDecode(userInfo.substr(0, colon));
        if (colon != std::string_view::npos) {
            url.HasPassword = true;
            url.Password = PercentDecode(userInfo.substr(colon + 1));
        }
    }

    std::optional<std::string_view> portText;
    if (!SplitHostPort(authority, url.Host, portText))
        throw ENyFtpUsageError(NyFtpMessages::BadHostInUrl);
    if (url.Host.empty())
        throw ENyFtpUsageError(NyFtpMessages::NoHostInUrl);
    if (portText) {
        int64_t port = 0;
        if (portText->empty() || !IsDigitChar((*portText)[0]) || !TryParseInt64(*portText, port) || port < 1
            || port > 65535)
            throw ENyFtpUsageError(Format(NyFtpMessages::BadPort, { *portText }));
        url.Port = static_cast<int32_t>(port);
    }
    return url;
}
