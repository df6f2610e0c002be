#include <gtest/gtest.h>

#include <algorithm>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "ConnectionFixture.h"
#include "ConnectionTrace.h"
#include "LoopbackPort.h"
#include "NyMessages.h"
#include "NySocketLibrary.h"
#include "NyTCPClient.h"
#include "ScriptedPeer.h"

namespace {

using TEvents = std::vector<std::string>;

struct TConnectCase {
    const char* Host;
    TEvents Events;
};

void PrintTo(const TConnectCase& c, std::ostream* os)
{
    *os << c.Host;
}

class ClientConnectTest : public testing::TestWithParam<TConnectCase> { };

TEST_P(ClientConnectTest, ReportsEachStepAndReadsTheServer)
{
    TScriptedPeer peer;
    peer.Send("220 hello\r\n").ReadUntilClose();
    peer.Start();
    TConnectionTrace trace;
    TNyTCPClient client(nullptr);
    trace.Attach(client);
    client.Host = GetParam().Host;
    client.Port = peer.Port();

    client.OpenConnection();

    EXPECT_EQ(trace.Events, GetParam().Events);
    EXPECT_EQ(client.Binding().PeerIP(), "127.0.0.1");
    EXPECT_EQ(client.Binding().PeerPort(), peer.Port());
    EXPECT_NE(client.Binding().Port(), 0);
    EXPECT_EQ(trace.Intercept->Binding(), &client.Binding());
    EXPECT_EQ(client.ReadLine(), "220 hello");
    client.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

INSTANTIATE_TEST_SUITE_P(Hosts, ClientConnectTest,
    testing::Values(
        TConnectCase { "127.0.0.1", { "Connecting to 127.0.0.1.", "intercept connect", "Connected.", "OnConnected" } },
        // The loopback name resolves without a lookup but is still a name.
        TConnectCase { "localhost",
            { "Resolving hostname localhost.", "Connecting to 127.0.0.1.", "intercept connect", "Connected.",
                "OnConnected" } }));

struct TFailedConnectCase {
    const char* Name;
    bool BindFails;
    TEvents Events;
};

void PrintTo(const TFailedConnectCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ClientFailedConnectTest : public testing::TestWithParam<TFailedConnectCase> { };

TEST_P(ClientFailedConnectTest, ClosesTheSocketWithItsReports)
{
    const TFailedConnectCase& c = GetParam();
    TConnectionTrace trace;
    TNyTCPClient client(nullptr);
    trace.Attach(client);
    client.BoundIP = "127.0.0.1";
    client.Host = "127.0.0.1";
    client.Port = FreeLoopbackPort();
    TReplaced<decltype(SocketEntries.Bind)> bind(SocketEntries.Bind, c.BindFails ? UnavailableBind : SocketEntries.Bind);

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
        TFailedConnectCase { "Bind", true,
            { "Disconnecting from .", "Not connected.", "OnDisconnected", "intercept disconnect" } }),
    [](const testing::TestParamInfo<TFailedConnectCase>& info) { return std::string(info.param.Name); });

TEST(TNyTCPClient, RefusedConnectCarriesTheSocketErrorCode)
{
    TNyTCPClient client(nullptr);
    client.Host = "127.0.0.1";
    client.Port = FreeLoopbackPort();
    try {
        client.OpenConnection();
        FAIL() << "connect to a closed port succeeded";
    } catch (const ENySocketError& e) {
        EXPECT_EQ(e.ErrorCode, 10061);
    }
}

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
    const TNySocket socket = client.Binding().Socket();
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
    client.WriteLine("still here");
    client.CloseConnection();
    ASSERT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(peer.Received(), "still here\r\n");
}

TEST(TNyTCPClient, OpensAgainAfterClose)
{
    TScriptedPeer peer;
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
    peer.ReadUntilClose().Accept().ReadUntilClose();
    peer.Start();
    for (bool useNagle : { true, false }) {
        TNyTCPClient client(nullptr);
        client.Host = "127.0.0.1";
        client.Port = peer.Port();
        client.UseNagle = useNagle;
        client.OpenConnection();
        EXPECT_EQ(NoDelayOf(client) != 0, !useNagle) << "UseNagle " << useNagle;
        client.CloseConnection();
    }
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

TEST(TNyTCPClient, OpenAndReadAllReturnsEverythingAndCloses)
{
    const std::string text = std::string("line one\r\nline two\r\n") + std::string(70000, 'x') + "end";
    TScriptedPeer peer;
    peer.Send(text).Close();
    peer.Start();
    TConnectionTrace trace;
    TNyTCPClient client(nullptr);
    trace.Attach(client);
    client.Host = "127.0.0.1";
    client.Port = peer.Port();

    EXPECT_EQ(client.OpenAndReadAll(), text);

    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(std::count(trace.Events.begin(), trace.Events.end(), "OnDisconnected"), 1);
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

TEST(TNyTCPClient, OpenAndReadAllPassesAFailedConnect)
{
    TNyTCPClient client(nullptr);
    client.Host = "127.0.0.1";
    client.Port = FreeLoopbackPort();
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
    source.SocksInfo().Host = "other";
    source.SocksInfo().Version = svSocks4;

    EXPECT_NE(&client.SocksInfo(), &source.SocksInfo());
    EXPECT_EQ(client.SocksInfo().Host, "proxy");
    EXPECT_EQ(client.SocksInfo().Port, 1080);
    EXPECT_EQ(client.SocksInfo().Version, svSocks5);
}

}
