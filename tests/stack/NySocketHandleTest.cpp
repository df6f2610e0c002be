/*
 * Exercises a socket handle on loopback connections and checks both its results and the exact
 * order of the system calls behind them. Wrappers placed in SocketEntries write "select",
 * "shutdown" and "close" lines to GEvents, and a recording message pump writes "hook" lines to the
 * same log, so one vector comparison shows how waits and hook calls interleave. The fixture's
 * SetUp empties the log and saves the entries the wrappers forward to, so it has to run before a
 * wrapper is installed. Tests usually build their connection first and install the wrappers
 * afterwards, which keeps the setup traffic out of the log.
 */
#include "StackTestSupport.h"

#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include "NyAntiFreeze.h"
#include "NyMessagePump.h"
#include "RefusedPort.h"
#include "UnansweredPort.h"

namespace {
// One log of the selects a wait makes and the hook calls that reach the
// application, in the order they happen.
std::vector<std::string> GEvents;
// Null until SetUp has saved the entry here, so LoggedPoll must not be installed earlier.
decltype(TNySocketEntries::Poll) GForwardPoll = nullptr;

// Records the select's time limit and polls without waiting, so that the
// lengths of long waits can be checked at once.
int LoggedPoll(pollfd* fds, nfds_t count, int timeout)
{
    GEvents.push_back("select " + std::to_string(timeout));
    // With a limit of 0 the result tells just what is ready at this moment. A test that expects
    // data therefore has to make sure it has arrived first, which is what ArrivesAt is for.
    return GForwardPoll(fds, count, 0);
}

// Receives the hook calls for as long as it lives. The destructor installs null rather than an
// earlier pump, so two of these must not overlap.
class TRecordingPump : public TNyMessagePump {
public:
    TRecordingPump() { Install(this); }
    ~TRecordingPump() override { Install(nullptr); }
    void ProcessAllPending() override
    {
        // Logged before OnCall runs, so that events caused by the callback come after their hook
        // in the log.
        GEvents.push_back("hook");
        // Counted before the callback, so OnCall sees 1 for the first call.
        ++Calls;
        if (OnCall)
            OnCall(Calls);
    }
    bool HasPendingMessage() override { return false; }
    void HandleOneMessage() override { }

    int Calls = 0;
    // May stay empty, in which case a hook call is just recorded. Tests use it to change the
    // connection in the middle of a wait.
    std::function<void(int call)> OnCall;
};

int GShutdowns = 0;
int GCloses = 0;
decltype(TNySocketEntries::Shutdown) GForwardShutdown = nullptr;
decltype(TNySocketEntries::CloseSocket) GForwardClose = nullptr;
int CountedShutdown(int s, int how)
{
    // The direction is part of the entry: 1 ends sending while receiving stays possible.
    GEvents.push_back("shutdown " + std::to_string(how));
    ++GShutdowns;
    return GForwardShutdown(s, how);
}
int CountedClose(int s)
{
    GEvents.push_back("close");
    ++GCloses;
    return GForwardClose(s);
}

// Waits (at most 5 s) until the socket has something to read, outside the stack.
bool ArrivesAt(TNySocket socket)
{
    // Calls the system's poll directly, so it really waits and adds nothing to GEvents. A closed
    // or failed connection also counts as ready; a timeout gives false.
    pollfd fd { socket, POLLIN, 0 };
    return ::poll(&fd, 1, 5000) == 1;
}

// Builds the log expected from a sliced wait: Slices({ 100, 250 }) gives "select 100", "hook",
// "select 250", "hook". With hookAfterLast false the final "hook" is dropped, for waits whose last
// slice finds data and whose hook does not reach the pump.
std::vector<std::string> Slices(std::initializer_list<int> lengths, bool hookAfterLast = true)
{
    std::vector<std::string> events;
    for (int length : lengths) {
        events.push_back("select " + std::to_string(length));
        events.push_back("hook");
    }
    if (!hookAfterLast && !events.empty())
        events.pop_back();
    return events;
}
}

