/*
 * Takes an FTP address apart into scheme, user, host, port, path and type, and builds such
 * addresses from their parts. Parse cuts the text at its first "/" and gives the tail to TakePath,
 * then splits off the user part and gives the rest to TakeHostAndPort; both fill the same
 * TNyServerUrl. Splitting comes before percent-decoding, so an encoded separator stays part of a
 * name or password. A fault leaves through Fail as an ENyAddressError, so no half-filled result is
 * returned.
 */
#include "NyServerUrl.h"

#include <algorithm>

#include "NyFormat.h"
#include "NyUtils.h"

namespace {
constexpr std::string_view PlainScheme = "ftp://";
constexpr std::string_view TLSScheme = "ftps://";

const char* const NotAUrlText = "Invalid URL: it must start with ftp:// or ftps://";
// Fail passes these texts through Format, so a percent sign meant literally is doubled.
const char* const BadEscapeText = "Invalid URL: a \"%%\" must be followed by two hexadecimal digits";
const char* const NoHostText = "Invalid URL: it names no host";
const char* const UnclosedBracketText = "Invalid host \"%s\": the \"]\" is missing";
const char* const AfterBracketText = "Invalid host \"%s\": only \":port\" may follow \"]\"";
const char* const BracketInNameText = "Invalid host \"%s\": brackets go only around an IPv6 address";
const char* const BlankInHostText = "Invalid host \"%s\": a host holds no blanks or control characters";
const char* const BadPortText = "Invalid port \"%s\": a port is a number from 1 to 65535";
const char* const BadTypeText = "Invalid type \"%s\" after \";type=\": a, i or d expected";
const char* const ControlCharText = "Invalid path: a name holds CR, LF or NUL, which cannot go into a command";
const char* const SlashInUserPartText = "Invalid host or port: a \"/\" in a user name or password must be written %%2F";

bool HasSchemeAt(std::string_view text, std::string_view scheme)
{
    return text.size() >= scheme.size() && SameTextNoCase(text.substr(0, scheme.size()), scheme);
}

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

// `part` is both quoted in the message and kept in the exception. Callers pass it empty where the
// text has no place for it.
[[noreturn]] void Fail(TNyAddressFault fault, std::string_view part, const char* text)
{
    throw ENyAddressError(fault, std::string(part), Format(text, { part }));
}

// One segment of the path, decoded; refused when it could not stand in a command line.
std::string DecodeSegment(std::string_view segment)
{
    // The check must follow the decoding: "a%0D%0Ab" looks harmless until it has become a name
    // with a line break in it.
    std::string decoded = TNyServerUrl::PercentDecode(segment);
    if (decoded.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        Fail(TNyAddressFault::ControlChar, {}, ControlCharText);
    return decoded;
}

uint16_t ParsePort(std::string_view text)
{
    int64_t port = 0;
    // Digits only: TryParseInt64 would also take a sign.
    bool digits = !text.empty();
    for (char c : text)
        digits = digits && IsDigitChar(c);
    // The range is checked before the cast to 16 bits, where 65557 would wrap round to 21. An
    // empty text, as in "host:", is refused too.
    if (!digits || !TryParseInt64(text, port) || port < 1 || port > 65535)
        Fail(TNyAddressFault::BadPort, text, BadPortText);
    return static_cast<uint16_t>(port);
}

// "/path[;type=x]": the type, the whole path and its segments.
void TakePath(TNyServerUrl& url, std::string_view path)
{
    // Only an unescaped ";type=" is the URL's own: "%3Btype=a" is part of a name.
    constexpr std::string_view typeMark = ";type=";
    // The last ";" is the one tested, so "/a;b;type=i" gives the path "/a;b" and type i, while
    // "/a;b" keeps its ";" as part of the name.
    const size_t mark = path.rfind(';');
    if (mark != std::string_view::npos && SameTextNoCase(path.substr(mark, typeMark.size()), typeMark)) {
        const std::string_view letter = path.substr(mark + typeMark.size());
        if (letter.size() != 1 || std::string_view("aidAID").find(letter[0]) == std::string_view::npos)
            Fail(TNyAddressFault::BadType, letter, BadTypeText);
        // Setting bit 0x20 lowers the letter: "I" (0x49) becomes "i" (0x69). The check above has
        // let through only a, i and d in either case.
        url.Type = static_cast<char>(letter[0] | 0x20);
        path = path.substr(0, mark);
    }
    url.Path = TNyServerUrl::PercentDecode(path);

    // `path` starts with the "/" at which Parse cut it, so dropping one character is in range.
    std::string_view segments = path.substr(1);
    constexpr std::string_view rootMark = "%2F";
    // An encoded slash at the very start marks a path from the server's root: "/%2Fetc/x" sets
    // Absolute and leaves the segments "etc" and "x". It must be seen before decoding, which would
    // make it look like any other "/".
    if (segments.size() >= rootMark.size() && SameTextNoCase(segments.substr(0, rootMark.size()), rootMark)) {
        url.Absolute = true;
        segments = segments.substr(rootMark.size());
    }
    // Each piece is decoded only after the cut, so "a%2Fb" is one segment named "a/b". Empty
    // pieces are kept: "/a/" gives "a" and "", and "/" gives a single empty segment.
    for (size_t end = segments.find('/'); end != std::string_view::npos; end = segments.find('/')) {
        url.Segments.push_back(DecodeSegment(segments.substr(0, end)));
        segments = segments.substr(end + 1);
    }
    url.Segments.push_back(DecodeSegment(segments));
}

// "host[:port]" or "[v6][:port]".
void TakeHostAndPort(TNyServerUrl& url, std::string_view authority, TNyAddressForm form)
{
    std::string_view portText;
    bool hasPort = false;
    // "[::1]:2121" gives host "::1" and port text "2121". The brackets are dropped here;
    // HostAndPort and MakeUrl put them back.
    if (authority.starts_with('[')) {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos)
            Fail(TNyAddressFault::BadHost, authority, UnclosedBracketText);
        url.Host = std::string(authority.substr(1, close - 1));
        if (url.Host.find('[') != std::string::npos)
            Fail(TNyAddressFault::BadHost, authority, BracketInNameText);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                Fail(TNyAddressFault::BadHost, authority, AfterBracketText);
            portText = after.substr(1);
            hasPort = true;
        }
    } else {
        const size_t colon = authority.find(':');
        // Two colons without brackets mean an IPv6 address in typed text, so "fe80::1" is all host
        // and has no port. As a strict URL it is cut at the first colon, and ParsePort then
        // refuses ":1".
        const bool bareIPv6 = form == TNyAddressForm::SchemeOptional && colon != std::string_view::npos
            && authority.find(':', colon + 1) != std::string_view::npos;
        if (bareIPv6 || colon == std::string_view::npos) {
            url.Host = std::string(authority);
        } else {
            url.Host = std::string(authority.substr(0, colon));
            portText = authority.substr(colon + 1);
            hasPort = true;
        }
        if (url.Host.find_first_of("[]") != std::string::npos)
            Fail(TNyAddressFault::BadHost, authority, BracketInNameText);
    }
    // Shown as host:port and typed in again, a blank at either end would be trimmed away: another host.
    if (std::any_of(
            url.Host.begin(), url.Host.end(), [](char c) { return static_cast<unsigned char>(c) <= 32 || c == 127; }))
        Fail(TNyAddressFault::BadHost, authority, BlankInHostText);
    // With the scheme optional an empty host is let through, so the caller has to expect one.
    if (url.Host.empty() && form == TNyAddressForm::Url)
        Fail(TNyAddressFault::NoHost, {}, NoHostText);
    if (hasPort) {
        url.Port = ParsePort(portText);
        url.HasPort = true;
    }
}
}

