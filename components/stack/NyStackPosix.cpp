#include "NyStackPosix.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/utsname.h>

#include "NyFormat.h"
#include "NyMessages.h"
#include "NySocketErrors.h"
#include "NySocketLibrary.h"
#include "NyUtils.h"

namespace {
// Largest payload of one IPv4 datagram.
constexpr uint32_t DatagramPayloadLimit = 65507;
// Interface version 1.1: major in the low byte, minor in the high byte.
constexpr uint16_t InterfaceVersion = 0x0101;

static_assert(AddressFamilyInet == AF_INET && AddressFamilyInet6 == AF_INET6, "the stack's families are the system's");

// An address of either family as the socket calls take it.
struct TSocketAddress {
    sockaddr_storage Storage {};
    socklen_t Length = sizeof(sockaddr_storage);
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&Storage); }
    sockaddr* Get() { return reinterpret_cast<sockaddr*>(&Storage); }
};

// The address `ip`:`port` in `family`; an empty `ip` is the family's any
// address when `emptyIsAny`. A text of the wrong family raises EConvertError.
TSocketAddress MakeAddress(TNyStack& stack, int32_t family, const std::string& ip, int32_t port, bool emptyIsAny)
{
    TSocketAddress address;
    const uint16_t networkPort = htons(static_cast<uint16_t>(port));
    if (family == AddressFamilyInet6) {
        auto& sa = reinterpret_cast<sockaddr_in6&>(address.Storage);
        sa.sin6_family = AF_INET6;
        sa.sin6_port = networkPort;
        if (!(emptyIsAny && ip.empty())) {
            const TNyAddress6Bytes bytes = TNyStack::ParseAddress6(ip);
            std::memcpy(&sa.sin6_addr, bytes.data(), bytes.size());
        }
        address.Length = sizeof(sa);
    } else {
        auto& sa = reinterpret_cast<sockaddr_in&>(address.Storage);
        sa.sin_family = static_cast<sa_family_t>(family);
        sa.sin_port = networkPort;
        sa.sin_addr.s_addr = emptyIsAny && ip.empty() ? INADDR_ANY : stack.ParseAddress(ip);
        address.Length = sizeof(sa);
    }
    return address;
}

TNyAddressBytes AddressBytes(uint32_t networkOrder)
{
    TNyAddressBytes bytes;
    std::memcpy(bytes.data(), &networkOrder, bytes.size());
    return bytes;
}

// The family, text and port of an address the system filled in.
void ReadAddress(TNyStack& stack, const TSocketAddress& address, int32_t& family, std::string& ip, int32_t& port)
{
    family = address.Storage.ss_family;
    if (family == AF_INET6) {
        const auto& sa = reinterpret_cast<const sockaddr_in6&>(address.Storage);
        char text[INET6_ADDRSTRLEN];
        ip = inet_ntop(AF_INET6, &sa.sin6_addr, text, sizeof(text)) ? text : "";
        port = ntohs(sa.sin6_port);
    } else {
        const auto& sa = reinterpret_cast<const sockaddr_in&>(address.Storage);
        ip = stack.SockAddressToText(AddressBytes(sa.sin_addr.s_addr));
        port = ntohs(sa.sin_port);
    }
}

// The family, address and port that `query` (getpeername or getsockname)
// reports for the socket.
void QueryAddress(TNyStack& stack, int (*query)(int, sockaddr*, socklen_t*), TNySocket socket, int32_t& family,
    std::string& ip, int32_t& port)
{
    TSocketAddress address;
    stack.CheckSocketResult(query(socket, address.Get(), &address.Length));
    ReadAddress(stack, address, family, ip, port);
}

// Refills a select list with its sockets that the poll reported ready.
void Refill(TNySocketList* list, const pollfd* fds, size_t count, short readyEvents)
{
    if (!list)
        return;
    list->clear();
    for (size_t i = 0; i < count; ++i)
        if (fds[i].revents & readyEvents)
            list->push_back(fds[i].fd);
}
}

TNyStackVersionPosix::TNyStackVersionPosix()
{
    DatagramLimit = DatagramPayloadLimit;
    rlimit files {};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0)
        SocketLimit = static_cast<uint32_t>(std::min<rlim_t>(files.rlim_cur, UINT32_MAX));
    HighestVersion = InterfaceVersion;
    VersionInUse = InterfaceVersion;
    utsname system {};
    if (uname(&system) == 0)
        DescriptionText = std::string(system.sysname) + " " + system.release;
    StackName = NyMessages::StackName;
}