class NySocketHandleTest : public TStackTest {
protected:
    void SetUp() override
    {
        TStackTest::SetUp();
        GEvents.clear();
        GShutdowns = GCloses = 0;
        // Saved after the base SetUp and before a test swaps an entry. Saving a wrapper here would
        // make it forward to itself without end.
        GForwardPoll = SocketEntries.Poll;
        GForwardShutdown = SocketEntries.Shutdown;
        GForwardClose = SocketEntries.CloseSocket;
    }
    // Called once the pair is connected, so that the log holds just the waits under test.
    void LogSelects() { SocketEntries.Poll = LoggedPoll; }
    // Can be called repeatedly in one test, because the forwarding targets come from SetUp and not
    // from the table's present contents.
    void CountReleases()
    {
        SocketEntries.Shutdown = CountedShutdown;
        SocketEntries.CloseSocket = CountedClose;
    }
};

TEST_F(NySocketHandleTest, ANewHandleHoldsNothing)
{
    TNySocketHandle handle;
    EXPECT_FALSE(handle.HandleAllocated());
    EXPECT_EQ(handle.Socket(), InvalidSocket);
    EXPECT_EQ(handle.IP(), "");
    EXPECT_EQ(handle.PeerIP(), "");
    EXPECT_EQ(handle.Port(), 0);
    EXPECT_EQ(handle.PeerPort(), 0);
}

// Even with resetLocal true the addresses stay, since a release without a socket does nothing at
// all. With a socket the same argument clears them, as the next test shows.
TEST_F(NySocketHandleTest, ReleasingWithoutASocketCallsNothingAndKeepsTheAddresses)
{
    CountReleases();
    TNySocketHandle handle;
    handle.SetIP("127.0.0.1");
    handle.SetPort(2121);
    handle.AssignPeer("127.0.0.1", 21);
    handle.ReleaseSocket(true);
    EXPECT_EQ(GShutdowns + GCloses, 0);
    EXPECT_EQ(handle.IP(), "127.0.0.1");
    EXPECT_EQ(handle.Port(), 2121);
    EXPECT_EQ(handle.PeerIP(), "127.0.0.1");
    EXPECT_EQ(handle.PeerPort(), 21);
}

TEST_F(NySocketHandleTest, ReleasingShutsDownSendingThenClosesAndResets)
{
    for (bool resetLocal : { false, true }) {
        auto pair = ConnectedPair();
        CountReleases();
        GEvents.clear();
        // Copied before the release, which clears the handle's own values when resetLocal is true.
        const std::string ip = pair->Client.IP();
        const int32_t port = pair->Client.Port();
        pair->Client.ReleaseSocket(resetLocal);
        // The order matters: after the close there would be no descriptor left to shut down.
        EXPECT_EQ(GEvents, (std::vector<std::string> { "shutdown 1", "close" }));
        EXPECT_FALSE(pair->Client.HandleAllocated());
        EXPECT_EQ(pair->Client.Socket(), InvalidSocket);
        EXPECT_EQ(pair->Client.IP(), resetLocal ? "" : ip);
        EXPECT_EQ(pair->Client.Port(), resetLocal ? 0 : port);
        EXPECT_EQ(pair->Client.PeerIP(), "");
        EXPECT_EQ(pair->Client.PeerPort(), 0);
        // The peer sees an orderly end of stream.
        char byte;
        // Zero means that the stream ended normally; a reset connection would give SocketError
        // instead.
        EXPECT_EQ(pair->Server.ReceiveData(&byte, 1, 0), 0);
        // The direct entries go back in, so that closing the server and listener at the end of the
        // round is not counted.
        SocketEntries.Shutdown = GForwardShutdown;
        SocketEntries.CloseSocket = GForwardClose;
    }
}

