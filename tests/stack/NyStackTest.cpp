#include "StackTestSupport.h"

#include <string>
#include <vector>

#include <netdb.h>
#include <sys/resource.h>
#include <unistd.h>

#include "NyMessages.h"

namespace {
int GLastErrorToReport = 0;
int GLastErrorReads = 0;
int CountedLastError()
{
    ++GLastErrorReads;
    return GLastErrorToReport;
}

int GLookups = 0;
int CountedLookup(const char*, std::vector<std::string>& addresses)
{
    ++GLookups;
    addresses = { "127.0.0.1", "10.0.0.3" };
    return 0;
}
// Both families, IPv6 first, as a resolver may order them.
int DualLookup(const char*, std::vector<std::string>& addresses)
{
    ++GLookups;
    addresses = { "2001:db8::5", "127.0.0.1" };
    return 0;
}
int UnknownHost(const char*, std::vector<std::string>&)
{
    ++GLookups;
    SocketEntries.SetLastError(MapResolverError(EAI_NONAME));
    return -1;
}
}

using NyStackTest = TStackTest;

TEST_F(NyStackTest, ErrorMessages)
{
    struct TMessageCase {
        int32_t Code;
        const char* Message;
    };
    const TMessageCase cases[] = {
        { 10061, "Socket Error # 10061\r\nConnection refused." },
        { 10035, "Socket Error # 10035\r\nOperation would block. " },
        { 10048, "Socket Error # 10048\r\nAddress already in use." },
        { 10058, "Socket Error # 10058\r\nCannot send or receive after socket is closed." },
        { 10066, "Socket Error # 10066\r\nDirectory not empty" },
        { 10004, "Socket Error # 10004\r\nInterrupted system call." },
        { 10005, "Socket Error # 10005\r\n" },
        { 10067, "Socket Error # 10067\r\n" },
        { 11001, "Socket Error # 11001\r\nHost not found." },
        { 11005, "Socket Error # 11005\r\n" },
        { 0, "Socket Error # 0\r\n" },
    };
    for (const TMessageCase& c : cases)
        EXPECT_EQ(Stack().SockErrorMessage(c.Code), c.Message) << c.Code;
}

TEST_F(NyStackTest, CheckSocketResultReadsTheLastErrorOnlyForMinusOne)
{
    SocketEntries.GetLastError = CountedLastError;
    GLastErrorReads = 0;
    GLastErrorToReport = 10048;
    EXPECT_FALSE(Stack().CheckSocketResult(0));
    EXPECT_FALSE(Stack().CheckSocketResult(5));
    EXPECT_FALSE(Stack().CheckSocketResult(0, { 10048 }));
    EXPECT_EQ(GLastErrorReads, 0);

    EXPECT_TRUE(Stack().CheckSocketResult(-1, { 10058, 10048 }));
    EXPECT_EQ(GLastErrorReads, 1);

    for (int32_t code : { 10061, 10058 }) {
        GLastErrorToReport = code;
        try {
            Stack().CheckSocketResult(-1, { 10048 });
            ADD_FAILURE() << "no exception for " << code;
        } catch (const ENySocketError& e) {
            EXPECT_EQ(e.ErrorCode, code);
            EXPECT_EQ(e.Message(), Stack().SockErrorMessage(code));
        }
    }
    GLastErrorToReport = 10048;
    EXPECT_THROW(Stack().CheckSocketResult(-1), ENySocketError) << "the one-argument form tolerates nothing";
    EXPECT_THROW(Stack().CheckSocketResult(-1, {}), ENySocketError);
}

TEST_F(NyStackTest, ThrowSocketErrorCarriesCodeAndText)
{
    try {
        Stack().ThrowSocketError(10058);
    } catch (const ENySocketError& e) {
        EXPECT_EQ(e.ErrorCode, 10058);
        EXPECT_EQ(e.Message(), "Socket Error # 10058\r\nCannot send or receive after socket is closed.");
    }
}