TNyServerUrl TNyServerUrl::Parse(std::string_view text, TNyAddressForm form)
{
    TNyServerUrl url;
    // Typed text: the blanks a paste brings at either end are not the server's.
    const std::string whole = form == TNyAddressForm::SchemeOptional ? TrimText(text) : std::string(text);
    std::string_view rest = whole;
    if (HasSchemeAt(rest, TLSScheme)) {
        rest = rest.substr(TLSScheme.size());
        url.HasScheme = true;
        url.ImplicitTLS = true;
        // This is only the default; a port in the text replaces it later and sets HasPort.
        url.Port = ImplicitTLSPort;
    } else if (HasSchemeAt(rest, PlainScheme)) {
        rest = rest.substr(PlainScheme.size());
        url.HasScheme = true;
    } else if (form == TNyAddressForm::Url) {
        Fail(TNyAddressFault::NotAUrl, {}, NotAUrlText);
    }

    const size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    // The path is taken first, so a fault in it is the one reported when the host is wrong as
    // well. Without a "/" the path members keep their initial values.
    if (slash != std::string_view::npos)
        TakePath(url, rest.substr(slash));

    // The last "@" ends the user part, so an unescaped "@" in a password still works.
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        // The first ":" ends the user name, so a password may hold more of them: "u:a:b@host"
        // gives user "u" and password "a:b". A lone "u:" sets HasPassword with an empty password,
        // unlike "u".
        const size_t colon = userInfo.find(':');
        url.HasUser = true;
        url.User = PercentDecode(userInfo.substr(0, colon));
        if (colon != std::string_view::npos) {
            url.HasPassword = true;
            url.Password = PercentDecode(userInfo.substr(colon + 1));
        }
    }
    // With an "@" only past the first "/", the host part may be the head of a password that held a
    // "/": a fault in it is told without quoting it.
    if (at == std::string_view::npos && slash != std::string_view::npos
        && rest.find('@', slash) != std::string_view::npos) {
        try {
            TakeHostAndPort(url, authority, form);
        } catch (const ENyAddressError& error) {
            // Other faults, such as NoHost, pass on unchanged.
            if (error.Fault != TNyAddressFault::BadHost && error.Fault != TNyAddressFault::BadPort)
                throw;
            Fail(TNyAddressFault::SlashInUserPart, {}, SlashInUserPartText);
        }
        return url;
    }
    TakeHostAndPort(url, authority, form);
    return url;
}