TEST_F(NySocketHandleTest, BindingToAnyAddressAndPortZero)
{
    struct TAnyCase {
        int32_t Family;
        const char* Any;
    };
    for (const TAnyCase& c : { TAnyCase { AddressFamilyInet, "0.0.0.0" }, TAnyCase { AddressFamilyInet6, "::" } }) {
        TNySocketHandle handle;
        handle.OpenSocket(SocketTypeStream, 0, c.Family);
        EXPECT_TRUE(handle.HandleAllocated());
        EXPECT_EQ(handle.Family(), c.Family);
        // No address or port was set, so the system picks a free port. BindLocal has to read the
        // result back from the socket, otherwise Port() would still be 0.
        handle.BindLocal();
        EXPECT_EQ(handle.IP(), c.Any);
        EXPECT_GT(handle.Port(), 0);
    }
}

TEST_F(NySocketHandleTest, ListenConnectAndAcceptFillBothEnds)
{
    for (const char* address : { "127.0.0.1", "::1" }) {
        SCOPED_TRACE(address);
        const int32_t family = TNyStack::AddressFamilyOf(address);
        TNySocketHandle listener;
        listener.OpenSocket(SocketTypeStream, 0, family);
        listener.SetIP(address);
        listener.BindLocal();
        // Connect and accept run one after the other in the same thread. This works because the
        // system completes the connection in the listen queue before AcceptInto is called.
        listener.StartListening(1);
        ASSERT_GT(listener.Port(), 0);

        TNySocketHandle client;
        client.OpenSocket(SocketTypeStream, 0, family);
        client.AssignPeer(address, listener.Port());
        ASSERT_EQ(client.ConnectPeer(), 0);
        EXPECT_EQ(client.Family(), family);
        // The client never set a local address; this one was read from the socket after
        // connecting.
        EXPECT_EQ(client.IP(), address);
        EXPECT_GT(client.Port(), 0);
        EXPECT_EQ(client.PeerIP(), address);
        EXPECT_EQ(client.PeerPort(), listener.Port());

        // As the listener does it: the handle that listens accepts into itself.
        const TNySocket listening = listener.Socket();
        // Saved like the socket above, because AcceptInto fills the handle anew.
        const int32_t listenPort = listener.Port();
        // The accepted socket takes the place of the listening one without closing it. Without the
        // saved copy, nobody could close the listening socket afterwards.
        listener.AcceptInto(listening);
        EXPECT_TRUE(listener.HandleAllocated());
        EXPECT_NE(listener.Socket(), listening);
        EXPECT_EQ(listener.Family(), family);
        EXPECT_EQ(listener.IP(), address);
        EXPECT_EQ(listener.Port(), listenPort);
        // Each end must name the other: the accepted side's peer is the client's local address and
        // port.
        EXPECT_EQ(listener.PeerIP(), client.IP());
        EXPECT_EQ(listener.PeerPort(), client.Port());

        // The listening socket is still open: the caller closes it itself.
        EXPECT_EQ(Stack().SockCloseSocket(listening), 0);

        ASSERT_EQ(client.SendData("hello", 5, 0), 5);
        char buffer[8];
        ASSERT_EQ(listener.ReceiveData(buffer, sizeof(buffer), 0), 5);
        EXPECT_EQ(std::string(buffer, 5), "hello");
    }
}

TEST_F(NySocketHandleTest, ASecondBindToTheSameAddressAndPortIsRefused)
{
    TNySocketHandle first;
    first.OpenSocket(SocketTypeStream, 0);
    first.SetIP("127.0.0.1");
    // Port 0 lets the system choose, so the test depends on no fixed port. The second handle then
    // asks for exactly the port chosen here.
    first.BindLocal();
    TNySocketHandle second;
    second.OpenSocket(SocketTypeStream, 0);
    second.SetIP("127.0.0.1");
    second.SetPort(first.Port());
    try {
        second.BindLocal();
        // Reached just when nothing was thrown. An exception of an unrelated type leaves the try
        // block and fails the test as well.
        ADD_FAILURE() << "the second bind succeeded";
    } catch (const ENyCouldNotBindSocket& e) {
        EXPECT_EQ(e.Message(), "Could not bind socket. Address and port are already in use.");
    }
    EXPECT_TRUE(second.HandleAllocated()) << "the socket stays open for the caller to close";
}

