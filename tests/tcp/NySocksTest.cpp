/*
 * Checks the SOCKS 4, 4A and 5 negotiation of a TCP client byte by byte, then against real
 * proxies. In the scripted tests a table row holds the settings and the exchanges: ScriptProxy
 * turns the exchanges into a peer's script, ConfigureThroughProxy points the client at that peer,
 * and OpenConnection runs the negotiation. After the client has closed, ExpectRequestsThenNothing
 * compares what the proxy received with the same exchanges. The remaining tests look at events,
 * name resolution and password hiding, and at the settings object itself.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "BytePattern.h"
#include "ConnectionFixture.h"
#include "ConnectionTrace.h"
#include "LoopbackPort.h"
#include "NyMessages.h"
#include "NySocks.h"
#include "NyTCPClient.h"
#include "ScriptedPeer.h"
#include "SocksProxyFixture.h"

namespace {

// Narrows each value to one byte, so 255 becomes the byte 0xFF. Zero bytes are kept, since they
// are appended one at a time and not read from a zero-terminated literal.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

// The server the proxy is asked to reach: port 0x1234 goes on the wire as 0x12 0x34.
const int32_t TargetPort = 0x1234;
const std::string TargetPortBytes = Bytes({ 0x12, 0x34 });
const std::string NineLetterHost = "abcdefghi";
const std::string GreetingLine = "220 the server speaks";
const std::string Greeting = GreetingLine + "\r\n";

// The second byte of this eight-byte reply carries the result: 90 grants the request, while 91 to
// 93 are the refusals tried in FailureCases.
const std::string Socks4Granted = Bytes({ 0, 90, 0, 0, 0, 0, 0, 0 });
// Version 5, a count of one method, and the method itself: 0 for no authentication here, 2 for
// user name and password in the next constant. As a single method is offered, a proxy that picks
// another one has not accepted the offer.
const std::string Socks5NoAuthRequest = Bytes({ 5, 1, 0 });
const std::string Socks5PasswordMethodRequest = Bytes({ 5, 1, 2 });
// The 9 is the length of NineLetterHost and has to change with it. The whole request is 5 + 9 + 2
// = 16 bytes.
const std::string Socks5ConnectNineLetters = Bytes({ 5, 1, 0, 3, 9 }) + NineLetterHost + TargetPortBytes;
// A success reply with an IPv4 bound address: four header bytes, four address bytes and two port
// bytes. The client must consume all ten, or the rest would turn up in front of the server's
// greeting.
const std::string Socks5BoundIPv4 = Bytes({ 5, 0, 0, 1, 10, 0, 0, 1, 0x04, 0x38 });

// One request the client must send and the proxy's answer to it.
struct TExchange {
    std::string Request;
    std::string Reply;
};

// The defaults describe a SOCKS 5 connect to the nine-letter host without authentication, so an
// empty {} in the tables stands for exactly that and a row names just what differs.
struct TSettings {
    TSocksVersion Version = svSocks5;
    TSocksAuthentication Authentication = saNoAuthentication;
    std::string Host = NineLetterHost;
    std::string UserID {};
    std::string Password {};
};

// Two hosts are involved: Host and Port of the client name the server to reach, while SocksInfo
// holds the address of the proxy, to which the TCP connection itself goes.
void ConfigureThroughProxy(TNyTCPClient& client, const TSettings& settings, const char* proxyHost, uint16_t proxyPort)
{
    client.Host = settings.Host;
    client.Port = TargetPort;
    client.SocksInfo().Version = settings.Version;
    client.SocksInfo().Authentication = settings.Authentication;
    client.SocksInfo().UserID = settings.UserID;
    client.SocksInfo().Password = settings.Password;
    client.SocksInfo().Host = proxyHost;
    client.SocksInfo().Port = proxyPort;
}

// The proxy reads each request and answers it; afterwards it keeps reading
// until the client closes, so that anything sent beyond the script shows.
void ScriptProxy(TScriptedPeer& proxy, const std::vector<TExchange>& exchanges, const std::string& afterLastReply,
    bool closeAfterScript)
{
    for (size_t i = 0; i < exchanges.size(); ++i) {
        // Reads as many bytes as the expected request has. A longer request therefore leaves its
        // surplus for the final read, where ExpectRequestsThenNothing finds it.
        proxy.ReadBytes(exchanges[i].Request.size());
        // The last reply and the server's first bytes go out in one Send, so they can reach the
        // client together. A client that read past the end of the reply would swallow part of the
        // greeting. With no exchanges the loop does not run and nothing is sent.
        const std::string reply = exchanges[i].Reply + (i + 1 == exchanges.size() ? afterLastReply : "");
        if (!reply.empty())
            proxy.Send(reply);
    }
    if (closeAfterScript)
        proxy.Close();
    proxy.ReadUntilClose();
    proxy.Start();
}

// Call it after the client has closed, because the proxy's script ends by reading until that
// close. Received(0) yields the next read of the first connection on each call: for a plain SOCKS
// 5 run these are 3 bytes, then 16, then the empty rest.
void ExpectRequestsThenNothing(TScriptedPeer& proxy, const std::vector<TExchange>& exchanges)
{
    ASSERT_TRUE(proxy.Finished()) << proxy.Error();
    for (const TExchange& exchange : exchanges)
        EXPECT_EQ(proxy.Received(0), exchange.Request);
    EXPECT_EQ(proxy.Received(0), "") << "bytes sent beyond the negotiation";
}

// One negotiation that must succeed. Exchanges serves twice, as the proxy's script and as the
// expected requests.
struct TConversationCase {
    const char* Name;
    TSettings Settings;
    std::vector<TExchange> Exchanges;
};

void PrintTo(const TConversationCase& c, std::ostream* os)
{
    *os << c.Name;
}

class SocksConversationTest : public testing::TestWithParam<TConversationCase> { };

TEST_P(SocksConversationTest, SendsTheExactRequestsAndLeavesTheServerBytes)
{
    const TConversationCase& c = GetParam();
    TScriptedPeer proxy;
    ScriptProxy(proxy, c.Exchanges, Greeting, false);
    TNyTCPClient client(nullptr);
    ConfigureThroughProxy(client, c.Settings, TScriptedPeer::Address(), proxy.Port());

    client.OpenConnection();

    // The greeting directly follows the last reply, so a reply parsed one byte too short or too
    // long would spoil this line. The empty buffer checked next shows that nothing else was left
    // behind.
    EXPECT_EQ(client.ReadLine(), GreetingLine);
    EXPECT_EQ(client.BufferedInputSize(), 0);
    client.CloseConnection();
    ExpectRequestsThenNothing(proxy, c.Exchanges);
}

// One value, two outcomes: SOCKS 4 cuts this user ID to 255 bytes, and SOCKS 5 without
// authentication ignores it. Long255 is the longest text a one-byte length can describe.
const std::string User300(300, 'u');
const std::string Long255(255, 'x');

INSTANTIATE_TEST_SUITE_P(Requests, SocksConversationTest,
    testing::Values(TConversationCase { "Socks4EmptyUser", { .Version = svSocks4, .Host = "127.0.0.1" },
                        { { Bytes({ 4, 1, 0x12, 0x34, 127, 0, 0, 1, 0 }), Socks4Granted } } },
        TConversationCase { "Socks4ResolvesTheName", { .Version = svSocks4, .Host = "localhost", .UserID = "id" },
            { { Bytes({ 4, 1, 0x12, 0x34, 127, 0, 0, 1 }) + "id" + Bytes({ 0 }), Socks4Granted } } },
        TConversationCase { "Socks4UserIDCutTo255", { .Version = svSocks4, .Host = "127.0.0.1", .UserID = User300 },
            { { Bytes({ 4, 1, 0x12, 0x34, 127, 0, 0, 1 }) + std::string(255, 'u') + Bytes({ 0 }), Socks4Granted } } },
        TConversationCase { "Socks4ANineLetterHost", { .Version = svSocks4A },
            { { Bytes({ 4, 1, 0x12, 0x34, 0, 0, 0, 1, 0 }) + NineLetterHost + Bytes({ 0 }), Socks4Granted } } },
        TConversationCase { "Socks4ADottedHostSentAsName",
            { .Version = svSocks4A, .Host = "127.0.0.1", .UserID = "me" },
            { { Bytes({ 4, 1, 0x12, 0x34, 0, 0, 0, 1 }) + "me" + Bytes({ 0 }) + "127.0.0.1" + Bytes({ 0 }),
                Socks4Granted } } },
        TConversationCase { "Socks5BoundIPv4", {},
            { { Socks5NoAuthRequest, Bytes({ 5, 0 }) }, { Socks5ConnectNineLetters, Socks5BoundIPv4 } } },
        TConversationCase { "Socks5BoundDomainName", {},
            { { Socks5NoAuthRequest, Bytes({ 5, 0 }) },
                { Socks5ConnectNineLetters, Bytes({ 5, 0, 0, 3, 11 }) + "proxy.local" + Bytes({ 0x04, 0x38 }) } } },
        TConversationCase { "Socks5BoundIPv6", {},
            { { Socks5NoAuthRequest, Bytes({ 5, 0 }) },
                { Socks5ConnectNineLetters,
                    Bytes({ 5, 0, 0, 4 }) + std::string(15, '\0') + Bytes({ 1, 0x04, 0x38 }) } } },
        TConversationCase { "Socks5IPv6HostAsSixteenBytes", { .Version = svSocks5, .Host = "2001:db8::5" },
            { { Socks5NoAuthRequest, Bytes({ 5, 0 }) },
                { Bytes({ 5, 1, 0, 4, 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5 }) + TargetPortBytes,
                    Socks5BoundIPv4 } } },
        TConversationCase { "Socks5DottedHostSentAsName", { .Version = svSocks5, .Host = "127.0.0.1" },
            { { Socks5NoAuthRequest, Bytes({ 5, 0 }) },
                { Bytes({ 5, 1, 0, 3, 9 }) + "127.0.0.1" + TargetPortBytes, Socks5BoundIPv4 } } },
        // Without the password method the user name is never sent, so its length does not matter.
        TConversationCase { "Socks5NoAuthIgnoresUserName",
            { .Version = svSocks5, .Host = NineLetterHost, .UserID = User300 },
            { { Socks5NoAuthRequest, Bytes({ 5, 0 }) }, { Socks5ConnectNineLetters, Socks5BoundIPv4 } } },
        TConversationCase { "Socks5UserPassword",
            { .Version = svSocks5,
                .Authentication = saUsernamePassword,
                .Host = NineLetterHost,
                .UserID = "alice",
                .Password = "secret" },
            { { Socks5PasswordMethodRequest, Bytes({ 5, 2 }) },
                { Bytes({ 1, 5 }) + "alice" + Bytes({ 6 }) + "secret", Bytes({ 1, 0 }) },
                { Socks5ConnectNineLetters, Socks5BoundIPv4 } } },
        TConversationCase { "Socks5EmptyUserPassword", { .Version = svSocks5, .Authentication = saUsernamePassword },
            { { Socks5PasswordMethodRequest, Bytes({ 5, 2 }) }, { Bytes({ 1, 0, 0 }), Bytes({ 1, 0 }) },
                { Socks5ConnectNineLetters, Socks5BoundIPv4 } } },
        TConversationCase { "Socks5FieldsOf255Bytes",
            { .Version = svSocks5,
                .Authentication = saUsernamePassword,
                .Host = Long255,
                .UserID = Long255,
                .Password = Long255 },
            { { Socks5PasswordMethodRequest, Bytes({ 5, 2 }) },
                { Bytes({ 1, 255 }) + Long255 + Bytes({ 255 }) + Long255, Bytes({ 1, 0 }) },
                { Bytes({ 5, 1, 0, 3, 255 }) + Long255 + TargetPortBytes, Socks5BoundIPv4 } } }),
    [](const testing::TestParamInfo<TConversationCase>& info) { return std::string(info.param.Name); });

// Gives every exception class a test with the same signature, so that a table can store it as a
// plain function pointer. The cast also accepts classes derived from E.
template <class E> bool Is(const std::exception& e)
{
    return dynamic_cast<const E*>(&e) != nullptr;
}

// One negotiation that must fail, with the exception and the exact text it raises. Empty Exchanges
// mean that the client has to give up before it sends anything.
struct TFailureCase {
    std::string Name;
    TSettings Settings;
    std::vector<TExchange> Exchanges;
    // The proxy closes after its last reply; otherwise the connection stays for the caller to close.
    bool ProxyCloses;
    bool (*IsExpected)(const std::exception&);
    std::string Message;
};

// The names end up in GoogleTest's test names, so each must be unique and made of letters, digits
// and underscores; this is why codes are appended as plain numbers.
std::vector<TFailureCase> FailureCases()
{
    const TSettings socks4 { .Version = svSocks4, .Host = "127.0.0.1" };
    const TSettings withPassword { .Version = svSocks5,
        .Authentication = saUsernamePassword,
        .Host = NineLetterHost,
        .UserID = "alice",
        .Password = "secret" };
    const std::string socks4Request = Bytes({ 4, 1, 0x12, 0x34, 127, 0, 0, 1, 0 });
    const TExchange noAuthAccepted { Socks5NoAuthRequest, Bytes({ 5, 0 }) };
    const TExchange passwordMethodAccepted { Socks5PasswordMethodRequest, Bytes({ 5, 2 }) };
    // The 5 and the 6 are the lengths of "alice" and "secret" and must follow any change to
    // withPassword.
    const std::string authRequest = Bytes({ 1, 5 }) + "alice" + Bytes({ 6 }) + "secret";

    std::vector<TFailureCase> cases;
    struct TCode {
        int Code;
        bool (*IsExpected)(const std::exception&);
        const char* Message;
    };
    // The code goes into the second byte of the reply. The values 91, 92 and 93 have an exception
    // class of their own; 0, 89 and 255 lie on both sides of the known codes and must all end as
    // the unknown error.
    for (const TCode& s :
        std::initializer_list<TCode> { { 91, Is<ENySocksRequestFailed>, "Request rejected or failed." },
            { 92, Is<ENySocksRequestServerFailed>, "Request rejected because SOCKS server cannot connect." },
            { 93, Is<ENySocksRequestIdentFailed>,
                "Request rejected because the client program and identd report different user-ids." },
            { 0, Is<ENySocksUnknownError>, "Unknown socks error." },
            { 89, Is<ENySocksUnknownError>, "Unknown socks error." },
            { 255, Is<ENySocksUnknownError>, "Unknown socks error." } })
        cases.push_back({ "Socks4Status" + std::to_string(s.Code), socks4,
            { { socks4Request, Bytes({ 0, s.Code, 0, 0, 0, 0, 0, 0 }) } }, false, s.IsExpected, s.Message });
    // Codes 1 to 8 each map to their own exception, while 9, the first one past them, and 255 are
    // unknown. The rest of the reply is well formed, so the code alone causes the failure: 5, 5,
    // 0, 1 and an address must give "Connection refused."
    for (const TCode& r :
        std::initializer_list<TCode> { { 1, Is<ENySocksServerGeneralError>, "General SOCKS server failure." },
            { 2, Is<ENySocksServerPermissionError>, "Connection not allowed by ruleset." },
            { 3, Is<ENySocksServerNetUnreachableError>, "Network unreachable." },
            { 4, Is<ENySocksServerHostUnreachableError>, "Host unreachable." },
            { 5, Is<ENySocksServerConnectionRefusedError>, "Connection refused." },
            { 6, Is<ENySocksServerTTLExpiredError>, "TTL expired." },
            { 7, Is<ENySocksServerCommandError>, "Command not supported." },
            { 8, Is<ENySocksServerAddressError>, "Address type not supported." },
            { 9, Is<ENySocksUnknownError>, "Unknown socks error." },
            { 255, Is<ENySocksUnknownError>, "Unknown socks error." } })
        cases.push_back({ "Socks5Reply" + std::to_string(r.Code), {},
            { noAuthAccepted, { Socks5ConnectNineLetters, Bytes({ 5, r.Code, 0, 1, 127, 0, 0, 1, 0, 21 }) } }, false,
            r.IsExpected, r.Message });

    // The method in the proxy's reply must be the one the client offered. Answering 2 to an offer
    // of 0, 0 to an offer of 2, or 255 to either breaks that and raises the same error.
    const auto methodError = Is<ENySocksAuthMethodError>;
    const char* const methodMessage = "Invalid socks authentication method.";
    cases.push_back({ "Socks5ProxyWantsPassword", {}, { { Socks5NoAuthRequest, Bytes({ 5, 2 }) } }, false, methodError,
        methodMessage });
    cases.push_back({ "Socks5NoAcceptableMethod", {}, { { Socks5NoAuthRequest, Bytes({ 5, 255 }) } }, false,
        methodError, methodMessage });
    cases.push_back({ "Socks5PasswordMethodNotTaken", withPassword,
        { { Socks5PasswordMethodRequest, Bytes({ 5, 0 }) } }, false, methodError, methodMessage });
    // Here the method is agreed and the second byte of the credentials reply is 1 in place of 0,
    // which is an authentication error and no longer a method error.
    cases.push_back(
        { "Socks5CredentialsRefused", withPassword, { passwordMethodAccepted, { authRequest, Bytes({ 1, 1 }) } }, false,
            Is<ENySocksAuthError>, "Authentication error to socks server." });

    // Address types other than IPv4, domain name and IPv6 cannot be parsed.
    for (int addressType : { 0, 2, 5 })
        cases.push_back({ "Socks5BoundAddressType" + std::to_string(addressType), {},
            { noAuthAccepted, { Socks5ConnectNineLetters, Bytes({ 5, 0, 0, addressType, 127, 0, 0, 1, 0, 21 }) } },
            false, Is<ENySocksServerAddressError>, "Address type not supported." });

    // A proxy that closes early is reported differently by version: SOCKS 5 turns it into this
    // error at each stage tried below, whereas the SOCKS 4 cases expect the connection's own
    // graceful-close exception.
    const auto respondError = Is<ENySocksServerRespondError>;
    const char* const respondMessage = "Socks server did not respond.";
    const auto closed = Is<ENyConnClosedGracefully>;
    const char* const closedMessage = "Connection Closed Gracefully.";
    cases.push_back(
        { "Socks5ClosesAfterMethodRequest", {}, { { Socks5NoAuthRequest, "" } }, true, respondError, respondMessage });
    // One byte of the two-byte method reply arrives, so a partial reply must fail just like a
    // missing one.
    cases.push_back({ "Socks5ClosesInMethodReply", {}, { { Socks5NoAuthRequest, Bytes({ 5 }) } }, true, respondError,
        respondMessage });
    cases.push_back({ "Socks5ClosesAfterAuthRequest", withPassword, { passwordMethodAccepted, { authRequest, "" } },
        true, respondError, respondMessage });
    cases.push_back({ "Socks5ClosesAfterConnectRequest", {}, { noAuthAccepted, { Socks5ConnectNineLetters, "" } }, true,
        respondError, respondMessage });
    // Three of the four address bytes arrive and no port: the result code already says success,
    // yet the negotiation must still fail.
    cases.push_back({ "Socks5ClosesInBoundAddress", {},
        { noAuthAccepted, { Socks5ConnectNineLetters, Bytes({ 5, 0, 0, 1, 127, 0, 0 }) } }, true, respondError,
        respondMessage });
    // The length byte announces 11 bytes and 5 follow before the close.
    cases.push_back({ "Socks5ClosesInBoundName", {},
        { noAuthAccepted, { Socks5ConnectNineLetters, Bytes({ 5, 0, 0, 3, 11 }) + "proxy" } }, true, respondError,
        respondMessage });
    cases.push_back({ "Socks4ClosesAfterRequest", socks4, { { socks4Request, "" } }, true, closed, closedMessage });
    // Four of the eight reply bytes arrive. The 90 among them must not count as success, since the
    // reply is incomplete.
    cases.push_back(
        { "Socks4ClosesInReply", socks4, { { socks4Request, Bytes({ 0, 90, 0, 0 }) } }, true, closed, closedMessage });

    // Four address bytes: an IPv6 address is refused before any byte goes out.
    const auto noIPv6 = Is<ENySocksIPv6Unsupported>;
    cases.push_back({ "Socks4IPv6Host", { .Version = svSocks4, .Host = "::1" }, {}, false, noIPv6,
        "SOCKS 4 cannot reach the IPv6 address ::1." });
    cases.push_back({ "Socks4AIPv6Host", { .Version = svSocks4A, .Host = "2001:db8::5" }, {}, false, noIPv6,
        "SOCKS 4A cannot reach the IPv6 address 2001:db8::5." });

    // One-byte length fields: too long is refused before any byte goes out.
    const std::string long256(256, 'x');
    // This is the other side of the Socks5FieldsOf255Bytes case: 255 bytes pass, 256 are refused.
    // No exchange is listed, so the check has to come before the method request, not just before
    // the message that carries the field.
    const auto tooLong = Is<ENySocksFieldTooLong>;
    cases.push_back({ "Socks5HostTooLong", { .Version = svSocks5, .Host = long256 }, {}, false, tooLong,
        "SOCKS host is longer than 255 bytes." });
    // Needs the password method: without it the user name is not sent, and its length does not
    // matter.
    cases.push_back({ "Socks5UserNameTooLong",
        { .Version = svSocks5,
            .Authentication = saUsernamePassword,
            .Host = NineLetterHost,
            .UserID = long256,
            .Password = "p" },
        {}, false, tooLong, "SOCKS user name is longer than 255 bytes." });
    cases.push_back({ "Socks5PasswordTooLong",
        { .Version = svSocks5,
            .Authentication = saUsernamePassword,
            .Host = NineLetterHost,
            .UserID = "u",
            .Password = long256 },
        {}, false, tooLong, "SOCKS password is longer than 255 bytes." });
    return cases;
}

void PrintTo(const TFailureCase& c, std::ostream* os)
{
    *os << c.Name;
}

class SocksFailureTest : public testing::TestWithParam<TFailureCase> { };

TEST_P(SocksFailureTest, RaisesTheFailureOfTheTable)
{
    // GetParam refers to the table's row, which serves as the proxy's script before the connect
    // and as the expectation after it.
    const TFailureCase& c = GetParam();
    TScriptedPeer proxy;
    ScriptProxy(proxy, c.Exchanges, "", c.ProxyCloses);
    TNyTCPClient client(nullptr);
    ConfigureThroughProxy(client, c.Settings, TScriptedPeer::Address(), proxy.Port());

    try {
        client.OpenConnection();
        // ADD_FAILURE records the failure without leaving the test, so the close and the check of
        // the proxy still run.
        ADD_FAILURE() << "the negotiation succeeded";
    } catch (const std::exception& e) {
        EXPECT_TRUE(c.IsExpected(e)) << "raised: " << e.what();
        EXPECT_EQ(e.what(), c.Message);
    }
    // Only a proxy that closed takes the connection with it.
    EXPECT_EQ(client.Binding().HandleAllocated(), !c.ProxyCloses);
    client.CloseConnection();
    ExpectRequestsThenNothing(proxy, c.Exchanges);
}

INSTANTIATE_TEST_SUITE_P(Table, SocksFailureTest, testing::ValuesIn(FailureCases()),
    [](const testing::TestParamInfo<TFailureCase>& info) { return info.param.Name; });

// The .invalid ending is reserved and does not resolve, so reaching the greeting shows that the
// name went to the proxy as text. The 14 in the request is the length of "target.invalid".
TEST(NegotiateSocks, ReportsTheProxyAndNeverResolvesTheServer)
{
    TScriptedPeer proxy;
    const TExchange method { Socks5NoAuthRequest, Bytes({ 5, 0 }) };
    const TExchange connect { Bytes({ 5, 1, 0, 3, 14 }) + "target.invalid" + TargetPortBytes, Socks5BoundIPv4 };
    ScriptProxy(proxy, { method, connect }, Greeting, false);
    // Declared before the client and so destroyed after it, as Attach requires: the client's
    // handlers and interceptor point into the trace.
    TConnectionTrace trace;
    TNyTCPClient client(nullptr);
    trace.Attach(client);
    ConfigureThroughProxy(client, { .Version = svSocks5, .Host = "target.invalid" }, "localhost", proxy.Port());

    client.OpenConnection();

    // The one name resolved and the address connected to are the proxy's; the server does not
    // appear. "Connected." and OnConnected come last.
    EXPECT_EQ(trace.Events,
        (std::vector<std::string> { "Resolving hostname localhost.", "Connecting to 127.0.0.1.", "intercept connect",
            "Connected.", "OnConnected" }));
    EXPECT_EQ(client.ReadLine(), GreetingLine);
    // The interceptor is attached before the negotiation and sees its bytes.
    EXPECT_EQ(trace.Intercept->Sent, method.Request + connect.Request);
    client.CloseConnection();
    ExpectRequestsThenNothing(proxy, { method, connect });
}

// The resolver stands in for a name with the addresses of GResolved.
std::vector<std::string> GResolved;
// Ignores the name it is asked for, so whatever host a test uses resolves to GResolved; the 0
// reports success. A test must fill GResolved before it connects.
int ResolveToList(const char*, std::vector<std::string>& addresses)
{
    addresses = GResolved;
    return 0;
}

TEST(NegotiateSocks, Socks4SendsTheFirstIPv4AddressOfAName)
{
    // The guard puts the real resolver back when the test ends, also when it ends early.
    TReplaced<decltype(SocketEntries.GetHostByName)> resolver(SocketEntries.GetHostByName, ResolveToList);
    // The IPv6 address comes first on purpose: a client that took the first entry whatever its
    // family would fail here. It has to skip it and send 127, 0, 0, 1.
    GResolved = { "2001:db8::5", "127.0.0.1" };
    const TExchange request { Bytes({ 4, 1, 0x12, 0x34, 127, 0, 0, 1, 0 }), Socks4Granted };
    TScriptedPeer proxy;
    ScriptProxy(proxy, { request }, Greeting, false);
    TNyTCPClient client(nullptr);
    ConfigureThroughProxy(client, { .Version = svSocks4, .Host = "dual.test" }, TScriptedPeer::Address(), proxy.Port());

    client.OpenConnection();

    EXPECT_EQ(client.ReadLine(), GreetingLine);
    client.CloseConnection();
    ExpectRequestsThenNothing(proxy, { request });
}

// With no IPv4 address to pick, the client gives up after connecting to the proxy but before
// sending. The error names the first address in the list, not the host name.
TEST(NegotiateSocks, Socks4RefusesANameWithIPv6AddressesOnlyBeforeSending)
{
    TReplaced<decltype(SocketEntries.GetHostByName)> resolver(SocketEntries.GetHostByName, ResolveToList);
    GResolved = { "2001:db8::5", "::1" };
    TScriptedPeer proxy;
    // Without exchanges the script just reads until the close, so a single byte from the client
    // would show up.
    ScriptProxy(proxy, {}, "", false);
    TNyTCPClient client(nullptr);
    ConfigureThroughProxy(
        client, { .Version = svSocks4, .Host = "v6only.test" }, TScriptedPeer::Address(), proxy.Port());

    try {
        client.OpenConnection();
        ADD_FAILURE() << "the negotiation succeeded";
    } catch (const ENySocksIPv6Unsupported& e) {
        EXPECT_EQ(e.Message(), "SOCKS 4 cannot reach the IPv6 address 2001:db8::5.");
    }
    client.CloseConnection();
    ExpectRequestsThenNothing(proxy, {});
}

// The proxy must get the real password while the interceptor must not see it. Both sides are
// checked, since a client that failed to send the password would pass the interceptor's check as
// well.
TEST(NegotiateSocks, PasswordNeverReachesTheInterceptor)
{
    const std::string password = "hunter2-secret";
    const TExchange method { Socks5PasswordMethodRequest, Bytes({ 5, 2 }) };
    // The 14 is the length of the password and must change with it.
    const TExchange auth { Bytes({ 1, 5 }) + "alice" + Bytes({ 14 }) + password, Bytes({ 1, 0 }) };
    const TExchange connect { Socks5ConnectNineLetters, Socks5BoundIPv4 };
    TScriptedPeer proxy;
    ScriptProxy(proxy, { method, auth, connect }, Greeting, false);
    TConnectionTrace trace;
    TNyTCPClient client(nullptr);
    trace.Attach(client);
    ConfigureThroughProxy(client,
        { .Version = svSocks5,
            .Authentication = saUsernamePassword,
            .Host = NineLetterHost,
            .UserID = "alice",
            .Password = password },
        TScriptedPeer::Address(), proxy.Port());

    client.OpenConnection();

    EXPECT_EQ(client.ReadLine(), GreetingLine);
    EXPECT_EQ(trace.Intercept->Sent.find(password), std::string::npos) << trace.Intercept->Sent;
    // The start of the credentials message and the later connect request are still recorded, so
    // the interceptor stayed attached and missed no more than it should.
    EXPECT_NE(trace.Intercept->Sent.find(Bytes({ 1, 5 }) + "alice"), std::string::npos);
    EXPECT_NE(trace.Intercept->Sent.find(connect.Request), std::string::npos);
    client.CloseConnection();
    ExpectRequestsThenNothing(proxy, { method, auth, connect });
}

TEST(TSocksInfo, AssignCopiesAllSixSettings)
{
    TSocksInfo source;
    source.Authentication = saUsernamePassword;
    source.Host = "proxy.example";
    source.Password = "pw";
    source.Port = 1080;
    source.UserID = "user";
    source.Version = svSocks4A;
    TSocksInfo target;

    target.Assign(source);

    EXPECT_EQ(target.Authentication, saUsernamePassword);
    EXPECT_EQ(target.Host, "proxy.example");
    EXPECT_EQ(target.Password, "pw");
    EXPECT_EQ(target.Port, 1080);
    EXPECT_EQ(target.UserID, "user");
    EXPECT_EQ(target.Version, svSocks4A);
}

// The source is not a TSocksInfo, so Assign has to raise before it touches the target; the host
// set beforehand shows that it did.
TEST(TSocksInfo, AssignFromAnotherClassRaises)
{
    TNySocketHandle handle;
    TSocksInfo target;
    target.Host = "kept";
    EXPECT_THROW(target.Assign(handle), EConvertError);
    EXPECT_EQ(target.Host, "kept");
}

// Through a real proxy the client reaches a loopback server and reads its
// greeting and a long byte pattern after it, intact.
void ExpectServerReachedThrough(const TSettings& settings, uint16_t proxyPort, const char* proxyHost = "127.0.0.1",
    const char* serverAddress = TScriptedPeer::Address())
{
    // Large enough that the data needs many segments, which tests the relay after the negotiation
    // and not just the first read.
    const uint64_t patternSize = 100000;
    TScriptedPeer server(serverAddress);
    server.Send(Greeting).SendPattern(patternSize).ReadUntilClose();
    server.Start();
    TNyTCPClient client(nullptr);
    ConfigureThroughProxy(client, settings, proxyHost, proxyPort);
    // Replaces the fixed TargetPort set by ConfigureThroughProxy, so this line must come after
    // that call: a real proxy really connects to the port it is given.
    client.Port = server.Port();

    client.OpenConnection();

    EXPECT_EQ(client.ReadLine(), GreetingLine);
    std::string pattern(patternSize, '\0');
    // Continues right behind the greeting line, including bytes that ReadLine may have left
    // buffered. FirstMismatch returns -1 when the whole pattern is intact.
    client.ReadExact(pattern.data(), static_cast<int32_t>(pattern.size()));
    EXPECT_EQ(TBytePattern::FirstMismatch(0, pattern.data(), pattern.size()), -1);
    client.CloseConnection();
    // The server's script ends with a read until close, so this also shows that the client's close
    // travelled through the proxy.
    EXPECT_TRUE(server.Finished()) << server.Error();
}

TEST(RealProxy, DanteSocks4AndSocks5)
{
    TDanteProxyFixture dante;
    // Both versions use the same running proxy, each with a fresh server and client.
    for (TSocksVersion version : { svSocks4, svSocks5 }) {
        SCOPED_TRACE(version == svSocks4 ? "SOCKS 4" : "SOCKS 5");
        ExpectServerReachedThrough({ .Version = version, .Host = "127.0.0.1" }, dante.Port());
    }
}

TEST(RealProxy, DanteOnIPv6LoopbackReachesServersOfBothFamilies)
{
    TDanteProxyFixture dante(LoopbackIPv6);
    // The proxy itself is reached over IPv6 in both rounds, so the second one crosses from an IPv6
    // client connection to an IPv4 server. SOCKS 5 is needed because SOCKS 4 has no room for an
    // IPv6 address.
    for (const char* server : { LoopbackIPv6, LoopbackIPv4 }) {
        SCOPED_TRACE(server);
        ExpectServerReachedThrough({ .Version = svSocks5, .Host = server }, dante.Port(), LoopbackIPv6, server);
    }
}

TEST(RealProxy, MicrosocksWithUserNameAndPassword)
{
    TMicrosocksProxyFixture microsocks;
    // User name and password come from the fixture, so they match what the proxy was set up with.
    ExpectServerReachedThrough({ .Version = svSocks5,
                                   .Authentication = saUsernamePassword,
                                   .Host = "127.0.0.1",
                                   .UserID = TMicrosocksProxyFixture::User(),
                                   .Password = TMicrosocksProxyFixture::Password() },
        microsocks.Port());
}

TEST(RealProxy, MicrosocksRefusesWrongCredentials)
{
    TMicrosocksProxyFixture microsocks;
    TNyTCPClient client(nullptr);
    ConfigureThroughProxy(client,
        { .Version = svSocks5,
            .Authentication = saUsernamePassword,
            .Host = "127.0.0.1",
            .UserID = TMicrosocksProxyFixture::User(),
            .Password = "wrong-password" },
        "127.0.0.1", microsocks.Port());
    // A real proxy's refusal must raise the same exception as the scripted
    // Socks5CredentialsRefused case. No server is started, because the negotiation ends before the
    // connect request.
    EXPECT_THROW(client.OpenConnection(), ENySocksAuthError);
    client.CloseConnection();
}

}

namespace {
// SOCKS 5 with a user or a password authenticates with them; SOCKS 5 without
// either, and SOCKS 4 always, ask for no authentication.
TEST(TSocksInfo, CredentialsChooseTheAuthentication)
{
    // The rows cover both credentials, each one alone and neither for SOCKS 5. A SOCKS 4 or 4A row
    // must choose no authentication even though a user is given.
    const struct {
        TSocksVersion Version;
        const char* User;
        const char* Password;
        TSocksAuthentication Expected;
    } rows[] = {
        { svSocks5, "user", "pw", saUsernamePassword },
        { svSocks5, "user", "", saUsernamePassword },
        { svSocks5, "", "pw", saUsernamePassword },
        { svSocks5, "", "", saNoAuthentication },
        { svSocks4, "user", "pw", saNoAuthentication },
        { svSocks4A, "user", "", saNoAuthentication },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.User) + "/" + row.Password + " " + std::to_string(row.Version));
        TSocksInfo info;
        // Set before SetCredentials, whose choice of authentication depends on the version.
        info.Version = row.Version;
        info.SetCredentials(row.User, row.Password);
        EXPECT_EQ(info.Authentication, row.Expected);
        // Both values are kept whatever the authentication: SOCKS 4 sends the user ID without any
        // password method, so dropping it there would change the request.
        EXPECT_EQ(info.UserID, row.User);
        EXPECT_EQ(info.Password, row.Password);
    }
}
}
