/*
 * Checks how TNyTCPClient opens, reports, fails and closes connections, using real sockets on the
 * loopback addresses. In the usual flow, a scripted peer or a refusing port is set up first, a
 * client gets its Host, Port and options, and the trace attached to it collects the events to
 * compare with a literal list. Failures that loopback cannot produce on demand come from replacing
 * entries in the global SocketEntries table, through which the client reaches the system. The
 * replacement functions are plain function pointers, so they share state through namespace globals
 * that must be reset between tests. Scripted peers are checked with Finished() only after the
 * client has closed, because their scripts wait for that close.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ConnectionFixture.h"
#include "ConnectionTrace.h"
#include "LoopbackPort.h"
#include "NyMessages.h"
#include "NySocketLibrary.h"
#include "NyTCPClient.h"
#include "RefusedPort.h"
#include "ScriptedPeer.h"
#include "UnansweredPort.h"

namespace {

using TEvents = std::vector<std::string>;

struct TConnectCase {
    const char* Host;
    // Where the peer listens, the address the client reaches.
    const char* Listen;
    // The complete event list in order; a missing, extra or reordered event fails the comparison.
    TEvents Events;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter in
// its output, instead of dumping the bytes of the struct.
void PrintTo(const TConnectCase& c, std::ostream* os)
{
    *os << c.Host;
}

class ClientConnectTest : public testing::TestWithParam<TConnectCase> { };

TEST_P(ClientConnectTest, ReportsEachStepAndReadsTheServer)
{
    TScriptedPeer peer(GetParam().Listen);
    // ReadUntilClose keeps the peer's end open after the greeting, so the checks on the binding
    // run against a live connection and the script ends only when the client closes.
    peer.Send("220 hello\r\n").ReadUntilClose();
    peer.Start();
    TConnectionTrace trace;
    TNyTCPClient client(nullptr);
    trace.Attach(client);
    client.Host = GetParam().Host;
    client.Port = peer.Port();

    client.OpenConnection();

    EXPECT_EQ(trace.Events, GetParam().Events);
    EXPECT_EQ(client.Binding().Family(), TNyStack::AddressFamilyOf(GetParam().Listen));
    EXPECT_EQ(client.Binding().PeerIP(), GetParam().Listen);
    // Nothing sets BoundIP here, so the local address comes from the system. For a loopback
    // destination it picks the same address as source, which is why Listen serves for both ends.
    EXPECT_EQ(client.Binding().IP(), GetParam().Listen);
    EXPECT_EQ(client.Binding().PeerPort(), peer.Port());
    EXPECT_NE(client.Binding().Port(), 0);
    EXPECT_EQ(trace.Intercept->Binding(), &client.Binding());
    EXPECT_EQ(client.ReadLine(), "220 hello");
    client.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

INSTANTIATE_TEST_SUITE_P(Hosts, ClientConnectTest,
    testing::Values(TConnectCase { "127.0.0.1", "127.0.0.1",
                        { "Connecting to 127.0.0.1.", "intercept connect", "Connected.", "OnConnected" } },
        // The loopback name resolves without a lookup but is still a name.
        TConnectCase { "localhost", "127.0.0.1",
            { "Resolving hostname localhost.", "Connecting to 127.0.0.1.", "intercept connect", "Connected.",
                "OnConnected" } },
        TConnectCase { "::1", "::1", { "Connecting to ::1.", "intercept connect", "Connected.", "OnConnected" } }));

struct TFailedConnectCase {
    const char* Name;
    // Chooses which step fails: true makes the bind fail, so no connect is reported; false lets
    // the bind succeed and the connect be refused.
    bool BindFails;
    TEvents Events;
};

void PrintTo(const TFailedConnectCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ClientFailedConnectTest : public testing::TestWithParam<TFailedConnectCase> { };

// Both failures must leave the client as a finished disconnect does: the events reported, no
// socket handle held and IsConnected false, although OnConnected never came.
TEST_P(ClientFailedConnectTest, ClosesTheSocketWithItsReports)
{
    const TRefusedPort refused;
    const TFailedConnectCase& c = GetParam();
    TConnectionTrace trace;
    TNyTCPClient client(nullptr);
    trace.Attach(client);
    // Needed for the Bind case: without a BoundIP the client makes no bind call, as LocalBindTest
    // checks, and the replaced entry would never run.
    client.BoundIP = "127.0.0.1";
    client.Host = "127.0.0.1";
    client.Port = refused.Port();
    // When BindFails is false the entry is replaced with itself, so the refused case still binds
    // through the system and both cases share one path.
    TReplaced<decltype(SocketEntries.Bind)> bind(
        SocketEntries.Bind, c.BindFails ? UnavailableBind : SocketEntries.Bind);

    EXPECT_THROW(client.OpenConnection(), ENySocketError);

    EXPECT_EQ(trace.Events, c.Events);
    EXPECT_FALSE(client.Binding().HandleAllocated());
    EXPECT_FALSE(client.IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Failures, ClientFailedConnectTest,
    testing::Values(TFailedConnectCase { "Refused", false,
                        { "Connecting to 127.0.0.1.", "Disconnecting from 127.0.0.1.", "Not connected.",
                            "OnDisconnected", "intercept disconnect" } },
        // The peer address is not assigned yet, so the report names nobody.
        TFailedConnectCase {
            "Bind", true, { "Disconnecting from .", "Not connected.", "OnDisconnected", "intercept disconnect" } }),
    [](const testing::TestParamInfo<TFailedConnectCase>& info) { return std::string(info.param.Name); });

TEST(TNyTCPClient, RefusedConnectCarriesTheSocketErrorCode)
{
    const TRefusedPort refused;
    TNyTCPClient client(nullptr);
    client.Host = "127.0.0.1";
    client.Port = refused.Port();
    try {
        client.OpenConnection();
        FAIL() << "connect to a closed port succeeded";
    } catch (const ENySocketError& e) {
        // Error codes follow the Winsock numbering, also on a system whose own errno values
        // differ; 10061 is a refused connection.
        EXPECT_EQ(e.ErrorCode, 10061);
    }
}

// A server that never answers the connect: the time limit ends it, as a
// failed connect ends, rather than the system's minutes.
TEST(TNyTCPClient, ConnectThatGetsNoAnswerEndsAtTheTimeLimit)
{
    TUnansweredPort unanswered;
    TConnectionTrace trace;
    TNyTCPClient client(nullptr);
    trace.Attach(client);
    client.Host = "127.0.0.1";
    client.Port = unanswered.Port();
    // Has to be set before OpenConnection, which blocks until the connect succeeds, fails or
    // reaches this limit.
    client.ConnectTimeout = 100;
    try {
        client.OpenConnection();
        FAIL() << "connected";
    } catch (const ENySocketError& e) {
        // 10060 is the Winsock code for a timed out connection, so a caller can tell this ending
        // from a refusal, 10061.
        EXPECT_EQ(e.ErrorCode, 10060);
    }
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(trace.Events,
        (TEvents { "Connecting to 127.0.0.1.", "Disconnecting from 127.0.0.1.", "Not connected.", "OnDisconnected",
            "intercept disconnect" }));
}

// --- names with several addresses -------------------------------------------

// The resolver stands in for a name with the addresses of GResolved, in that order.
TNyStringList GResolved;
// Ignores the name asked for, so a test may use a made-up host such as dual.test without a real
// lookup. Returning 0 reports success, where NoSuchHost returns -1.
int ResolveToList(const char*, std::vector<std::string>& addresses)
{
    addresses = GResolved;
    return 0;
}

// Every socket opened and closed, as "socket <family>" and "close".
std::vector<std::string> GSocketCalls;
// The entries that were in the table before the recorders replaced them. MultiAddressTest::SetUp
// fills them in; a recorder called before that would call through a null pointer.
decltype(TNySocketEntries::Socket) GForwardSocket;
decltype(TNySocketEntries::CloseSocket) GForwardClose;
// Logs the call before forwarding it, so a failed attempt is logged too. The family is written as
// its number: on Linux AF_INET is 2 and AF_INET6 is 10, giving "socket 2" and "socket 10".
int RecordedSocket(int family, int type, int protocol)
{
    GSocketCalls.push_back("socket " + std::to_string(family));
    return GForwardSocket(family, type, protocol);
}
int RecordedClose(int s)
{
    GSocketCalls.push_back("close");
    return GForwardClose(s);
}

// An IPv6 connect fails as for a host out of reach (10065); IPv4 goes on to the system.
decltype(TNySocketEntries::Connect) GForwardConnect;
// Fails in the way a system call does, with the error code set first and then -1 returned, so the
// client reads 10065 as the reason.
int IPv6Unreachable(int s, const sockaddr* address, socklen_t length)
{
    if (address->sa_family == AF_INET6) {
        SocketEntries.SetLastError(10065);
        return -1;
    }
    return GForwardConnect(s, address, length);
}

// Resolver and socket calls replaced for one test, restored after it.
class MultiAddressTest : public testing::Test {
protected:
    // The globals outlive a single test, so the lists are emptied here. The forward pointers must
    // be taken while the table still holds the original entries; taken after RecordSockets, they
    // would make the recorders call themselves without end.
    void SetUp() override
    {
        GResolved.clear();
        GSocketCalls.clear();
        GForwardSocket = SocketEntries.Socket;
        GForwardClose = SocketEntries.CloseSocket;
        GForwardConnect = SocketEntries.Connect;
        SocketEntries.GetHostByName = ResolveToList;
    }
    // Puts back the whole table at once, which also undoes entries that a test body replaced
    // itself, such as Connect or Bind. Clients local to the test body are destroyed before this
    // runs, so they still close through the replaced entries.
    void TearDown() override { SocketEntries = FSaved; }
    // Kept apart from SetUp so that a test decides when logging starts. Sockets opened through the
    // table before this call do not appear in GSocketCalls, so peers and refused ports are created
    // first.
    void RecordSockets()
    {
        SocketEntries.Socket = RecordedSocket;
        SocketEntries.CloseSocket = RecordedClose;
    }

    // Keeps the stack alive for handles made before the client.
    TNyTCPClient FStackHolder { nullptr };
    // Copied while the fixture is constructed, which GoogleTest does afresh for each test and
    // before SetUp, so it holds the entries as they were before the replacements.
    TNySocketEntries FSaved = SocketEntries;
};

TEST_F(MultiAddressTest, TriesEachAddressUntilOneConnects)
{
    TScriptedPeer peer;
    peer.Send("220 over IPv4\r\n").ReadUntilClose();
    peer.Start();
    // Nothing answers on ::1 at the peer's port.
    const TRefusedPort refusing(LoopbackIPv6, peer.Port());
    // The failing address comes first, so the connection can only succeed if the client moves on
    // to the second one.
    GResolved = { "::1", "127.0.0.1" };
    RecordSockets();
    TConnectionTrace trace;
    TNyTCPClient client(nullptr);
    trace.Attach(client);
    client.Host = "dual.test";
    client.Port = peer.Port();

    client.OpenConnection();

    EXPECT_EQ(trace.Events,
        (TEvents { "Resolving hostname dual.test.", "Connecting to ::1.", "Connecting to 127.0.0.1.",
            "intercept connect", "Connected.", "OnConnected" }));
    // The socket opened before the lookup is IPv4; each address after it gets a socket of its own
    // family, the socket before it closed first.
    EXPECT_EQ(GSocketCalls, (std::vector<std::string> { "socket 2", "close", "socket 10", "close", "socket 2" }));
    // The binding must describe the address that answered, not the first one tried.
    EXPECT_EQ(client.Binding().PeerIP(), "127.0.0.1");
    EXPECT_EQ(client.ReadLine(), "220 over IPv4");
    client.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

struct TAllFailCase {
    const char* Name;
    // Must hold exactly two addresses: the expected events are built from front() and back()
    // alone, so a third one between them would go unmentioned.
    TNyStringList Addresses;
    int32_t LastError;
};

void PrintTo(const TAllFailCase& c, std::ostream* os)
{
    *os << c.Name;
}

class MultiAddressFailureTest : public MultiAddressTest, public testing::WithParamInterface<TAllFailCase> { };

TEST_P(MultiAddressFailureTest, RaisesTheLastAddresssErrorAndCloses)
{
    const TRefusedPort refused;
    const TAllFailCase& c = GetParam();
    GResolved = c.Addresses;
    // Gives the two families different error codes, so the code raised tells which address it came
    // from. IPv4 still goes to the system and meets the refused port.
    SocketEntries.Connect = IPv6Unreachable;
    TConnectionTrace trace;
    TNyTCPClient client(nullptr);
    trace.Attach(client);
    client.Host = "dual.test";
    client.Port = refused.Port();

    try {
        client.OpenConnection();
        // ADD_FAILURE records the failure and carries on, so the event and handle checks below
        // still run; FAIL would return from the test here.
        ADD_FAILURE() << "connected";
    } catch (const ENySocketError& e) {
        EXPECT_EQ(e.ErrorCode, c.LastError);
    }

    const std::string last = c.Addresses.back();
    EXPECT_EQ(trace.Events,
        (TEvents { "Resolving hostname dual.test.", "Connecting to " + c.Addresses.front() + ".",
            "Connecting to " + last + ".", "Disconnecting from " + last + ".", "Not connected.", "OnDisconnected",
            "intercept disconnect" }));
    EXPECT_FALSE(client.Binding().HandleAllocated());
}

INSTANTIATE_TEST_SUITE_P(Orders, MultiAddressFailureTest,
    testing::Values(TAllFailCase { "RefusedLast", { "::1", "127.0.0.1" }, 10061 },
        TAllFailCase { "UnreachableLast", { "127.0.0.1", "::1" }, 10065 }),
    [](const testing::TestParamInfo<TAllFailCase>& info) { return std::string(info.param.Name); });

struct TBoundFamilyCase {
    const char* BoundIP;
    // Only the "Connecting to" events; the test adds the resolving event before them and the
    // connected events after them, which are the same for both cases.
    TEvents Connecting;
};

void PrintTo(const TBoundFamilyCase& c, std::ostream* os)
{
    *os << c.BoundIP;
}

class BoundFamilyTest : public MultiAddressTest, public testing::WithParamInterface<TBoundFamilyCase> { };

TEST_P(BoundFamilyTest, SkipsTheAddressesOfTheOtherFamily)
{
    const TBoundFamilyCase& c = GetParam();
    TScriptedPeer peer(c.BoundIP);
    peer.Send("220 hello\r\n").ReadUntilClose();
    peer.Start();
    GResolved = { "::1", "127.0.0.1" };
    TConnectionTrace trace;
    TNyTCPClient client(nullptr);
    trace.Attach(client);
    client.BoundIP = c.BoundIP;
    client.Host = "dual.test";
    client.Port = peer.Port();

    client.OpenConnection();

    TEvents expected { "Resolving hostname dual.test." };
    expected.insert(expected.end(), c.Connecting.begin(), c.Connecting.end());
    expected.insert(expected.end(), { "intercept connect", "Connected.", "OnConnected" });
    EXPECT_EQ(trace.Events, expected);
    EXPECT_EQ(client.Binding().IP(), c.BoundIP);
    EXPECT_EQ(client.ReadLine(), "220 hello");
    client.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

INSTANTIATE_TEST_SUITE_P(Families, BoundFamilyTest,
    testing::Values(TBoundFamilyCase { "127.0.0.1", { "Connecting to 127.0.0.1." } },
        TBoundFamilyCase { "::1", { "Connecting to ::1." } }));

// Stands in for a resolver that does not know the name: it leaves the list untouched, sets 11001,
// the Winsock code for host not found, and returns -1.
int NoSuchHost(const char*, std::vector<std::string>&)
{
    SocketEntries.SetLastError(11001);
    return -1;
}

TEST_F(MultiAddressTest, AFailedLookupClosesAsAFailedConnectDoes)
{
    // Replaces the ResolveToList that SetUp installed; TearDown restores the original entry all
    // the same.
    SocketEntries.GetHostByName = NoSuchHost;
    TConnectionTrace trace;
    TNyTCPClient client(nullptr);
    trace.Attach(client);
    client.Host = "missing.test";
    client.Port = 21;
    try {
        client.OpenConnection();
        ADD_FAILURE() << "connected";
    } catch (const ENySocketError& e) {
        EXPECT_EQ(e.ErrorCode, 11001);
    }
    // The lookup failed before a peer address was known, so the disconnect event names nobody and
    // no "Connecting to" event appears.
    EXPECT_EQ(trace.Events,
        (TEvents { "Resolving hostname missing.test.", "Disconnecting from .", "Not connected.", "OnDisconnected",
            "intercept disconnect" }));
    EXPECT_FALSE(client.Binding().HandleAllocated());
}

// An IPv6 BoundIP can't reach an IPv4 literal. This is a mismatch of settings rather than a socket
// error, so it has its own exception type, whose message names both the host and the bound
// address.
TEST_F(MultiAddressTest, ABoundIPWithoutAnAddressOfItsFamilyRaisesBeforeAnyConnect)
{
    const TRefusedPort refused;
    RecordSockets();
    TNyTCPClient client(nullptr);
    client.BoundIP = "::1";
    client.Host = "127.0.0.1";
    client.Port = refused.Port();
    try {
        client.OpenConnection();
        ADD_FAILURE() << "connected";
    } catch (const ENyNoAddressInBoundFamily& e) {
        EXPECT_EQ(e.Message(), "127.0.0.1 has no address of the family of the bound address ::1.");
    }
    // The first socket already takes the family of BoundIP, 10 for ::1, and is closed again when
    // the exception leaves. A second "socket" entry would mean that the client had gone on to try
    // the IPv4 address.
    EXPECT_EQ(GSocketCalls, (std::vector<std::string> { "socket 10", "close" }));
    EXPECT_FALSE(client.Binding().HandleAllocated());
}

// Every bind before the connect, as the address family it binds in.
std::vector<std::string> GBinds;
decltype(TNySocketEntries::Bind) GForwardBind;
// Logs the family found in the address passed to bind, for example "bind 2" for IPv4 on Linux,
// then lets the real call go ahead so that the connection can still be made.
int RecordedBind(int s, const sockaddr* address, socklen_t length)
{
    GBinds.push_back("bind " + std::to_string(address->sa_family));
    return GForwardBind(s, address, length);
}

struct TLocalBindCase {
    const char* Name;
    const char* BoundIP;
    // The expected log; an empty list means that bind must not be called at all.
    std::vector<std::string> Binds;
};

void PrintTo(const TLocalBindCase& c, std::ostream* os)
{
    *os << c.Name;
}

class LocalBindTest : public MultiAddressTest, public testing::WithParamInterface<TLocalBindCase> { };

// With no BoundIP the client leaves the choice of local address and port to the connect. The
// binding must still report both afterwards, so the checks on IP and Port are the same for the two
// cases.
TEST_P(LocalBindTest, BindsOnlyToABoundIPAndLearnsTheLocalEndFromTheConnect)
{
    const TLocalBindCase& c = GetParam();
    TScriptedPeer peer;
    peer.Send("220 hello\r\n").ReadUntilClose();
    peer.Start();
    // SetUp neither clears this list nor saves the Bind entry, so both are done here. The recorder
    // goes in after the peer has started, to keep the peer's own setup out of the log.
    GBinds.clear();
    GForwardBind = SocketEntries.Bind;
    SocketEntries.Bind = RecordedBind;
    TNyTCPClient client(nullptr);
    client.BoundIP = c.BoundIP;
    client.Host = "127.0.0.1";
    client.Port = peer.Port();

    client.OpenConnection();

    EXPECT_EQ(GBinds, c.Binds);
    EXPECT_EQ(client.Binding().IP(), "127.0.0.1");
    EXPECT_NE(client.Binding().Port(), 0);
    EXPECT_EQ(client.ReadLine(), "220 hello");
    client.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

INSTANTIATE_TEST_SUITE_P(BoundIPs, LocalBindTest,
    testing::Values(TLocalBindCase { "None", "", {} },
        TLocalBindCase { "Loopback", "127.0.0.1", { "bind " + std::to_string(AF_INET) } }),
    [](const testing::TestParamInfo<TLocalBindCase>& info) { return std::string(info.param.Name); });

TEST(TNyTCPClient, SecondOpenRaisesAndLeavesTheConnectionAlone)
{
    TScriptedPeer peer;
    peer.Send("first\r\n").ReadUntilClose();
    peer.Start();
    TConnectionTrace trace;
    TNyTCPClient client(nullptr);
    trace.Attach(client);
    client.Host = "127.0.0.1";
    client.Port = peer.Port();
    client.OpenConnection();
    // Kept to show that the second open neither closes nor replaces the socket of the first
    // connection.
    const TNySocket socket = client.Binding().Socket();
    // Drops the events of the first open, so the check below sees only what the rejected second
    // one reports, which must be nothing.
    trace.Events.clear();

    try {
        client.OpenConnection();
        FAIL() << "second OpenConnection succeeded";
    } catch (const ENyAlreadyConnected& e) {
        EXPECT_EQ(e.Message(), "Already connected.");
    }

    EXPECT_TRUE(trace.Events.empty());
    EXPECT_EQ(client.Binding().Socket(), socket);
    EXPECT_EQ(client.ReadLine(), "first");
    // Data must still flow both ways: the greeting was read after the rejected open, and this line
    // has to reach the peer with the "\r\n" that WriteLine adds.
    client.WriteLine("still here");
    client.CloseConnection();
    // ASSERT stops the test here, since the received text is only worth comparing once the peer's
    // script has run to its end.
    ASSERT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(peer.Received(), "still here\r\n");
}

TEST(TNyTCPClient, OpensAgainAfterClose)
{
    TScriptedPeer peer;
    // One listening port serves both rounds: after the first close the script accepts again and
    // sends a different greeting, so "two" can only come from a new connection and not from
    // leftover input.
    peer.Send("one\r\n").ReadUntilClose().Accept().Send("two\r\n").ReadUntilClose();
    peer.Start();
    TNyTCPClient client(nullptr);
    client.Host = "127.0.0.1";
    client.Port = peer.Port();
    for (const char* greeting : { "one", "two" }) {
        client.OpenConnection();
        EXPECT_EQ(client.ReadLine(), greeting);
        client.CloseConnection();
    }
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

// Reads the option from the system rather than from the client's property. The check inside is an
// EXPECT because GoogleTest's ASSERT macros can't be used in a function that returns a value.
int NoDelayOf(const TNyTCPClient& client)
{
    int value = -1;
    socklen_t length = sizeof value;
    EXPECT_EQ(getsockopt(client.Binding().Socket(), IPPROTO_TCP, TCP_NODELAY, &value, &length), 0);
    return value;
}

TEST(TNyTCPClient, UseNagleOffSetsNoDelay)
{
    TScriptedPeer peer;
    // Two connections are scripted to match the two rounds of the loop below; with fewer, the last
    // client would find nobody accepting, and with more, the peer would not finish.
    peer.ReadUntilClose().Accept().ReadUntilClose();
    peer.Start();
    for (bool useNagle : { true, false }) {
        TNyTCPClient client(nullptr);
        client.Host = "127.0.0.1";
        client.Port = peer.Port();
        client.UseNagle = useNagle;
        client.OpenConnection();
        // The option is the inverse of the property: UseNagle true expects TCP_NODELAY to be zero,
        // false expects it to be nonzero. Comparing with zero avoids relying on the exact value
        // the system returns.
        EXPECT_EQ(NoDelayOf(client) != 0, !useNagle) << "UseNagle " << useNagle;
        client.CloseConnection();
    }
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

TEST(TNyTCPClient, OpenAndReadAllReturnsEverythingAndCloses)
{
    // The text is 70023 bytes: two lines of 10, 70000 x's and "end". It is longer than 65535 bytes
    // and has no line end after "end", so reading must continue over several pieces and keep an
    // unfinished last line.
    const std::string text = std::string("line one\r\nline two\r\n") + std::string(70000, 'x') + "end";
    TScriptedPeer peer;
    // The peer's close is what marks the end of the data; OpenAndReadAll reads until then.
    peer.Send(text).Close();
    peer.Start();
    TConnectionTrace trace;
    TNyTCPClient client(nullptr);
    trace.Attach(client);
    client.Host = "127.0.0.1";
    client.Port = peer.Port();

    EXPECT_EQ(client.OpenAndReadAll(), text);

    EXPECT_FALSE(client.IsConnected());
    // The peer closes first and the client closes after it, yet the disconnect must be reported
    // once and not for each side.
    EXPECT_EQ(std::count(trace.Events.begin(), trace.Events.end(), "OnDisconnected"), 1);
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

// The connect error has to reach the caller of OpenAndReadAll, which would otherwise see a result
// that looks like a server with nothing to say.
TEST(TNyTCPClient, OpenAndReadAllPassesAFailedConnect)
{
    const TRefusedPort refused;
    TNyTCPClient client(nullptr);
    client.Host = "127.0.0.1";
    client.Port = refused.Port();
    EXPECT_THROW(client.OpenAndReadAll(), ENySocketError);
}

TEST(TNyTCPClient, SocksInfoIsCopiedNotShared)
{
    TNyTCPClient source(nullptr);
    source.SocksInfo().Version = svSocks5;
    source.SocksInfo().Host = "proxy";
    source.SocksInfo().Port = 1080;
    TNyTCPClient client(nullptr);

    client.SetSocksInfo(source.SocksInfo());
    // Changed after the copy was taken: if the two clients shared one object, or parts of it,
    // these values would show up in the checks on client below.
    source.SocksInfo().Host = "other";
    source.SocksInfo().Version = svSocks4;

    EXPECT_NE(&client.SocksInfo(), &source.SocksInfo());
    EXPECT_EQ(client.SocksInfo().Host, "proxy");
    EXPECT_EQ(client.SocksInfo().Port, 1080);
    EXPECT_EQ(client.SocksInfo().Version, svSocks5);
}

}

// Starts from -1 so that a failed query, which leaves the variable unset, doesn't pass for an
// option that is off.
int SocketOptionOf(const TNyTCPClient& client, int level, int name)
{
    int value = -1;
    socklen_t length = sizeof value;
    EXPECT_EQ(getsockopt(client.Binding().Socket(), level, name, &value, &length), 0);
    return value;
}

struct TKeepAliveCase {
    const char* Name;
    bool Use;
    int32_t Idle;
    int32_t Interval;
    int32_t Count;
};

// The values a connected socket holds, as the client left them; 0 stands for the system's own.
TEST(TNyTCPClient, KeepAliveSetsTheSocketOptions)
{
    const TKeepAliveCase cases[] = {
        { "off", false, 0, 0, 0 },
        { "on with the system's timing", true, 0, 0, 0 },
        { "on with timing of its own", true, 17, 3, 4 },
    };
    TScriptedPeer peer;
    // The first case uses the connection the peer accepts at the start, so the loop begins at 1
    // and adds one Accept for each further case. Three cases give two Accepts; a case added to the
    // table is covered without changes here.
    peer.ReadUntilClose();
    for (size_t i = 1; i < std::size(cases); ++i)
        peer.Accept().ReadUntilClose();
    peer.Start();
    // What a socket holds before anyone sets it: the system's timing.
    int system[3] = {};
    // The order must match the asked array further down, idle, interval, count, because the two
    // are compared by index.
    const int timing[3] = { TCP_KEEPIDLE, TCP_KEEPINTVL, TCP_KEEPCNT };
    // The defaults are read from an untouched socket instead of being written as constants, since
    // they depend on how the machine running the test is configured.
    const int fresh = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fresh, 0);
    for (int i = 0; i < 3; ++i) {
        socklen_t length = sizeof system[i];
        EXPECT_EQ(getsockopt(fresh, IPPROTO_TCP, timing[i], &system[i], &length), 0);
    }
    close(fresh);
    for (const TKeepAliveCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TNyTCPClient client(nullptr);
        client.Host = "127.0.0.1";
        client.Port = peer.Port();
        // The keep-alive properties are set before OpenConnection, and the checks then read what
        // the connected socket really holds.
        client.UseKeepAlive = c.Use;
        client.KeepAliveIdle = c.Idle;
        client.KeepAliveInterval = c.Interval;
        client.KeepAliveCount = c.Count;
        client.OpenConnection();
        EXPECT_EQ(SocketOptionOf(client, SOL_SOCKET, SO_KEEPALIVE) != 0, c.Use);
        // A positive value must arrive on the socket unchanged, and 0 must leave the default in
        // place. The third case expects 17, 3 and 4; the first two expect the three values read
        // from the fresh socket, whether keep-alive is on or off.
        const int32_t asked[3] = { c.Idle, c.Interval, c.Count };
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(SocketOptionOf(client, IPPROTO_TCP, timing[i]), asked[i] > 0 ? asked[i] : system[i]) << i;
        // Ends the peer's ReadUntilClose so that it can accept the client of the next case.
        client.CloseConnection();
    }
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}