TEST_F(NySocketHandleTest, OtherBindFailuresAreSocketErrors)
{
    TNySocketHandle handle;
    handle.OpenSocket(SocketTypeStream, 0);
    handle.SetIP("127.0.0.1");
    handle.BindLocal();
    try {
        handle.BindLocal(); // already bound
        ADD_FAILURE() << "no exception";
    } catch (const ENySocketError& e) {
        // Binding a bound socket gives EINVAL, which maps to 10022, and not the "already in use"
        // error that has its own exception.
        EXPECT_EQ(e.ErrorCode, 10022);
    }
}

TEST_F(NySocketHandleTest, AFailedConnectReturnsMinusOneAndKeepsTheAddresses)
{
    TNySocketHandle holder; // holds a port that nobody listens on
    holder.OpenSocket(SocketTypeStream, 0);
    holder.SetIP("127.0.0.1");
    // Bound but not listening: the port cannot be given to another program meanwhile, and a
    // connect to it is refused.
    holder.BindLocal();

    TNySocketHandle client;
    client.OpenSocket(SocketTypeStream, 0);
    client.SetIP("127.0.0.1");
    client.BindLocal();
    const int32_t localPort = client.Port();
    client.AssignPeer("127.0.0.1", holder.Port());
    // A refused connect is reported by the return value and not by an exception, so the caller has
    // to fetch the reason from SockGetLastError before making another socket call.
    EXPECT_EQ(client.ConnectPeer(), SocketError);
    EXPECT_EQ(Stack().SockGetLastError(), 10061);
    EXPECT_EQ(client.IP(), "127.0.0.1");
    EXPECT_EQ(client.Port(), localPort);
    EXPECT_EQ(client.PeerIP(), "127.0.0.1");
    EXPECT_EQ(client.PeerPort(), holder.Port());
}