TEST_F(NyStackTest, IsDottedAddress)
{
    struct TDottedCase {
        const char* Text;
        bool Dotted;
    };
    const TDottedCase cases[] = {
        { "127.0.0.1", true },
        { "0.0.0.0", true },
        { "255.255.255.255", true },
        { "10.0.0.1", true },
        { "010.0.0.1", true },
        { "1.2.3", false },
        { "1.2.3.4.5", false },
        { "1..2.3", false },
        { "1.2.3.256", false },
        { "a.b.c.d", false },
        { "", false },
        { "1.2.3.", false },
        { "256.1.1.1", false },
        { "1.2.3.4x", false },
        { "localhost", false },
        { "1.2.3.-1", false },
        { "ftp.example", false },
        { "1.2.3.4 ", false },
    };
    for (const TDottedCase& c : cases)
        EXPECT_EQ(TNyStack::IsDottedAddress(c.Text), c.Dotted) << '"' << c.Text << '"';
}

TEST_F(NyStackTest, TextToAddressKeepsTheLowBitsAndRaisesForNonNumbers)
{
    EXPECT_EQ(Stack().SockTextToAddress("1.2.3.300"), (TNyAddressBytes { 1, 2, 3, 44 }));
    EXPECT_EQ(Stack().SockTextToAddress("127.0.0.1.99"), (TNyAddressBytes { 127, 0, 0, 1 }));
    for (const char* bad : { "1.2.3", "1.2.x.4", "", "1..2.3" })
        EXPECT_THROW(Stack().SockTextToAddress(bad), EConvertError) << bad;
}

TEST_F(NyStackTest, ParseAddressKeepsTextOrderInMemory)
{
    const uint32_t value = Stack().ParseAddress("192.168.1.2");
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    EXPECT_EQ(bytes[0], 192);
    EXPECT_EQ(bytes[1], 168);
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(bytes[3], 2);
    EXPECT_EQ(Stack().SockNToHl(value), 0xC0A80102u);
}

TEST_F(NyStackTest, AddressToText)
{
    EXPECT_EQ(Stack().SockAddressToText({ 127, 0, 0, 1 }), "127.0.0.1");
    EXPECT_EQ(Stack().SockAddressToText({ 255, 255, 255, 255 }), "255.255.255.255");
    EXPECT_EQ(Stack().SockAddressToText({ 0, 0, 0, 0 }), "0.0.0.0");
}

TEST_F(NyStackTest, ResolveHostAddressLooksUpOnlyNames)
{
    SocketEntries.GetHostByName = CountedLookup;
    GLookups = 0;
    for (const char* loopback : { "localhost", "LocalHost", "LOCALHOST" })
        EXPECT_EQ(Stack().ResolveHostAddress(loopback), "127.0.0.1");
    EXPECT_EQ(Stack().ResolveHostAddress("10.0.0.1"), "10.0.0.1");
    EXPECT_EQ(Stack().ResolveHostAddress("010.0.0.1"), "010.0.0.1") << "no normalisation";
    EXPECT_EQ(GLookups, 0);
    int expected = 0;
    for (const char* name : { "1.2.3", "1.2.3.4.5", "1..2.3", "1.2.3.256", "a.b.c.d", "ftp.example" }) {
        EXPECT_EQ(Stack().ResolveHostAddress(name), "127.0.0.1") << name;
        EXPECT_EQ(GLookups, ++expected) << name << " is looked up, every time";
    }
}

TEST_F(NyStackTest, EveryAddressOfANameInTheResolversOrder)
{
    SocketEntries.GetHostByName = DualLookup;
    GLookups = 0;
    const TNyStringList both { "2001:db8::5", "127.0.0.1" };
    EXPECT_EQ(Stack().ResolveHostAddresses("dual.example"), both);
    EXPECT_EQ(Stack().SockGetHostAddresses("dual.example"), both);
    EXPECT_EQ(Stack().ResolveHostAddress("dual.example"), "2001:db8::5");
    EXPECT_EQ(Stack().SockGetHostByName("dual.example"), "2001:db8::5");
    EXPECT_EQ(GLookups, 4);
    // Addresses and the loopback name are not looked up.
    EXPECT_EQ(Stack().ResolveHostAddresses("::1"), (TNyStringList { "::1" }));
    EXPECT_EQ(Stack().ResolveHostAddresses("10.0.0.1"), (TNyStringList { "10.0.0.1" }));
    EXPECT_EQ(Stack().ResolveHostAddresses("LocalHost"), (TNyStringList { "127.0.0.1" }));
    EXPECT_EQ(GLookups, 4);
}

