#pragma once
// A server's address as a person gives it, on the command line or in a field:
// ftp[s]://[user[:password]@]host[:port][/path][;type=a|i|d]. The host is a
// name, an IPv4 address or an IPv6 address in brackets ([::1]); user,
// password and path are percent-decoded, the host is taken as written (an
// IPv6 zone stays "%25eth0" or "%lo"). ftp:// is plain, ftps:// TLS from the
// connect on (implicit), port 990 by default; the scheme's case does not matter.
//
// The path is decoded one "/"-separated segment at a time, so "%2F" inside a
// segment is a "/" of that name; a path starting with "/%2F" starts at the
// root. Which segments a program walks through is the program's own choice.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "NyFailure.h"

// What is wrong with an address.
enum class TNyAddressFault : uint8_t {
    // No ftp:// or ftps:// where the address must be a URL.
    NotAUrl,
    // A "%" not followed by two hexadecimal digits.
    BadEscape,
    // A URL without a host.
    NoHost,
    // A "[" without its "]", something other than ":port" after "]", a bracket inside a name or
    // inside the brackets, or a blank or control character in the host.
    BadHost,
    // A port that is not a number from 1 to 65535.
    BadPort,
    // A ";type=" other than a, i or d.
    BadType,
    // A path segment that decodes to something holding CR, LF or NUL, which would end a command line early.
    ControlChar,
    // A host or port that cannot be used, with an "@" past the first "/" while none stands
    // before it: the head of a user part with an unescaped "/", which may be a password's and is
    // not quoted.
    SlashInUserPart,
};

// An address that cannot be used. The message quotes only the bad part (a
// port, a host, a type letter), never a user part that may hold a password.
class ENyAddressError : public ENyTransferUsageError {
public:
    ENyAddressError(TNyAddressFault fault, std::string part, std::string message)
        : ENyTransferUsageError(std::move(message))
        , Fault(fault)
        , Part(std::move(part))
    {
    }
    TNyAddressFault Fault;
    // The text the fault is in: the port's, the type's letters or the host part; empty for the other faults.
    std::string Part;
};

// How much of a URL the text must be.
enum class TNyAddressForm : uint8_t {
    // ftp:// or ftps:// first, a host after it.
    Url,
    // What a person types as a server: blanks at both ends dropped, the scheme
    // may be missing, the host may be empty (the caller decides), and a text
    // with more than one colon outside brackets is an IPv6 address, all of it
    // the host ("::1" is port 21's).
    SchemeOptional,
};

class TNyServerUrl {
public:
    static constexpr uint16_t PlainPort = 21;
    static constexpr uint16_t ImplicitTLSPort = 990;

    // Raises ENyAddressError.
    static TNyServerUrl Parse(std::string_view text, TNyAddressForm form);
    // Begins with ftp:// or ftps://, in any case.
    static bool StartsWithScheme(std::string_view text);
    // %XX escapes turned into their bytes; raises ENyAddressError (BadEscape).
    static std::string PercentDecode(std::string_view text);
    // HOST:PORT, or [HOST]:PORT where the host is an IPv6 address: how a server is shown and keyed.
    static std::string HostAndPort(const std::string& host, int32_t port);
    // ftp://HOST[:PORT]/PATH, or ftps:// for implicit TLS: the port only when it is not the
    // scheme's, the path's bytes percent-encoded but for its "/" and what an address may hold as
    // it is, so that Parse gives back the same host, port and path. Never a user or password.
    static std::string MakeUrl(bool implicitTLS, const std::string& host, int32_t port, std::string_view path);
    // MakeUrl of a path from the root ("/..."), written "/%2F...": a URL's path counts from the
    // login folder (RFC 1738), which need not be "/" and is not known where the path was read
    // from PWD, so the root mark names the same entry for every client that follows the RFC.
    static std::string MakeRootedUrl(
        bool implicitTLS, const std::string& host, int32_t port, std::string_view absolutePath);

    // The text began with a scheme.
    bool HasScheme = false;
    // ftps://: TLS right after the connect.
    bool ImplicitTLS = false;
    bool HasUser = false;
    std::string User;
    bool HasPassword = false;
    std::string Password;
    std::string Host;
    // The text named the port; else Port is the scheme's.
    bool HasPort = false;
    uint16_t Port = PlainPort;
    // Decoded as a whole, from its first "/" on, without ";type=": how messages show the path.
    // Empty when the text ends after the host.
    std::string Path;
    // The path started with "/%2F": it starts at the root.
    bool Absolute = false;
    // The path's segments after its first "/" (and after "%2F" when Absolute), each decoded, empty ones
    // kept: "/a//b/" gives "a", "", "b", "". None when Path is empty.
    std::vector<std::string> Segments;
    // The letter of a ";type=" at the path's end, lower case: 'a' ASCII, 'i' binary, 'd' a name listing;
    // 0 without one.
    char Type = 0;
};