TEST_F(NySocketHandleTest, SetOption)
{
    TNySocketHandle handle;
    handle.OpenSocket(SocketTypeStream, 0);
    const int32_t on = 1;
    handle.SetOption(IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    int value = 0;
    socklen_t length = sizeof(value);
    // Read back through the system call, so the check does not depend on the handle's own code.
    ASSERT_EQ(getsockopt(handle.Socket(), IPPROTO_TCP, TCP_NODELAY, &value, &length), 0);
    EXPECT_EQ(value, 1);
    try {
        // TCP has no option of this number, so the system answers ENOPROTOOPT, which maps to
        // 10042.
        handle.SetOption(IPPROTO_TCP, 9999, &on, sizeof(on));
        ADD_FAILURE() << "no exception";
    } catch (const ENySocketError& e) {
        EXPECT_EQ(e.ErrorCode, 10042);
    }
}

TEST_F(NySocketHandleTest, ListeningOnADatagramSocketIsASocketError)
{
    TNySocketHandle handle;
    handle.OpenSocket(SOCK_DGRAM, 0);
    try {
        handle.StartListening(1);
        ADD_FAILURE() << "no exception";
    } catch (const ENySocketError& e) {
        // The system's EOPNOTSUPP, since datagram sockets have no connections to queue.
        EXPECT_EQ(e.ErrorCode, 10045);
    }
}

TEST_F(NySocketHandleTest, AcceptFailureIsASocketError)
{
    TNySocketHandle handle;
    TNySocket notListening = Stack().NewSocket(SocketTypeStream, 0);
    // A failed accept leaves the handle empty. The socket passed in still belongs to the caller,
    // which closes it below.
    EXPECT_THROW(handle.AcceptInto(notListening), ENySocketError);
    EXPECT_FALSE(handle.HandleAllocated());
    Stack().SockCloseSocket(notListening);
}

TEST_F(NySocketHandleTest, OpeningAgainReleasesTheSocketHeldBefore)
{
    TNySocketHandle handle;
    handle.OpenSocket(SocketTypeStream, 0);
    handle.SetIP("127.0.0.1");
    handle.BindLocal();
    // Counting starts after the first open and bind, so the single close expected below is the one
    // made by the second OpenSocket.
    CountReleases();
    handle.OpenSocket(SocketTypeStream, 0);
    EXPECT_EQ(GCloses, 1);
    EXPECT_TRUE(handle.HandleAllocated());
    // The address of the earlier socket is dropped too, as in a release with resetLocal true. A
    // caller that wants a fixed address must set it after opening.
    EXPECT_EQ(handle.IP(), "");
    EXPECT_EQ(handle.Port(), 0);
}

TEST_F(NySocketHandleTest, OpeningWithoutASocketRaisesAndHoldsNothing)
{
    // Makes the creation of a socket fail. OpenSocket then has to raise without leaving the handle
    // marked as allocated.
    SocketEntries.Socket = NoSocket;
    TNySocketHandle handle;
    EXPECT_THROW(handle.OpenSocket(SocketTypeStream, 0), ENyInvalidSocket);
    EXPECT_FALSE(handle.HandleAllocated());
    EXPECT_EQ(handle.Socket(), InvalidSocket);
}

TEST_F(NySocketHandleTest, CopyingTakesTheAddressesButNotTheSocket)
{
    auto pair = ConnectedPair();
    TNySocketHandle copy;
    // The socket stays with its first owner. If both handles held it, the second release would
    // close a descriptor that may by then belong to something else.
    copy.Assign(pair->Client);
    EXPECT_EQ(copy.IP(), pair->Client.IP());
    EXPECT_EQ(copy.Port(), pair->Client.Port());
    EXPECT_EQ(copy.PeerIP(), pair->Client.PeerIP());
    EXPECT_EQ(copy.PeerPort(), pair->Client.PeerPort());
    EXPECT_FALSE(copy.HandleAllocated());
    EXPECT_EQ(copy.Socket(), InvalidSocket);

    class TOther : public TPersistent {
    public:
        std::string ClassName() const override { return "TOther"; }
    };
    EXPECT_THROW(copy.Assign(TOther()), EConvertError);
    // Adds nothing to its base, yet is refused: the source's type is compared exactly, so being
    // convertible to the base is not enough.
    class TDerivedHandle : public TNySocketHandle { };
    EXPECT_THROW(copy.Assign(TDerivedHandle()), EConvertError) << "only the exact class is copied";
}

TEST_F(NySocketHandleTest, WaitingWithoutASocketEndsGracefully)
{
    TNySocketHandle handle;
    try {
        // The missing socket is noticed before the time limit matters; even a wait of 0 raises
        // instead of returning false.
        handle.WaitReadable(0);
        ADD_FAILURE() << "no exception";
    } catch (const ENyConnClosedGracefully& e) {
        EXPECT_EQ(e.Message(), "Connection Closed Gracefully.");
    }
}

TEST_F(NySocketHandleTest, WithoutAnAntiFreezeAWaitIsOneSelect)
{
    auto pair = ConnectedPair();
    LogSelects();
    ASSERT_EQ(pair->Server.SendData("x", 1, 0), 1);
    ASSERT_TRUE(ArrivesAt(pair->Client.Socket()));
    // The limit WaitForever reaches the select as -1. The data is already there, so the logged
    // poll finds it without waiting.
    EXPECT_TRUE(pair->Client.WaitReadable(WaitForever));
    // Nothing was sent towards the server, so this wait runs out and gives false.
    EXPECT_FALSE(pair->Server.WaitReadable(1000));
    EXPECT_EQ(GEvents, (std::vector<std::string> { "select -1", "select 1000" }));
}

TEST_F(NySocketHandleTest, AnInactiveAntiFreezeNeitherSlicesNorProcesses)
{
    auto pair = ConnectedPair();
    TRecordingPump pump;
    TNyAntiFreeze antiFreeze(nullptr);
    // An inactive object counts as none: the wait keeps its full length and the pump hears
    // nothing.
    antiFreeze.Active = false;
    LogSelects();
    EXPECT_FALSE(pair->Client.WaitReadable(1000));
    EXPECT_EQ(GEvents, std::vector<std::string> { "select 1000" });
}

TEST_F(NySocketHandleTest, AnActiveAntiFreezeSlicesFiniteWaits)
{
    struct TSliceCase {
        int32_t Timeout;
        std::vector<std::string> Events;
    };
    // The remainder comes first, then full slices of 250: 1100 = 100 + 4 * 250 starts with 100,
    // and 251 starts with 1. A limit with no remainder, such as 1000, has full slices only. A
    // limit of 0 still makes one select and one hook call.
    const TSliceCase cases[] = {
        { 1000, Slices({ 250, 250, 250, 250 }) },
        { 1100, Slices({ 100, 250, 250, 250, 250 }) },
        { 251, Slices({ 1, 250 }) },
        { 250, Slices({ 250 }) },
        { 100, Slices({ 100 }) },
        { 0, Slices({ 0 }) },
    };
    auto pair = ConnectedPair();
    TRecordingPump pump;
    TNyAntiFreeze antiFreeze(nullptr);
    LogSelects();
    for (const TSliceCase& c : cases) {
        GEvents.clear();
        EXPECT_FALSE(pair->Client.WaitReadable(c.Timeout));
        EXPECT_EQ(GEvents, c.Events) << c.Timeout;
    }
}

TEST_F(NySocketHandleTest, DataInTheSecondSliceEndsTheWaitAfterThatSlicesHook)
{
    auto pair = ConnectedPair();
    TRecordingPump pump;
    TNyAntiFreeze antiFreeze(nullptr);
    antiFreeze.OnlyWhenIdle = false; // so that the hook after the readable slice reaches the pump too
    pump.OnCall = [&](int call) {
        // Sent in the hook after the 100 ms slice, so the following 250 ms slice finds the data.
        // The wait then returns true and the three slices that would remain of 1100 are not made.
        if (call == 1) {
            pair->Server.SendData("x", 1, 0);
            ArrivesAt(pair->Client.Socket());
        }
    };
    LogSelects();
    EXPECT_TRUE(pair->Client.WaitReadable(1100));
    EXPECT_EQ(GEvents, Slices({ 100, 250 }));
}

TEST_F(NySocketHandleTest, AnUnlimitedWaitRepeatsSlicesUntilReadable)
{
    auto pair = ConnectedPair();
    TRecordingPump pump;
    TNyAntiFreeze antiFreeze(nullptr);
    // Data comes during the third slice: the first two hooks are idle ones and
    // reach the pump, the third is not idle and, with OnlyWhenIdle, does not.
    pump.OnCall = [&](int call) {
        // Sending in the second hook makes the third select the first one that finds data.
        if (call == 2) {
            pair->Server.SendData("x", 1, 0);
            ArrivesAt(pair->Client.Socket());
        }
    };
    LogSelects();
    EXPECT_TRUE(pair->Client.WaitReadable(WaitForever));
    EXPECT_EQ(GEvents, Slices({ 250, 250, 250 }, false));
}

TEST_F(NySocketHandleTest, AnUnlimitedWaitTakesTheSliceAfreshEachTime)
{
    auto pair = ConnectedPair();
    TRecordingPump pump;
    TNyAntiFreeze antiFreeze(nullptr);
    pump.OnCall = [&](int call) {
        // Changed while the wait is running: the first slice was already made with 250, and the
        // later ones must use 50. A length read once before the loop would give 250 each time.
        antiFreeze.IdleTimeOut = 50;
        if (call == 2) {
            pair->Server.SendData("x", 1, 0);
            ArrivesAt(pair->Client.Socket());
        }
    };
    LogSelects();
    EXPECT_TRUE(pair->Client.WaitReadable(WaitForever));
    EXPECT_EQ(GEvents, Slices({ 250, 50, 50 }, false));
}

TEST_F(NySocketHandleTest, ReleasingTheHandleInsideTheHookEndsAnUnlimitedWait)
{
    auto pair = ConnectedPair();
    TRecordingPump pump;
    TNyAntiFreeze antiFreeze(nullptr);
    pump.OnCall = [&](int call) {
        if (call == 2)
            pair->Client.ReleaseSocket(true);
    };
    LogSelects();
    // The wait looks at the handle again after the hook, so the log ends with the second hook and
    // no select is made on the released socket.
    EXPECT_THROW(pair->Client.WaitReadable(WaitForever), ENyConnClosedGracefully);
    EXPECT_EQ(GEvents, Slices({ 250, 250 }));
}

TEST_F(NySocketHandleTest, AnIdleTimeOutOfZeroOrLessLeavesWaitsUnsliced)
{
    auto pair = ConnectedPair();
    TRecordingPump pump;
    TNyAntiFreeze antiFreeze(nullptr);
    LogSelects();
    for (int32_t idle : { 0, -5 }) {
        // Without a positive slice length the wait is one select with the full limit, but the hook
        // still runs once after it.
        antiFreeze.IdleTimeOut = idle;
        GEvents.clear();
        EXPECT_FALSE(pair->Client.WaitReadable(1000));
        EXPECT_FALSE(pair->Client.WaitReadable(WaitForever)) << "the recorder lets the unlimited select return";
        EXPECT_EQ(GEvents, Slices({ 1000, -1 })) << idle;
    }
}

TEST_F(NySocketHandleTest, AnAntiFreezeDestroyedDuringAnUnlimitedWaitLeavesOneUnlimitedSelect)
{
    auto pair = ConnectedPair();
    TRecordingPump pump;
    // On the heap, so that the callback can destroy it while the wait is still in progress.
    auto* antiFreeze = new TNyAntiFreeze(nullptr);
    pump.OnCall = [&](int) {
        // This callback runs just once, because after the deletion no further hook reaches the
        // pump.
        delete antiFreeze;
        pair->Server.SendData("x", 1, 0);
        ArrivesAt(pair->Client.Socket());
    };
    LogSelects();
    EXPECT_TRUE(pair->Client.WaitReadable(WaitForever));
    // The wait must look up the anti-freeze anew after the hook. Finding none, it goes on with a
    // single select without limit, and no hook follows.
    EXPECT_EQ(GEvents, (std::vector<std::string> { "select 250", "hook", "select -1" }));
}

TEST_F(NySocketHandleTest, ReceiveFromOnADatagramHandle)
{
    for (const char* address : { "127.0.0.1", "::1" }) {
        SCOPED_TRACE(address);
        const int32_t family = TNyStack::AddressFamilyOf(address);
        TNySocketHandle receiver;
        receiver.OpenSocket(SOCK_DGRAM, 0, family);
        receiver.SetIP(address);
        receiver.BindLocal();
        TNySocketHandle sender;
        sender.OpenSocket(SOCK_DGRAM, 0, family);
        sender.SetIP(address);
        sender.BindLocal();
        ASSERT_EQ(Stack().SockSendTo(sender.Socket(), "ping", 4, 0, address, receiver.Port()), 4);
        char buffer[8];
        std::string ip;
        int32_t port = 0;
        // The address and port of the sender are written to ip and port. They must equal what the
        // sender's own bind reported.
        EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof(buffer), 0, ip, port), 4);
        EXPECT_EQ(ip, address);
        EXPECT_EQ(port, sender.Port());
    }
}