TNyStackPosix::TNyStackPosix()
{
    LoadSocketLibrary();
    if (SocketEntries.Startup() != 0) {
        UnloadSocketLibrary();
        throw ENyStackInitializationFailed(NyMessages::StackInitializationFailed);
    }
    VersionInfo = std::make_unique<TNyStackVersionPosix>();
}

TNyStackPosix::~TNyStackPosix()
{
    SocketEntries.Cleanup();
    UnloadSocketLibrary();
    VersionInfo.reset();
}

void TNyStackPosix::PopulateLocalAddresses()
{
    FLocalAddresses.clear();
    if (SocketEntries.GetHostByName(SockGetHostName().c_str(), FLocalAddresses) != 0)
        CheckSocketResult(SocketError);
}

TNySocket TNyStackPosix::SockAccept(TNySocket listening, std::string& peerIP, int32_t& peerPort)
{
    TSocketAddress address;
    TNySocket result = SocketEntries.Accept(listening, address.Get(), &address.Length);
    if (result != InvalidSocket) {
        int32_t family = 0;
        ReadAddress(*this, address, family, peerIP, peerPort);
    }
    return result;
}

int32_t TNyStackPosix::SockBind(TNySocket socket, int32_t family, const std::string& ip, int32_t port)
{
    const TSocketAddress address = MakeAddress(*this, family, ip, port, true);
    return SocketEntries.Bind(socket, address.Get(), address.Length);
}

int32_t TNyStackPosix::SockCloseSocket(TNySocket socket)
{
    return SocketEntries.CloseSocket(socket);
}

int32_t TNyStackPosix::SockConnect(TNySocket socket, int32_t family, const std::string& ip, int32_t port)
{
    const TSocketAddress address = MakeAddress(*this, family, ip, port, false);
    return SocketEntries.Connect(socket, address.Get(), address.Length);
}

std::string TNyStackPosix::SockGetHostByName(const std::string& hostName)
{
    return SockGetHostAddresses(hostName).front();
}

TNyStringList TNyStackPosix::SockGetHostAddresses(const std::string& hostName)
{
    TNyStringList addresses;
    if (SocketEntries.GetHostByName(hostName.c_str(), addresses) != 0)
        CheckSocketResult(SocketError);
    return addresses;
}

std::string TNyStackPosix::SockGetHostName()
{
    std::array<char, 250> name {};
    SocketEntries.GetHostName(name.data(), name.size() - 1);
    return std::string(name.data());
}

std::string TNyStackPosix::SockGetHostByAddr(const std::string& address)
{
    std::string name;
    if (SocketEntries.GetHostByAddr(inet_addr(address.c_str()), name) != 0)
        CheckSocketResult(SocketError);
    return name;
}

int32_t TNyStackPosix::SockGetServByName(const std::string& serviceName)
{
    int port = SocketEntries.GetServByName(serviceName.c_str());
    if (port >= 0)
        return port;
    int64_t value = 0;
    if (!TryParseInt64(serviceName, value) || value < INT32_MIN || value > INT32_MAX)
        throw ENyInvalidServiceName(Format(NyMessages::InvalidServiceName, { serviceName }));
    return static_cast<int32_t>(value);
}

TNyStringList TNyStackPosix::SockGetServByPort(int32_t port)
{
    TNyStringList names;
    if (!SocketEntries.GetServByPort(port, names))
        names.clear();
    return names;
}

uint16_t TNyStackPosix::SockHToNs(uint16_t value)
{
    return htons(value);
}

int32_t TNyStackPosix::SockListen(TNySocket socket, int32_t backlog)
{
    return SocketEntries.Listen(socket, backlog);
}

uint16_t TNyStackPosix::SockNToHs(uint16_t value)
{
    return ntohs(value);
}

uint32_t TNyStackPosix::SockHToNl(uint32_t value)
{
    return htonl(value);
}

uint32_t TNyStackPosix::SockNToHl(uint32_t value)
{
    return ntohl(value);
}

int32_t TNyStackPosix::SockRecv(TNySocket socket, void* buffer, int32_t length, int32_t flags)
{
    return SocketEntries.Recv(socket, buffer, length, flags);
}

int32_t TNyStackPosix::SockRecvFrom(
    TNySocket socket, void* buffer, int32_t length, int32_t flags, std::string& ip, int32_t& port)
{
    TSocketAddress address;
    int32_t result = SocketEntries.RecvFrom(socket, buffer, length, flags, address.Get(), &address.Length);
    if (result != SocketError) {
        int32_t family = 0;
        ReadAddress(*this, address, family, ip, port);
    }
    return result;
}

