/*
 * Runs a one-peer listener on loopback with real sockets and checks what is left once its wait has
 * ended. The accept tests mostly listen first, read the chosen port from the binding, start a
 * scripted peer on it and call AcceptPeer, which blocks until a peer is taken or the wait is
 * broken off. OnAcceptSlice and the fake pump let a test act from inside that wait. ConnectError
 * and DescriptorOpen then ask the system itself whether the port is closed and a descriptor still
 * open.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "ConnectionFixture.h"
#include "NyAntiFreeze.h"
#include "NySimpleServer.h"
#include "NySocketLibrary.h"
#include "NyStack.h"
#include "ScriptedPeer.h"

namespace {

// The errno of a connect to 127.0.0.1:port, 0 when it was accepted.
int ConnectError(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Read before close, which may change errno.
    const int error = result == 0 ? 0 : errno;
    close(fd);
    return error;
}

bool DescriptorOpen(int fd)
{
    // F_GETFD changes nothing and fails when the number belongs to no open descriptor.
    return fcntl(fd, F_GETFD) != -1;
}

std::unique_ptr<TNySimpleServer> LoopbackServer()
{
    auto server = std::make_unique<TNySimpleServer>(nullptr);
    server->BoundIP = "127.0.0.1";
    return server;
}

TEST(TNySimpleServer, AcceptsOnePeerOnAChosenPortAndRefusesASecond)
{
    auto server = LoopbackServer();
    server->BeginListen();
    const uint16_t port = static_cast<uint16_t>(server->Binding().Port());
    ASSERT_NE(port, 0);
    EXPECT_TRUE(server->Listening());
    EXPECT_TRUE(server->IsConnected());
    EXPECT_EQ(server->ListenHandle(), server->Binding().Socket());
    TScriptedPeer peer;
    peer.ConnectTo("127.0.0.1", port).Send("hello listener\r\n").ReadLine();
    peer.Start();

    ASSERT_TRUE(server->AcceptPeer());

    // Before the accept the binding held the listening socket; now it holds the peer's, and the
    // listener is gone. That is why the connect at the end of the test is refused.
    EXPECT_EQ(server->ListenHandle(), InvalidSocket);
    EXPECT_EQ(server->Binding().PeerIP(), "127.0.0.1");
    EXPECT_EQ(server->Binding().Port(), port);
    EXPECT_EQ(server->ReadLine(), "hello listener");
    server->WriteLine("hello peer");
    ASSERT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(peer.Received(0), "hello peer\r\n");
    EXPECT_EQ(ConnectError(port), ECONNREFUSED);
}

TEST(TNySimpleServer, AcceptPeerListensFirst)
{
    auto server = LoopbackServer();
    TScriptedPeer peer;
    int slices = 0;
    // The port is known only once AcceptPeer has listened: the first slice sends the peer.
    server->OnAcceptSlice = [&] {
        if (++slices == 1) {
            peer.ConnectTo("127.0.0.1", static_cast<uint16_t>(server->Binding().Port())).Send("late\r\n");
            peer.Start();
        }
    };

    ASSERT_TRUE(server->AcceptPeer());

    EXPECT_GE(slices, 1);
    EXPECT_TRUE(server->Listening());
    EXPECT_EQ(server->ReadLine(), "late");
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

TEST(TNySimpleServer, PeerFromAnotherAddressIsClosedAndTheWaitGoesOn)
{
    auto server = LoopbackServer();
    server->AllowedPeerIP = "127.0.0.1";
    server->BeginListen();
    const uint16_t port = static_cast<uint16_t>(server->Binding().Port());
    TScriptedPeer peers;
    // The stranger must have been closed before the allowed peer comes.
    peers.ConnectTo("127.0.0.1", port, "127.0.0.2").Send("stranger\r\n").ReadUntilClose();
    peers.ConnectTo("127.0.0.1", port).Send("friend\r\n");
    peers.Start();

    ASSERT_TRUE(server->AcceptPeer());

    EXPECT_EQ(server->Binding().PeerIP(), "127.0.0.1");
    EXPECT_EQ(server->ReadLine(), "friend");
    ASSERT_TRUE(peers.Finished()) << peers.Error();
    // The stranger's script reads until close, so an empty result shows that it was closed without
    // being sent a byte.
    EXPECT_EQ(peers.Received(0), "");
    EXPECT_EQ(peers.ConnectionCount(), 2u);
    EXPECT_EQ(ConnectError(port), ECONNREFUSED);
}

TEST(TNySimpleServer, ListensOnIPv6LoopbackAndKnowsThePeerByItsAddress)
{
    struct TPeerCase {
        const char* AllowedPeerIP;
        bool Accepted;
    };
    // The same address in another text is allowed; another address is not.
    for (const TPeerCase& c :
        { TPeerCase { "", true }, TPeerCase { "0:0:0:0:0:0:0:1", true }, TPeerCase { "::2", false } }) {
        SCOPED_TRACE(c.AllowedPeerIP);
        TNySimpleServer server(nullptr);
        server.BoundIP = "::1";
        server.AllowedPeerIP = c.AllowedPeerIP;
        server.AcceptWait = 20;
        server.BeginListen();
        EXPECT_EQ(server.Binding().Family(), AddressFamilyInet6);
        EXPECT_EQ(server.Binding().IP(), "::1");
        TScriptedPeer peer;
        peer.ConnectTo("::1", static_cast<uint16_t>(server.Binding().Port())).Send("from ::1\r\n").ReadUntilClose();
        peer.Start();
        // Once the refused peer has seen its close, the wait is ended from its slice.
        server.OnAcceptSlice = [&peer] {
            if (peer.Finished(0))
                throw std::runtime_error("the peer was closed");
        };

        if (c.Accepted) {
            ASSERT_TRUE(server.AcceptPeer());
            EXPECT_EQ(server.Binding().PeerIP(), "::1");
            EXPECT_EQ(server.ReadLine(), "from ::1");
            server.CloseConnection();
        } else {
            // Nothing else would end this wait, as no allowed peer ever comes: the exception
            // thrown in the slice has to pass through AcceptPeer.
            EXPECT_THROW(server.AcceptPeer(), std::runtime_error);
        }
        ASSERT_TRUE(peer.Finished()) << peer.Error();
        EXPECT_EQ(peer.Received(0), "");
    }
}

// The two ways a wait ends without a peer: AbortWaiting called from the message pump, where
// AcceptPeer returns false, and an exception from OnAcceptSlice, which AcceptPeer lets through.
enum class TWaitEnd { AbortFromPump, SliceRaises };

// With DestroyWithoutClose false, CloseConnection runs before the destructor; with true, the
// destructor runs alone. Either could close the old descriptor a second time, so both are tried.
struct TEndedWaitCase {
    const char* Name;
    TWaitEnd End;
    bool DestroyWithoutClose;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const TEndedWaitCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ListenerEndedWaitTest : public testing::TestWithParam<TEndedWaitCase> { };

// After a wait that ended without a peer, the port is closed and the number
// of the listening socket is never closed again, even once the system has
// handed it to another socket.
TEST_P(ListenerEndedWaitTest, ClosesTheListenerOnce)
{
    const TEndedWaitCase& c = GetParam();
    auto server = LoopbackServer();
    server->BeginListen();
    const uint16_t port = static_cast<uint16_t>(server->Binding().Port());
    // Kept now, because ListenHandle is InvalidSocket once the wait has ended.
    const TNySocket listening = server->ListenHandle();
    TNyAntiFreeze antiFreeze(nullptr);
    antiFreeze.OnlyWhenIdle = false;
    int pumpPasses = 0;
    TFakePump pump([&] {
        // The left side of && keeps the count at 0 in the SliceRaises cases. Aborting on the third
        // pass means the wait has already gone round before it ends.
        if (c.End == TWaitEnd::AbortFromPump && ++pumpPasses == 3)
            server->AbortWaiting();
    });
    int slices = 0;
    if (c.End == TWaitEnd::SliceRaises)
        server->OnAcceptSlice = [&] {
            if (++slices == 3)
                throw std::runtime_error("given up");
        };

    if (c.End == TWaitEnd::AbortFromPump)
        EXPECT_FALSE(server->AcceptPeer());
    else
        EXPECT_THROW(server->AcceptPeer(), std::runtime_error);

    EXPECT_EQ(server->ListenHandle(), InvalidSocket);
    EXPECT_FALSE(server->Binding().HandleAllocated());
    EXPECT_EQ(ConnectError(port), ECONNREFUSED);
    // The system hands out the lowest free descriptor number. If the listener had number 7 and
    // nothing below is free, this socket becomes 7 as well, and a late close of 7 by the server
    // would hit it.
    const int reused = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(reused, listening) << "the system did not hand out the freed number again";
    if (!c.DestroyWithoutClose)
        server->CloseConnection();
    server.reset();
    EXPECT_TRUE(DescriptorOpen(reused));
    close(reused);
}

INSTANTIATE_TEST_SUITE_P(Ends, ListenerEndedWaitTest,
    testing::Values(TEndedWaitCase { "AbortThenClose", TWaitEnd::AbortFromPump, false },
        TEndedWaitCase { "AbortThenDestroy", TWaitEnd::AbortFromPump, true },
        TEndedWaitCase { "SliceRaisesThenClose", TWaitEnd::SliceRaises, false },
        TEndedWaitCase { "SliceRaisesThenDestroy", TWaitEnd::SliceRaises, true }),
    [](const testing::TestParamInfo<TEndedWaitCase>& info) { return std::string(info.param.Name); });

TEST(TNySimpleServer, BoundIPNotHeldByThisMachineFailsToListen)
{
    TNySimpleServer server(nullptr);
    server.BoundIP = "127.0.0.1";
    const auto realBind = SocketEntries.Bind;
    SocketEntries.Bind = UnavailableBind;
    EXPECT_THROW(server.BeginListen(), ENySocketError);
    // EXPECT_THROW catches whatever BeginListen raises, so this line is reached even when the
    // check fails, and later tests get the real bind back.
    SocketEntries.Bind = realBind;
    EXPECT_EQ(server.ListenHandle(), InvalidSocket);
    EXPECT_FALSE(server.Listening());
}

}