// --- connects and sends wait in slices too ------------------------------------

// A peer that does not answer would hold a plain connect for minutes; sliced,
// the hook runs meanwhile and releasing the socket in it ends the connect.
TEST_F(NySocketHandleTest, AConnectThatGetsNoAnswerRunsTheHookUntilItReleasesTheSocket)
{
    TUnansweredPort unanswered;
    TNySocketHandle handle;
    handle.OpenSocket(SocketTypeStream, 0);
    handle.AssignPeer("127.0.0.1", unanswered.Port());
    TRecordingPump pump;
    TNyAntiFreeze antiFreeze(nullptr);
    // Selects are not logged here, so the slices really take their time. Three of 20 ms keep the
    // test short.
    antiFreeze.IdleTimeOut = 20;
    pump.OnCall = [&](int call) {
        if (call == 3)
            handle.ReleaseSocket(true);
    };
    // A release during a connect raises, as it does in WaitReadable, instead of returning
    // SocketError like a refusal.
    EXPECT_THROW(handle.ConnectPeer(), ENyConnClosedGracefully);
    EXPECT_EQ(pump.Calls, 3);
}

// The sliced connect ends as a plain one: connected and blocking, or refused.
TEST_F(NySocketHandleTest, ASlicedConnectConnectsBlockingOrIsRefused)
{
    TRecordingPump pump;
    TNyAntiFreeze antiFreeze(nullptr);
    // Made after the anti-freeze, unlike in the tests above, so that this connect itself goes
    // through the sliced path.
    auto pair = ConnectedPair();
    EXPECT_EQ(pair->Client.PeerPort(), pair->Listener.Port());
    EXPECT_EQ(pair->Server.PeerPort(), pair->Client.Port());
    // The flag must be clear once the connect has returned. If it stayed set, a later receive
    // without data would fail with 10035 instead of waiting.
    EXPECT_EQ(::fcntl(pair->Client.Socket(), F_GETFL) & O_NONBLOCK, 0);

    const TRefusedPort closedPort;
    TNySocketHandle refused;
    refused.OpenSocket(SocketTypeStream, 0);
    refused.AssignPeer("127.0.0.1", closedPort.Port());
    EXPECT_EQ(refused.ConnectPeer(), SocketError);
    EXPECT_EQ(Stack().SockGetLastError(), 10061);
}

