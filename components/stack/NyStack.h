#pragma once
// The process-wide socket stack: every socket call of the component set goes
// through GlobalStack. Data operations return the socket library's raw
// result (-1 on failure) for the caller to check with CheckSocketResult;
// lookups and socket creation check and raise themselves.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "NyException.h"

using TNySocket = int32_t;
constexpr TNySocket InvalidSocket = -1;
constexpr int32_t SocketError = -1;
// A timeout without limit; every other timeout is a count of milliseconds.
constexpr int32_t WaitForever = -2;
constexpr int32_t AddressFamilyInet = 2;
constexpr int32_t AddressFamilyInet6 = 10;
constexpr int32_t SocketTypeStream = 1;
// Send flag: take what fits into the socket's buffer now and return at once
// (a would-block error, 10035, when nothing fits).
constexpr int32_t SendNoWait = 0x40;
// Most sockets one select list may hold.
constexpr size_t SelectListLimit = 64;

using TNySocketList = std::vector<TNySocket>;
using TNyStringList = std::vector<std::string>;
using TNyAddressBytes = std::array<uint8_t, 4>;
using TNyAddress6Bytes = std::array<uint8_t, 16>;

NY_DECLARE_EXCEPTION(ENyStackError, ENyException);
NY_DECLARE_EXCEPTION(ENyStackInitializationFailed, ENyStackError);
NY_DECLARE_EXCEPTION(ENyStackSetSizeExceeded, ENyStackError);

// What the socket library reports of itself when it starts.
class TNyStackVersion {
public:
    virtual ~TNyStackVersion() = default;
    uint32_t DatagramLimit = 0;
    uint32_t SocketLimit = 0;
    uint16_t HighestVersion = 0;
    uint16_t VersionInUse = 0;
    std::string DescriptionText;
    std::string VendorText;
    std::string StatusText;
    std::string StackName;
};

class TNyStack {
public:
    virtual ~TNyStack() = default;

    // The one place that names the concrete stack class.
    static std::unique_ptr<TNyStack> CreatePlatformStack();

    // Refills LocalAddresses from a lookup of the local host name.
    virtual void PopulateLocalAddresses() = 0;
    virtual std::string LocalAddress();
    // The same list object on every read, refilled each time; the stack owns it.
    virtual const TNyStringList& LocalAddresses();

