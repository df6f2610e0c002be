// Hostile SOCKS proxies between the client and an FTP server: the scripted
// peer is the proxy, and after a granted request it plays the server on the
// same connection. The exact bytes of every request and most failures are
// NySocksTest's tables (tests/tcp/NySocksTest.cpp), against TNyTCPClient; the
// rows those tables cover name their row there and run here against nyftp
// only. The rest run against the FTP component too.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "HostileRun.h"

namespace {
// Runs nyftp, and for some rows the FTP component too, through a scripted SOCKS proxy and compares
// the outcome with a table row. Rows builds the table: Refused and Granted fill in what the rows
// of each kind share, and the loops and assignments after them set credentials, host and over-long
// fields. CheckHostileRow then plays one row per test. The request builders below serve the
// scripts only for their sizes: a script reads as many bytes as the client's request must have,
// then answers. A builder whose length differs from the real request would put the script out of
// step with the client.
const std::string ProxiedHost = "server.invalid";
// Port 21 as two bytes, high byte first: 0 * 256 + 21.
const std::string PortBytes = Bytes({ 0, 21 });
// Version 5, one method offered, method 0 (no authentication).
const std::string MethodRequest = Bytes({ 5, 1, 0 });
// Version 5, one method offered, method 2 (user name and password); it goes with the rows that set
// SocksUser.
const std::string PasswordMethodRequest = Bytes({ 5, 1, 2 });
const std::string BoundIPv4 = Bytes({ 5, 0, 0, 1, 127, 0, 0, 1, 0, 21 });
// A SOCKS 4 reply starts with 0, not with 4, and status 90 means granted; port and address fill it
// up to 8 bytes.
const std::string Socks4Granted = Bytes({ 0, 90, 0, 0, 0, 0, 0, 0 });

// Address type 3 sends the host as a name behind a one-byte length, so a host may have at most 255
// bytes here. For server.invalid that is 5 + 14 + 2 = 21 bytes.
std::string ConnectRequest(const std::string& host = ProxiedHost)
{
    return Bytes({ 5, 1, 0, 3, static_cast<int>(host.size()) }) + host + PortBytes;
}

std::string Socks4ARequest()
{
    return Bytes({ 4, 1, 0, 21, 0, 0, 0, 1, 0 }) + ProxiedHost + Bytes({ 0 });
}

// The leading 1 is the version of the password exchange, not of SOCKS. Each field has a one-byte
// length before it: alice and secret make 1 + 1 + 5 + 1 + 6 = 14 bytes.
std::string AuthRequest(const std::string& user, const std::string& password)
{
    return Bytes({ 1, static_cast<int>(user.size()) }) + user + Bytes({ static_cast<int>(password.size()) }) + password;
}

// After a granted request: the server's side, a login and a SIZE.
void ServeSize(TScriptedPeer& p)
{
    // The size 42 is what Granted expects as the result, so the two must change together.
    Login(p).ExpectLine("SIZE " + RemotePath).Send("213 42\r\n");
}

// A SOCKS 5 proxy that takes the method and then answers the connect request with `reply`.
std::function<void(TScriptedPeer&)> ConnectAnswered(std::string reply)
{
    // The reply is captured by value because the script runs after this function has returned.
    return [reply](TScriptedPeer& p) {
        // The length read is that of a request for ProxiedHost; a row with another host needs a
        // script of its own.
        p.ReadBytes(MethodRequest.size()).Send(Bytes({ 5, 0 })).ReadBytes(ConnectRequest().size()).Send(reply);
    };
}

// A row whose SIZE fails while connecting, with the control connection closed afterwards. The
// component's expected text is the exception's class, a colon and the message, the tool's the
// message alone. An empty coveredBy means that no other table has the row.
THostileRow Refused(std::string name, std::function<void(TScriptedPeer&)> proxy, std::string exception,
    std::string message, std::string coveredBy, TSocksVersion version = svSocks5)
{
    return { .Name = std::move(name),
        .Command = THostileCommand::Size,
        .Server = std::move(proxy),
        .Control = TControlAfter::Closed,
        .Component = exception + ": " + message,
        .ToolError = message,
        .Step = TToolStep::Connect,
        .ByProxy = true,
        .Socks = version,
        .ComponentCoveredBy = std::move(coveredBy) };
}

// A row whose proxy lets the client through. The script has to end with ServeSize, since the
// expected 42 comes from there.
THostileRow Granted(std::string name, std::function<void(TScriptedPeer&)> proxy, std::string coveredBy,
    TSocksVersion version = svSocks5)
{
    return { .Name = std::move(name),
        .Command = THostileCommand::Size,
        .Server = std::move(proxy),
        .Component = "ok: 42",
        .ToolOutput = "42\n",
        .Socks = version,
        .ComponentCoveredBy = std::move(coveredBy) };
}

std::vector<THostileRow> Rows()
{
    const char* const versionError = "ENySocksVersionError";
    const char* const methodError = "ENySocksAuthMethodError";
    const char* const methodMessage = "Invalid socks authentication method.";
    std::vector<THostileRow> rows = {
        Refused(
            "Socks5WrongVersionInMethodReply",
            [](TScriptedPeer& p) {
                // Method 0 would be acceptable, so only the version byte can cause the error.
                p.ReadBytes(MethodRequest.size()).Send(Bytes({ 4, 0 }));
            },
            versionError, "Socks server answered with version 4 instead of 5.", ""),
        Refused("Socks5WrongVersionInConnectReply", ConnectAnswered(Bytes({ 4, 0, 0, 1, 127, 0, 0, 1, 0, 21 })),
            versionError, "Socks server answered with version 4 instead of 5.", ""),
        Refused(
            "Socks4AWrongVersion",
            [](TScriptedPeer& p) {
                // Status 90 would grant the request; the wrong first byte must still refuse it.
                p.ReadBytes(Socks4ARequest().size()).Send(Bytes({ 4, 90, 0, 0, 0, 0, 0, 0 }));
            },
            versionError, "Socks server answered with version 4 instead of 0.", "", svSocks4A),
        Refused(
            "Socks5Method255",
            [](TScriptedPeer& p) {
                // 255 is the protocol's answer for "none of the offered methods".
                p.ReadBytes(MethodRequest.size()).Send(Bytes({ 5, 255 }));
            },
            methodError, methodMessage, "Socks5NoAcceptableMethod"),
        Refused(
            "Socks5MethodNotOffered",
            [](TScriptedPeer& p) {
                // Without a user name the client offers method 0 alone, so choosing 2 must fail
                // just as 255 does.
                p.ReadBytes(MethodRequest.size()).Send(Bytes({ 5, 2 }));
            },
            methodError, methodMessage, "Socks5ProxyWantsPassword"),
        Refused("Socks5UnknownAddressType", ConnectAnswered(Bytes({ 5, 0, 0, 2, 127, 0, 0, 1, 0, 21 })),
            "ENySocksServerAddressError", "Address type not supported.", "Socks5BoundAddressType2"),
        Granted(
            "Socks5BytesOneAtATime",
            [](TScriptedPeer& p) {
                p.ReadBytes(MethodRequest.size()).SendInChunks(Bytes({ 5, 0 }), 1, 1);
                // The client has to gather all 10 bytes before it goes on. Address bytes left
                // unread would be taken for the start of the server's greeting.
                p.ReadBytes(ConnectRequest().size()).SendInChunks(BoundIPv4, 1, 1);
                ServeSize(p);
            },
            ""),
        Granted(
            "Socks4ABytesOneAtATime",
            [](TScriptedPeer& p) {
                // Here too the whole 8-byte reply must be consumed before the server's greeting is
                // read.
                p.ReadBytes(Socks4ARequest().size()).SendInChunks(Socks4Granted, 1, 1);
                ServeSize(p);
            },
            "", svSocks4A),
    };

    THostileRow authFailed = Refused(
        "Socks5AuthenticationFails",
        [](TScriptedPeer& p) {
            p.ReadBytes(PasswordMethodRequest.size()).Send(Bytes({ 5, 2 }));
            // In the password exchange status 0 accepts and any other value, here 1, refuses.
            p.ReadBytes(AuthRequest("alice", "secret").size()).Send(Bytes({ 1, 1 }));
        },
        "ENySocksAuthError", "Authentication error to socks server.", "Socks5CredentialsRefused");
    // These must have the lengths of the credentials in the script above, which counts the bytes
    // it reads by them.
    authFailed.SocksUser = "alice";
    authFailed.SocksPassword = "secret";
    rows.push_back(authFailed);

    struct TStatus {
        int Code;
        const char* Exception;
        const char* Message;
    };
    // Codes 1 to 8 are the failures SOCKS 5 defines; 9 lies outside them and stands for the
    // unknown ones.
    for (const TStatus& s :
        std::initializer_list<TStatus> { { 1, "ENySocksServerGeneralError", "General SOCKS server failure." },
            { 2, "ENySocksServerPermissionError", "Connection not allowed by ruleset." },
            { 3, "ENySocksServerNetUnreachableError", "Network unreachable." },
            { 4, "ENySocksServerHostUnreachableError", "Host unreachable." },
            { 5, "ENySocksServerConnectionRefusedError", "Connection refused." },
            { 6, "ENySocksServerTTLExpiredError", "TTL expired." },
            { 7, "ENySocksServerCommandError", "Command not supported." },
            { 8, "ENySocksServerAddressError", "Address type not supported." },
            { 9, "ENySocksUnknownError", "Unknown socks error." } }) {
        // The same name serves as this row's name and as the name of the covering row.
        const std::string name = "Socks5Reply" + std::to_string(s.Code);
        rows.push_back(Refused(
            name, ConnectAnswered(Bytes({ 5, s.Code, 0, 1, 127, 0, 0, 1, 0, 21 })), s.Exception, s.Message, name));
    }
    // 91 to 93 are the refusals of SOCKS 4, next to 90 for granted; 0 is none of these and must
    // give the unknown error.
    for (const TStatus& s :
        std::initializer_list<TStatus> { { 91, "ENySocksRequestFailed", "Request rejected or failed." },
            { 92, "ENySocksRequestServerFailed", "Request rejected because SOCKS server cannot connect." },
            { 93, "ENySocksRequestIdentFailed",
                "Request rejected because the client program and identd report different user-ids." },
            { 0, "ENySocksUnknownError", "Unknown socks error." } }) {
        // The code is copied into the script because s refers to an element of a list that is gone
        // when the script runs.
        rows.push_back(Refused(
            "Socks4AStatus" + std::to_string(s.Code),
            [code = s.Code](TScriptedPeer& p) {
                p.ReadBytes(Socks4ARequest().size()).Send(Bytes({ 0, code, 0, 0, 0, 0, 0, 0 }));
            },
            s.Exception, s.Message, "Socks4Status" + std::to_string(s.Code), svSocks4A));
    }

    // One-byte length fields: 255 bytes go out whole, 256 are refused before a byte is sent.
    const std::string long255(255, 'h');
    THostileRow fields255 = Granted(
        "Socks5FieldsOf255Bytes",
        [long255](TScriptedPeer& p) {
            p.ReadBytes(PasswordMethodRequest.size()).Send(Bytes({ 5, 2 }));
            // With both fields at their limit this is 1 + 1 + 255 + 1 + 255 = 513 bytes, and the
            // connect request below is 5 + 255 + 2 = 262.
            p.ReadBytes(AuthRequest(long255, long255).size()).Send(Bytes({ 1, 0 }));
            p.ReadBytes(ConnectRequest(long255).size()).Send(BoundIPv4);
            ServeSize(p);
        },
        "Socks5FieldsOf255Bytes");
    fields255.Host = long255;
    fields255.SocksUser = long255;
    fields255.SocksPassword = long255;
    rows.push_back(fields255);

    const std::string long256(256, 'h');
    // Member picks the row's field that gets the over-long value, so one loop body serves host,
    // user and password.
    struct TField {
        const char* RowName;
        const char* Field;
        const char* CoveredBy;
        std::string THostileRow::*Member;
    };
    for (const TField& field :
        std::initializer_list<TField> { { "Socks5HostOf256Bytes", "host", "Socks5HostTooLong", &THostileRow::Host },
            { "Socks5UserOf256Bytes", "user name", "Socks5UserNameTooLong", &THostileRow::SocksUser },
            { "Socks5PasswordOf256Bytes", "password", "Socks5PasswordTooLong", &THostileRow::SocksPassword } }) {
        // The script never answers; it reads until the client closes the connection.
        THostileRow row = Refused(
            field.RowName, [](TScriptedPeer& p) { p.Accept().ReadUntilClose(); }, "ENySocksFieldTooLong",
            std::string("SOCKS ") + field.Field + " is longer than 255 bytes.", field.CoveredBy);
        // Short credentials go in first and the long value replaces one field afterwards. In the
        // other order "u" or "p" would overwrite it.
        row.SocksUser = "u";
        row.SocksPassword = "p";
        row.*field.Member = long256;
        row.NothingSent = true;
        rows.push_back(row);
    }
    return rows;
}

class HostileSocks : public ::testing::TestWithParam<THostileRow> { };

TEST_P(HostileSocks, EndsAsAUserExpects)
{
    CheckHostileRow(GetParam());
}

// The row's name becomes part of the test's name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, HostileSocks, ::testing::ValuesIn(Rows()),
    [](const ::testing::TestParamInfo<THostileRow>& info) { return info.param.Name; });
}