TEST_F(NyStackTest, IPv6AddressTexts)
{
    struct TTextCase {
        const char* Text;
        bool IPv6;
    };
    const TTextCase cases[] = {
        { "::1", true },
        { "2001:db8::5", true },
        { "1:2:3:4:5:6:7:8", true },
        { "::ffff:127.0.0.1", true },
        { "::", true },
        { "127.0.0.1", false },
        { "[::1]", false },
        { "fe80::1%lo", false },
        { "1:2:3:4:5:6:7:8:9", false },
        { "1::2::3", false },
        { "localhost", false },
        { "", false },
    };
    for (const TTextCase& c : cases) {
        EXPECT_EQ(TNyStack::IsIPv6Address(c.Text), c.IPv6) << '"' << c.Text << '"';
        EXPECT_EQ(TNyStack::AddressFamilyOf(c.Text), c.IPv6 ? AddressFamilyInet6 : AddressFamilyInet) << c.Text;
    }
    EXPECT_EQ(TNyStack::ParseAddress6("2001:db8::5"),
        (TNyAddress6Bytes { 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5 }));
    for (const char* bad : { "127.0.0.1", "[::1]", "" })
        EXPECT_THROW(TNyStack::ParseAddress6(bad), EConvertError) << bad;
}

TEST_F(NyStackTest, SameAddressComparesIPv6ByItsBytes)
{
    struct TPairCase {
        const char* First;
        const char* Second;
        bool Same;
    };
    const TPairCase cases[] = {
        { "::1", "0:0:0:0:0:0:0:1", true },
        { "2001:DB8::5", "2001:db8:0:0::5", true },
        { "::1", "::2", false },
        { "::1", "127.0.0.1", false },
        { "127.0.0.1", "127.0.0.1", true },
        { "127.0.0.1", "127.0.0.2", false },
    };
    for (const TPairCase& c : cases)
        EXPECT_EQ(TNyStack::SameAddress(c.First, c.Second), c.Same) << c.First << " / " << c.Second;
}

// The system resolver itself. A numeric host of either family comes back in its plain form, made
// from the resolved address rather than copied from the name.
TEST_F(NyStackTest, RealLookupOfNumericHostsGivesTheirAddress)
{
    struct TLookupCase {
        const char* Host;
        const char* Address;
    };
    const TLookupCase cases[] = {
        { "127.0.0.1", "127.0.0.1" },
        { "127.1", "127.0.0.1" },
        { "10.1.2.3", "10.1.2.3" },
        { "::1", "::1" },
        { "0:0:0:0:0:0:0:1", "::1" },
        { "2001:DB8:0::5", "2001:db8::5" },
        { "::ffff:10.1.2.3", "::ffff:10.1.2.3" },
    };
    for (const TLookupCase& c : cases) {
        EXPECT_EQ(Stack().SockGetHostAddresses(c.Host), TNyStringList { c.Address }) << c.Host;
        EXPECT_EQ(Stack().SockGetHostByName(c.Host), c.Address) << c.Host;
    }
}

// The loopback name: hosts files list 127.0.0.1, ::1 or both for it, in either order, so every
// address must be a loopback one and the first is the one a single lookup gives.
TEST_F(NyStackTest, RealLookupOfTheLoopbackNameGivesOnlyLoopbackAddresses)
{
    const TNyStringList addresses = Stack().SockGetHostAddresses("localhost");
    ASSERT_FALSE(addresses.empty());
    for (const std::string& address : addresses)
        EXPECT_TRUE(address == "::1" || address.starts_with("127.")) << address;
    EXPECT_EQ(Stack().SockGetHostByName("localhost"), addresses.front());
}

TEST_F(NyStackTest, UnknownHostRaisesTheResolverCode)
{
    SocketEntries.GetHostByName = UnknownHost;
    try {
        Stack().ResolveHostAddress("no-such-host.invalid");
        ADD_FAILURE() << "no exception";
    } catch (const ENySocketError& e) {
        EXPECT_EQ(e.ErrorCode, 11001);
        EXPECT_EQ(e.Message(), "Socket Error # 11001\r\nHost not found.");
    }
}