int32_t TNyStackPosix::SockSelect(
    TNySocketList* readList, TNySocketList* writeList, TNySocketList* errorList, int32_t timeout)
{
    // poll instead of fd_set, so that descriptors of any number can be waited for.
    std::array<pollfd, 3 * SelectListLimit> fds;
    TNySocketList* const lists[3] = { readList, writeList, errorList };
    const short asked[3] = { POLLIN, POLLOUT, POLLPRI };
    size_t begin[3] = {};
    size_t end[3] = {};
    size_t count = 0;
    bool notOpen = false;
    for (int set = 0; set < 3; ++set) {
        begin[set] = count;
        if (lists[set]) {
            if (lists[set]->size() > SelectListLimit)
                throw ENyStackSetSizeExceeded(NyMessages::StackSetSizeExceeded);
            for (TNySocket s : *lists[set]) {
                // A socket set holds each socket once.
                auto first = fds.begin() + static_cast<ptrdiff_t>(begin[set]);
                auto last = fds.begin() + static_cast<ptrdiff_t>(count);
                if (std::any_of(first, last, [s](const pollfd& fd) { return fd.fd == s; }))
                    continue;
                notOpen = notOpen || s < 0;
                fds[count++] = pollfd { s, asked[set], 0 };
            }
        }
        end[set] = count;
    }
    if (notOpen || (timeout < 0 && timeout != WaitForever)) {
        SocketEntries.SetLastError(notOpen ? NySocketError::NotASocket : NySocketError::InvalidArgument);
        return SocketError;
    }
    int result = SocketEntries.Poll(fds.data(), count, timeout == WaitForever ? -1 : timeout);
    if (result < 0)
        return SocketError;
    for (size_t i = 0; i < count; ++i) {
        if (fds[i].revents & POLLNVAL) {
            SocketEntries.SetLastError(NySocketError::NotASocket);
            return SocketError;
        }
    }
    // The readiness that select reports for each set.
    const short ready[3] = { POLLIN | POLLHUP | POLLERR, POLLOUT | POLLERR, POLLPRI | POLLERR };
    int32_t readyCount = 0;
    for (int set = 0; set < 3; ++set) {
        Refill(lists[set], fds.data() + begin[set], end[set] - begin[set], ready[set]);
        if (lists[set])
            readyCount += static_cast<int32_t>(lists[set]->size());
    }
    return readyCount;
}

static_assert(SendNoWait == MSG_DONTWAIT, "the stack's no-wait flag is the system's");

int32_t TNyStackPosix::SockSend(TNySocket socket, const void* buffer, int32_t length, int32_t flags)
{
    return SocketEntries.Send(socket, buffer, length, flags);
}

int32_t TNyStackPosix::SockSendTo(
    TNySocket socket, const void* buffer, int32_t length, int32_t flags, const std::string& ip, int32_t port)
{
    const TSocketAddress address = MakeAddress(*this, AddressFamilyOf(ip), ip, port, false);
    return SocketEntries.SendTo(socket, buffer, length, flags, address.Get(), address.Length);
}

int32_t TNyStackPosix::SockSetSockOpt(
    TNySocket socket, int32_t level, int32_t optionName, const void* value, int32_t length)
{
    return SocketEntries.SetSockOpt(socket, level, optionName, value, static_cast<socklen_t>(length));
}

TNySocket TNyStackPosix::SockSocket(int32_t family, int32_t type, int32_t protocol)
{
    return SocketEntries.Socket(family, type, protocol);
}

int32_t TNyStackPosix::SockShutdown(TNySocket socket, int32_t how)
{
    return SocketEntries.Shutdown(socket, how);
}

int32_t TNyStackPosix::SockSetNonBlocking(TNySocket socket, bool nonBlocking)
{
    return SocketEntries.SetNonBlocking(socket, nonBlocking);
}

int32_t TNyStackPosix::SockPendingError(TNySocket socket)
{
    return SocketEntries.PendingError(socket);
}

int32_t TNyStackPosix::SockGetLastError()
{
    return SocketEntries.GetLastError();
}

void TNyStackPosix::SockGetPeerName(TNySocket socket, int32_t& family, std::string& ip, int32_t& port)
{
    QueryAddress(*this, SocketEntries.GetPeerName, socket, family, ip, port);
}

void TNyStackPosix::SockGetSockName(TNySocket socket, int32_t& family, std::string& ip, int32_t& port)
{
    QueryAddress(*this, SocketEntries.GetSockName, socket, family, ip, port);
}