// A peer that stops reading fills the socket's buffers; the send then waits in
// slices, and a hook that releases the socket makes it fail instead of hanging.
TEST_F(NySocketHandleTest, ASendToAPeerThatStopsReadingRunsTheHookUntilItReleasesTheSocket)
{
    auto pair = ConnectedPair();
    TRecordingPump pump;
    TNyAntiFreeze antiFreeze(nullptr);
    antiFreeze.IdleTimeOut = 20;
    pump.OnCall = [&](int call) {
        if (call == 3)
            pair->Client.ReleaseSocket(true);
    };
    // The server never reads, so repeated blocks of 1 MiB soon exceed what both sides can buffer.
    const std::vector<char> block(1 << 20, 'x');
    int64_t total = 0;
    int32_t sent = 0;
    // A send may take part of a block, so the loop adds up what was accepted and ends at the first
    // result that is not positive.
    while ((sent = pair->Client.SendData(block.data(), static_cast<int32_t>(block.size()), 0)) > 0)
        total += sent;
    EXPECT_EQ(sent, SocketError);
    // The released socket is reported as 10038, "not a socket". Unlike the connect, the send
    // returns the failure and raises nothing.
    EXPECT_EQ(Stack().SockGetLastError(), 10038);
    EXPECT_EQ(pump.Calls, 3);
    EXPECT_GT(total, 0);
}