TEST_F(NyStackTest, ResolverErrorCodes)
{
    EXPECT_EQ(MapResolverError(EAI_NONAME), 11001);
    EXPECT_EQ(MapResolverError(EAI_AGAIN), 11002);
    EXPECT_EQ(MapResolverError(EAI_FAIL), 11003);
    EXPECT_EQ(MapResolverError(EAI_NODATA), 11004);
}

TEST_F(NyStackTest, LocalAddressesLookUpOnEveryReadIntoTheSameList)
{
    SocketEntries.GetHostByName = CountedLookup;
    GLookups = 0;
    EXPECT_EQ(Stack().LocalAddress(), "127.0.0.1");
    EXPECT_EQ(Stack().LocalAddress(), "127.0.0.1");
    EXPECT_EQ(GLookups, 2);
    const TNyStringList& first = Stack().LocalAddresses();
    const TNyStringList& second = Stack().LocalAddresses();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first, (TNyStringList { "127.0.0.1", "10.0.0.3" }));
    EXPECT_EQ(GLookups, 4);

    SocketEntries.GetHostByName = UnknownHost;
    EXPECT_THROW(Stack().LocalAddresses(), ENySocketError);
    EXPECT_TRUE(first.empty()) << "a failed lookup leaves the list cleared";
}

TEST_F(NyStackTest, HostNameAndAddressLookups)
{
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof(name) - 1), 0);
    EXPECT_EQ(Stack().SockGetHostName(), name);
    EXPECT_FALSE(Stack().SockGetHostByAddr("127.0.0.1").empty());
}

TEST_F(NyStackTest, ServiceNames)
{
    EXPECT_EQ(Stack().SockGetServByName("21"), 21);
    EXPECT_EQ(Stack().SockGetServByName("65000"), 65000);
    try {
        Stack().SockGetServByName("no-such-service");
        ADD_FAILURE() << "no exception";
    } catch (const ENyInvalidServiceName& e) {
        EXPECT_EQ(e.Message(), "no-such-service is not a valid service.");
    }
    // Names known from the system's service table.
    EXPECT_EQ(Stack().SockGetServByName("ftp"), 21);
    const TNyStringList names = Stack().SockGetServByPort(21);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "ftp");
    EXPECT_TRUE(Stack().SockGetServByPort(1023).empty());
}

TEST_F(NyStackTest, ByteOrder)
{
    EXPECT_EQ(Stack().SockHToNs(0x1234), htons(0x1234));
    EXPECT_EQ(Stack().SockNToHs(htons(21)), 21);
    EXPECT_EQ(Stack().SockHToNl(0x01020304), htonl(0x01020304));
    EXPECT_EQ(Stack().SockNToHl(htonl(7)), 7u);
}

TEST_F(NyStackTest, NewSocketWithoutASocketRaises)
{
    SocketEntries.Socket = NoSocket;
    try {
        Stack().NewSocket(SocketTypeStream, 0);
        ADD_FAILURE() << "no exception";
    } catch (const ENyInvalidSocket& e) {
        EXPECT_EQ(e.Message(), "Cannot allocate socket.");
    }
}

TEST_F(NyStackTest, BindWithEmptyAddressAndPortZero)
{
    TNySocket s = Stack().NewSocket(SocketTypeStream, 0);
    EXPECT_EQ(Stack().SockBind(s, AddressFamilyInet, "", 0), 0);
    int32_t family = 0;
    std::string ip;
    int32_t port = 0;
    Stack().SockGetSockName(s, family, ip, port);
    EXPECT_EQ(family, AddressFamilyInet);
    EXPECT_EQ(ip, "0.0.0.0");
    EXPECT_GT(port, 0);
    EXPECT_EQ(Stack().SockCloseSocket(s), 0);
}

TEST_F(NyStackTest, ConnectToAPortWithoutListenerIsRefused)
{
    // A bound socket that does not listen holds the port, so nothing can answer on it.
    TNySocket holder = Stack().NewSocket(SocketTypeStream, 0);
    ASSERT_EQ(Stack().SockBind(holder, AddressFamilyInet, "127.0.0.1", 0), 0);
    int32_t family = 0;
    std::string ip;
    int32_t port = 0;
    Stack().SockGetSockName(holder, family, ip, port);

    TNySocket s = Stack().NewSocket(SocketTypeStream, 0);
    EXPECT_EQ(Stack().SockConnect(s, AddressFamilyInet, "127.0.0.1", port), SocketError);
    EXPECT_EQ(Stack().SockGetLastError(), 10061);
    Stack().SockCloseSocket(s);
    Stack().SockCloseSocket(holder);
}