    virtual TNySocket SockAccept(TNySocket listening, std::string& peerIP, int32_t& peerPort) = 0;
    virtual int32_t SockBind(TNySocket socket, int32_t family, const std::string& ip, int32_t port) = 0;
    virtual int32_t SockCloseSocket(TNySocket socket) = 0;
    virtual int32_t SockConnect(TNySocket socket, int32_t family, const std::string& ip, int32_t port) = 0;
    // The first address of SockGetHostAddresses.
    virtual std::string SockGetHostByName(const std::string& hostName) = 0;
    // Every address of a name, IPv4 and IPv6, as text in the resolver's order;
    // raises ENySocketError with the resolver's code when there is none.
    virtual TNyStringList SockGetHostAddresses(const std::string& hostName) = 0;
    virtual std::string SockGetHostName() = 0;
    virtual std::string SockGetHostByAddr(const std::string& address) = 0;
    virtual int32_t SockGetServByName(const std::string& serviceName) = 0;
    virtual TNyStringList SockGetServByPort(int32_t port) = 0;
    virtual uint16_t SockHToNs(uint16_t value) = 0;
    virtual int32_t SockListen(TNySocket socket, int32_t backlog) = 0;
    virtual uint16_t SockNToHs(uint16_t value) = 0;
    virtual uint32_t SockHToNl(uint32_t value) = 0;
    virtual uint32_t SockNToHl(uint32_t value) = 0;
    virtual int32_t SockRecv(TNySocket socket, void* buffer, int32_t length, int32_t flags) = 0;
    virtual int32_t SockRecvFrom(
        TNySocket socket, void* buffer, int32_t length, int32_t flags, std::string& ip, int32_t& port)
        = 0;
    // Waits until a socket of the lists is ready or the timeout passes; each
    // present list is refilled with the ready sockets. Returns their number,
    // 0 on time-out, -1 on error (10038 for a socket that is not open, 10022
    // for a negative timeout other than WaitForever). More than 64 entries in
    // one list raise ENyStackSetSizeExceeded before anything is waited for.
    virtual int32_t SockSelect(
        TNySocketList* readList, TNySocketList* writeList, TNySocketList* errorList, int32_t timeout)
        = 0;
    virtual int32_t SockSend(TNySocket socket, const void* buffer, int32_t length, int32_t flags) = 0;
    virtual int32_t SockSendTo(
        TNySocket socket, const void* buffer, int32_t length, int32_t flags, const std::string& ip, int32_t port)
        = 0;
    virtual int32_t SockSetSockOpt(
        TNySocket socket, int32_t level, int32_t optionName, const void* value, int32_t length)
        = 0;
    virtual TNySocket SockSocket(int32_t family, int32_t type, int32_t protocol) = 0;
    virtual int32_t SockShutdown(TNySocket socket, int32_t how) = 0;
    // Non-blocking calls return at once: a connect then reports 10036 and goes
    // on, to be finished by a writability wait and SockPendingError. Raw result.
    virtual int32_t SockSetNonBlocking(TNySocket socket, bool nonBlocking) = 0;
    // The outcome of a connect that went on in the background: 0, or -1 with its error.
    virtual int32_t SockPendingError(TNySocket socket) = 0;
    // "Socket Error # %d\r\n%s" with the code and its text (empty outside the table).
    virtual std::string SockErrorMessage(int32_t errorCode);
    virtual int32_t SockGetLastError() = 0;
    virtual void SockGetPeerName(TNySocket socket, int32_t& family, std::string& ip, int32_t& port) = 0;
    virtual void SockGetSockName(TNySocket socket, int32_t& family, std::string& ip, int32_t& port) = 0;
    virtual std::string SockAddressToText(const TNyAddressBytes& address);
    // Raises EConvertError when one of the four parts is not an integer.
    virtual TNyAddressBytes SockTextToAddress(const std::string& text);

    // False for any result but -1; for -1 raises ENySocketError with the last error.
    bool CheckSocketResult(int32_t result);
    // As above, but returns true when the last error is one of `tolerated`.
    bool CheckSocketResult(int32_t result, std::initializer_list<int32_t> tolerated);
    [[noreturn]] void ThrowSocketError(int32_t errorCode);
    // A new socket of the family; raises ENyInvalidSocket when none is given.
    TNySocket NewSocket(int32_t type, int32_t protocol, int32_t family = AddressFamilyInet);
    // The first address of ResolveHostAddresses.
    std::string ResolveHostAddress(const std::string& host);
    // "localhost" (any case) → 127.0.0.1 alone; a dotted or IPv6 address
    // unchanged; else every address of a lookup.
    TNyStringList ResolveHostAddresses(const std::string& host);
    static bool IsDottedAddress(const std::string& text);
    // An IPv6 address as inet_pton reads it ("::1", "2001:db8::5"; no brackets, no zone).
    static bool IsIPv6Address(const std::string& text);
    // AddressFamilyInet6 for an IPv6 address, else AddressFamilyInet.
    static int32_t AddressFamilyOf(const std::string& ip);
    // IPv6 addresses are the same when their bytes are ("::1" and "0:0::1");
    // any other texts when they are equal.
    static bool SameAddress(const std::string& first, const std::string& second);
    // The sixteen bytes of an IPv6 address; raises EConvertError for any other text.
    static TNyAddress6Bytes ParseAddress6(const std::string& text);
    // The four bytes in text order, as one word (in-memory order = text order).
    uint32_t ParseAddress(const std::string& text);

    std::unique_ptr<TNyStackVersion> VersionInfo;

protected:
    TNyStack() = default;
    TNyStringList FLocalAddresses;
};

// The one stack of the process; created by the first TNyComponent, freed with the last.
extern std::unique_ptr<TNyStack> GlobalStack;

// Text of a socket error code, empty for codes outside the message table.
const char* SocketErrorText(int32_t errorCode);