bool TNyServerUrl::StartsWithScheme(std::string_view text)
{
    return HasSchemeAt(text, PlainScheme) || HasSchemeAt(text, TLSScheme);
}

// Decodes in a single pass, so "%2541" becomes "%41" and not "A". A "+" stays a plus sign.
// Passwords come through here, and the failure quotes none of the text.
std::string TNyServerUrl::PercentDecode(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" at its end gives -1 and is refused. The
        // second is read only when the first is valid.
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low < 0)
            Fail(TNyAddressFault::BadEscape, {}, BadEscapeText);
        result += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return result;
}

std::string TNyServerUrl::HostAndPort(const std::string& host, int32_t port)
{
    // A colon is taken as the sign of an IPv6 address, so `host` must come without a port or
    // brackets: "::1" and 21 give "[::1]:21".
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string TNyServerUrl::MakeUrl(bool implicitTLS, const std::string& host, int32_t port, std::string_view path)
{
    static const char* const hexDigits = "0123456789ABCDEF";
    std::string url = implicitTLS ? "ftps://" : "ftp://";
    // The host as Parse takes it: an IPv6 address in brackets, its zone as it is.
    url += host.find(':') != std::string::npos ? "[" + host + "]" : host;
    // The scheme's own port is left out, since Parse sets it again for ftps when none is written.
    if (port != (implicitTLS ? ImplicitTLSPort : PlainPort))
        url += ":" + std::to_string(port);
    if (!path.starts_with('/'))
        url += '/';
    for (const char c : path) {
        // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 127 too.
        const auto byte = static_cast<unsigned char>(c);
        // Everything else is encoded byte by byte: "/a b" becomes "/a%20b". Encoding ";" and "%"
        // keeps a file named "x;type=a" from being read back as a type and lets PercentDecode
        // restore the name.
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            url += c;
        } else {
            url += '%';
            url += hexDigits[byte >> 4];
            url += hexDigits[byte & 0x0F];
        }
    }
    return url;
}

std::string TNyServerUrl::MakeRootedUrl(
    bool implicitTLS, const std::string& host, int32_t port, std::string_view absolutePath)
{
    // The mark goes right after the path's first "/", unencoded.
    const std::string start = MakeUrl(implicitTLS, host, port, "/");
    return start + "%2F" + MakeUrl(implicitTLS, host, port, absolutePath).substr(start.size());
}