TEST_F(NyStackTest, PeerNameOfAnUnconnectedSocketRaises)
{
    TNySocket s = Stack().NewSocket(SocketTypeStream, 0);
    int32_t family = 0;
    std::string ip;
    int32_t port = 0;
    try {
        Stack().SockGetPeerName(s, family, ip, port);
        ADD_FAILURE() << "no exception";
    } catch (const ENySocketError& e) {
        EXPECT_EQ(e.ErrorCode, 10057);
    }
    Stack().SockCloseSocket(s);
}

TEST_F(NyStackTest, DatagramsKeepTheSendersAddress)
{
    for (const char* address : { "127.0.0.1", "::1" }) {
        SCOPED_TRACE(address);
        const int32_t socketFamily = TNyStack::AddressFamilyOf(address);
        TNySocket receiver = Stack().SockSocket(socketFamily, SOCK_DGRAM, 0);
        TNySocket sender = Stack().SockSocket(socketFamily, SOCK_DGRAM, 0);
        ASSERT_EQ(Stack().SockBind(receiver, socketFamily, address, 0), 0);
        ASSERT_EQ(Stack().SockBind(sender, socketFamily, address, 0), 0);
        int32_t family = 0;
        std::string ip;
        int32_t receiverPort = 0;
        int32_t senderPort = 0;
        Stack().SockGetSockName(receiver, family, ip, receiverPort);
        EXPECT_EQ(family, socketFamily);
        EXPECT_EQ(ip, address);
        Stack().SockGetSockName(sender, family, ip, senderPort);
        EXPECT_EQ(Stack().SockSendTo(sender, "ping", 4, 0, address, receiverPort), 4);
        char buffer[16];
        std::string fromIP;
        int32_t fromPort = 0;
        EXPECT_EQ(Stack().SockRecvFrom(receiver, buffer, sizeof(buffer), 0, fromIP, fromPort), 4);
        EXPECT_EQ(std::string(buffer, 4), "ping");
        EXPECT_EQ(fromIP, address);
        EXPECT_EQ(fromPort, senderPort);
        Stack().SockCloseSocket(sender);
        Stack().SockCloseSocket(receiver);
    }
}

TEST_F(NyStackTest, SelectAllowsSixtyFourEntriesAndRefusesSixtyFiveWithoutWaiting)
{
    auto pair = ConnectedPair();
    TPollRecorder::Install();
    TNySocketList sockets(64, pair->Client.Socket());
    for (TNySocketList* read : { &sockets, static_cast<TNySocketList*>(nullptr) }) {
        TNySocketList list = sockets;
        EXPECT_GE(Stack().SockSelect(read ? &list : nullptr, read ? nullptr : &list, nullptr, 0), 0);
    }
    EXPECT_EQ(TPollRecorder::Timeouts.size(), 2u);

    TPollRecorder::Timeouts.clear();
    for (int set = 0; set < 3; ++set) {
        TNySocketList list(65, pair->Client.Socket());
        try {
            Stack().SockSelect(
                set == 0 ? &list : nullptr, set == 1 ? &list : nullptr, set == 2 ? &list : nullptr, WaitForever);
            ADD_FAILURE() << "no exception for set " << set;
        } catch (const ENyStackSetSizeExceeded& e) {
            EXPECT_EQ(e.Message(), "Set Size Exceeded.");
        }
    }
    EXPECT_TRUE(TPollRecorder::Timeouts.empty()) << "nothing was waited for";
}

TEST_F(NyStackTest, SelectTimeouts)
{
    auto pair = ConnectedPair();
    TPollRecorder::Install();
    for (int32_t timeout : { 1500, 0, 999, WaitForever }) {
        TNySocketList list { pair->Client.Socket() };
        EXPECT_EQ(Stack().SockSelect(&list, nullptr, nullptr, timeout), 0);
        EXPECT_TRUE(list.empty());
    }
    EXPECT_EQ(TPollRecorder::Timeouts, (std::vector<int> { 1500, 0, 999, -1 }));
}

