#pragma once
// An ftp:// or ftps:// URL as the command line gives it:
// ftp[s]://[user[:password]@]host[:port]/path[;type=a|i|d], the host either a
// name, an IPv4 address or an IPv6 address in brackets ([::1]), with user,
// password and path percent-decoded.
//
// The path is relative to the login directory: each "/"-separated segment
// but the last is a directory to change into, one CWD each, and the last
// segment names the file. Segments are decoded one by one, so "%2F" inside a
// segment is a "/" of that name; a path starting with "/%2F" starts at the
// root ("CWD /" first). Empty segments (a doubled "/") are skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TNyFtpUrl {
public:
    // Raises ENyFtpUsageError when `text` is not such a URL, holds a bad
    // percent escape, port or bracketed host, or a path segment that decodes
    // to something holding CR, LF or NUL (which would end an FTP command early).
    static TNyFtpUrl Parse(std::string_view text);
    // Begins with the ftp:// scheme, in any case.
    static bool LooksLikeUrl(std::string_view text);
    // %XX escapes turned into their bytes; raises ENyFtpUsageError for a bad escape.
    static std::string PercentDecode(std::string_view text);
    // HOST:PORT, or [HOST]:PORT where the host is an IPv6 address.
    static std::string HostAndPort(const std::string& host, int32_t port);
    // Splits "host[:port]" or "[v6]:port" at the port's colon; the brackets are
    // dropped. False for a bracket without its partner or text after "]" that
    // is not ":PORT". `portText` is nullopt without a colon.
    static bool SplitHostPort(std::string_view text, std::string& host, std::optional<std::string_view>& portText);

    // The port an ftps:// URL names when it names none.
    static constexpr int32_t ImplicitTLSPort = 990;

    // ftps://: TLS from the connect on (implicit), port 990 by default.
    bool ImplicitTLS = false;
    bool HasUser = false;
    std::string User;
    bool HasPassword = false;
    std::string Password;
    std::string Host;
    int32_t Port = 21;
    // Decoded as a whole, from its first "/" on, without ";type=": how error
    // lines show the path. Empty when the URL ends after the host.
    std::string Path;
    // The path started with "/%2F": the walk begins with "CWD /".
    bool Absolute = false;
    // The directories to change into, in order, each decoded.
    std::vector<std::string> Folders;
    // The last segment, decoded; empty when the path is empty or ends in "/".
    std::string Name;
    // The letter of a ";type=" at the path's end, lower case: 'a' ASCII, 'i'
    // binary, 'd' a name listing; 0 without one.
    char Type = 0;
};
