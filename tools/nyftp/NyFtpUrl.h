#pragma once
// An ftp:// URL as the command line gives it:
// ftp://[user[:password]@]host[:port]/path[;type=a|i|d], with user, password
// and path percent-decoded.

#include <cstdint>
#include <string>
#include <string_view>

class TNyFtpUrl {
public:
    // Raises ENyFtpUsageError when `text` is not such a URL or holds a bad
    // percent escape or port.
    static TNyFtpUrl Parse(std::string_view text);
    // %XX escapes turned into their bytes; raises ENyFtpUsageError for a bad escape.
    static std::string PercentDecode(std::string_view text);

    bool HasUser = false;
    std::string User;
    bool HasPassword = false;
    std::string Password;
    std::string Host;
    int32_t Port = 21;
    // Decoded, from its first "/" on, without ";type="; empty when the URL ends after the host.
    std::string Path;
    // The letter of a ";type=" at the path's end, lower case: 'a' ASCII, 'i'
    // binary, 'd' a name listing; 0 without one.
    char Type = 0;

    // The part of Path after its last "/"; empty when Path ends in "/".
    std::string BaseName() const;
    // Path ends in "/": the URL names a folder.
    bool NamesFolder() const { return !Path.empty() && Path.back() == '/'; }
};