TEST_F(NyStackTest, SelectWaitsAsLongAsAsked)
{
    auto pair = ConnectedPair();
    TPollRecorder::Install();
    TPollRecorder::Instant = false;
    TNySocketList list { pair->Client.Socket() };
    // A real wait of 30 ms on a silent socket ends in a time-out, not an error.
    EXPECT_EQ(Stack().SockSelect(&list, nullptr, nullptr, 30), 0);
    EXPECT_EQ(TPollRecorder::Timeouts, std::vector<int> { 30 });
}

TEST_F(NyStackTest, SelectRefillsEachListWithItsReadySockets)
{
    auto first = ConnectedPair();
    auto second = ConnectedPair();
    ASSERT_EQ(first->Server.SendData("x", 1, 0), 1);
    TNySocketList read { second->Client.Socket(), first->Client.Socket(), first->Client.Socket() };
    TNySocketList write { second->Client.Socket() };
    TNySocketList error { first->Client.Socket(), second->Client.Socket() };
    EXPECT_EQ(Stack().SockSelect(&read, &write, &error, 5000), 2);
    EXPECT_EQ(read, TNySocketList { first->Client.Socket() });
    EXPECT_EQ(write, TNySocketList { second->Client.Socket() });
    EXPECT_TRUE(error.empty());
}

TEST_F(NyStackTest, SelectReportsAClosedPeerAsReadable)
{
    auto pair = ConnectedPair();
    pair->Server.ReleaseSocket(true);
    TNySocketList read { pair->Client.Socket() };
    EXPECT_EQ(Stack().SockSelect(&read, nullptr, nullptr, 5000), 1);
    char byte;
    EXPECT_EQ(pair->Client.ReceiveData(&byte, 1, 0), 0);
}

TEST_F(NyStackTest, SelectOverADescriptorAboveTheFdSetLimit)
{
    constexpr int high = 1500;
    rlimit files {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_cur <= high) {
        if (files.rlim_max <= high)
            GTEST_SKIP() << "the descriptor limit " << files.rlim_max << " is too low for this test";
        rlimit raised = files;
        raised.rlim_cur = high + 1;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    }
    auto pair = ConnectedPair();
    ASSERT_EQ(dup2(pair->Client.Socket(), high), high);
    ASSERT_EQ(pair->Server.SendData("data", 4, 0), 4);
    // A canary beside the lists: an fd_set written past its end would change it (and ASan would report it).
    std::vector<int> canary(64, 0x5A5A5A5A);
    TNySocketList read { pair->Listener.Socket(), high };
    TNySocketList write { high };
    EXPECT_EQ(Stack().SockSelect(&read, &write, nullptr, 5000), 2);
    EXPECT_EQ(read, TNySocketList { high });
    EXPECT_EQ(write, TNySocketList { high });
    EXPECT_EQ(canary, std::vector<int>(64, 0x5A5A5A5A));
    char buffer[8];
    EXPECT_EQ(Stack().SockRecv(high, buffer, sizeof(buffer), 0), 4);
    close(high);
    setrlimit(RLIMIT_NOFILE, &files);
}

TEST_F(NyStackTest, SelectOverASocketThatIsNotOpenFails)
{
    auto pair = ConnectedPair();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    close(fds[1]);
    TPollRecorder::Install();
    for (TNySocket notOpen : { fds[0], InvalidSocket }) {
        TNySocketList read { pair->Client.Socket(), notOpen };
        EXPECT_EQ(Stack().SockSelect(&read, nullptr, nullptr, WaitForever), SocketError) << notOpen;
        EXPECT_EQ(Stack().SockGetLastError(), 10038);
    }
}

TEST_F(NyStackTest, SelectWithANegativeTimeoutOtherThanWaitForeverIsInvalid)
{
    auto pair = ConnectedPair();
    TNySocketList read { pair->Client.Socket() };
    EXPECT_EQ(Stack().SockSelect(&read, nullptr, nullptr, -5), SocketError);
    EXPECT_EQ(Stack().SockGetLastError(), 10022);
}
