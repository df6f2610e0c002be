/*
 * Implements the socket entry table with Linux system calls and turns their failures into codes of
 * the socket error table. A failing wrapper typically hands errno to Fail, which stores the mapped
 * code in a last error kept per thread and yields -1 for the caller. Callers reach the wrappers
 * through SocketEntries, which starts as a copy of SystemEntries, so LoadSocketLibrary has only
 * emptied entries to fill before it sets the loaded flag. TransmitFileContents builds on the same
 * table, so a replaced SendFile takes effect there too.
 */
#include "NySocketLibrary.h"

#include <cerrno>
#include <ctime>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "NySigPipeBlock.h"
#include "NySocketErrors.h"

namespace {
// The last error of the socket calls, as a code of the socket error table.
thread_local int GLastError = 0;
// Only a marker for SocketLibraryLoaded: no wrapper checks it, so calls through the table work
// whether it is set or not.
bool GLoaded = false;

// Takes the error number as an argument so that errno is read straight after the failed call,
// before another library call can overwrite it. The constant -1 lets a wrapper record the failure
// and return in one expression.
int Fail(int errnum)
{
    GLastError = MapSystemError(errnum);
    return -1;
}

// Milliseconds of the monotonic clock, for waits that resume after a signal.
int64_t NowMs()
{
    timespec ts {};
    // The monotonic clock ignores changes of the system time, which would otherwise stretch or cut
    // short a resumed wait.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The seconds are widened to 64 bits before the multiplication; 5 s and 250000000 ns give
    // 5250.
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The system has no start-up call; starting means that IPv4 stream sockets
// can be made at all.
int SysStartup()
{
    // The probe socket is closed again at once. On failure the mapped code is itself the result,
    // and GLastError keeps its value.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return MapSystemError(errno);
    ::close(s);
    return 0;
}

// There is nothing to release, but the entry must exist so that Cleanup can be called without
// testing for null.
void SysCleanup() { }

int SysGetLastError()
{
    // Reading does not clear the code, and a successful call does not reset it either, so it means
    // something only right after a failure on the same thread.
    return GLastError;
}

void SysSetLastError(int code)
{
    // Stored unmapped: the caller passes a code of the socket error table, not an errno value.
    GLastError = code;
}

int SysSocket(int family, int type, int protocol)
{
    int s = ::socket(family, type, protocol);
    return s < 0 ? Fail(errno) : s;
}

int SysBind(int s, const sockaddr* address, socklen_t length)
{
    return ::bind(s, address, length) < 0 ? Fail(errno) : 0;
}

// Reading SO_ERROR also clears it in the kernel, so the outcome of a connect can be fetched once;
// a second call would report 0.
int SysPendingError(int s)
{
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
        return Fail(errno);
    // The option's value is an errno number, so it takes the same mapping as a direct failure.
    return error != 0 ? Fail(error) : 0;
}

// A connect interrupted by a signal goes on in the background; wait for it
// to finish instead of starting it again (which would report EALREADY).
int FinishInterruptedConnect(int s)
{
    // A connect that has ended makes the socket writable whether it succeeded or failed, so the
    // poll tells only that it is over and SysPendingError supplies the result.
    pollfd fd { s, POLLOUT, 0 };
    int r;
    do
        r = ::poll(&fd, 1, -1);
    while (r < 0 && errno == EINTR);
    return r < 0 ? Fail(errno) : SysPendingError(s);
}

int SysSetNonBlocking(int s, bool nonBlocking)
{
    // One call rather than reading the flags and writing them back.
    int value = nonBlocking ? 1 : 0;
    return ::ioctl(s, FIONBIO, &value) == 0 ? 0 : Fail(errno);
}

// On a non-blocking socket the usual result is -1 with InProgress as the last error. The caller
// then polls for writability and asks PendingError for the outcome.
int SysConnect(int s, const sockaddr* address, socklen_t length)
{
    if (::connect(s, address, length) == 0)
        return 0;
    return errno == EINTR ? FinishInterruptedConnect(s) : Fail(errno);
}

int SysListen(int s, int backlog)
{
    return ::listen(s, backlog) < 0 ? Fail(errno) : 0;
}

// Returns the new descriptor, which the caller must close. On input `length` holds the size of the
// address buffer, on output the size of the address.
int SysAccept(int s, sockaddr* address, socklen_t* length)
{
    int r;
    do
        r = ::accept(s, address, length);
    while (r < 0 && errno == EINTR);
    return r < 0 ? Fail(errno) : r;
}

// Closing is not retried after a signal: by then the number may already belong to a descriptor
// opened by another thread, and a second close would hit that one.
int SysCloseSocket(int s)
{
    // Linux has released the descriptor even when close reports EINTR.
    if (::close(s) < 0 && errno != EINTR)
        return Fail(errno);
    return 0;
}

int SysShutdown(int s, int how)
{
    return ::shutdown(s, how) < 0 ? Fail(errno) : 0;
}

// MSG_NOSIGNAL makes a broken connection come back as EPIPE, mapped to ShutDown, instead of a
// signal that ends the process. The result may be less than `length`, and `length` must not be
// negative, since the cast would turn it into a huge size.
int SysSend(int s, const void* buffer, int length, int flags)
{
    ssize_t r;
    do
        r = ::send(s, buffer, static_cast<size_t>(length), flags | MSG_NOSIGNAL);
    while (r < 0 && errno == EINTR);
    return r < 0 ? Fail(errno) : static_cast<int>(r);
}

// On a stream socket a result of 0 for a non-empty buffer means the peer has ended its sending; it
// passes as a success and leaves the last error alone.
int SysRecv(int s, void* buffer, int length, int flags)
{
    ssize_t r;
    do
        r = ::recv(s, buffer, static_cast<size_t>(length), flags);
    while (r < 0 && errno == EINTR);
    return r < 0 ? Fail(errno) : static_cast<int>(r);
}

int SysSendTo(int s, const void* buffer, int length, int flags, const sockaddr* to, socklen_t toLength)
{
    ssize_t r;
    do
        r = ::sendto(s, buffer, static_cast<size_t>(length), flags | MSG_NOSIGNAL, to, toLength);
    while (r < 0 && errno == EINTR);
    return r < 0 ? Fail(errno) : static_cast<int>(r);
}

// `fromLength` must hold the size of the `from` buffer before each call, because the kernel
// overwrites it with the length of the sender's address.
int SysRecvFrom(int s, void* buffer, int length, int flags, sockaddr* from, socklen_t* fromLength)
{
    ssize_t r;
    do
        r = ::recvfrom(s, buffer, static_cast<size_t>(length), flags, from, fromLength);
    while (r < 0 && errno == EINTR);
    return r < 0 ? Fail(errno) : static_cast<int>(r);
}

int SysSetSockOpt(int s, int level, int name, const void* value, socklen_t length)
{
    return ::setsockopt(s, level, name, value, length) < 0 ? Fail(errno) : 0;
}

int SysPoll(pollfd* fds, nfds_t count, int timeout)
{
    // The deadline is fixed once before the loop, so repeated signals cannot prolong the wait. It
    // goes unused for a negative timeout.
    const int64_t deadline = timeout < 0 ? 0 : NowMs() + timeout;
    for (;;) {
        int r = ::poll(fds, count, timeout);
        if (r >= 0)
            return r;
        if (errno != EINTR)
            return Fail(errno);
        // With a timeout of 500, a signal after 200 ms leaves 300 for the next poll. Timeouts of
        // -1 and 0 are repeated unchanged.
        if (timeout > 0) {
            int64_t left = deadline - NowMs();
            // Past the deadline one last poll with 0 still reports a descriptor that became ready
            // in the meantime.
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
    }
}

int SysGetPeerName(int s, sockaddr* address, socklen_t* length)
{
    return ::getpeername(s, address, length) < 0 ? Fail(errno) : 0;
}

int SysGetSockName(int s, sockaddr* address, socklen_t* length)
{
    return ::getsockname(s, address, length) < 0 ? Fail(errno) : 0;
}

int SysGetHostName(char* name, size_t length)
{
    return ::gethostname(name, length) < 0 ? Fail(errno) : 0;
}

// For EAI_SYSTEM the real cause is in errno, so this must run directly after the resolver call,
// before anything else can change errno.
int FailResolver(int code)
{
    GLastError = code == EAI_SYSTEM ? MapSystemError(errno) : MapResolverError(code);
    return -1;
}

int SysGetHostByName(const char* name, std::vector<std::string>& addresses)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // One entry per address rather than one per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int r = ::getaddrinfo(name, nullptr, &hints, &list);
    if (r != 0)
        return FailResolver(r);
    // The caller's list is emptied only after the lookup succeeded; when the resolver fails it
    // keeps its old contents.
    addresses.clear();
    for (addrinfo* entry = list; entry; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN];
        // Stays null for a family other than IPv4 and IPv6, and such an entry is skipped.
        const void* address = nullptr;
        if (entry->ai_family == AF_INET)
            address = &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
        else if (entry->ai_family == AF_INET6)
            address = &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr;
        if (address && ::inet_ntop(entry->ai_family, address, text, sizeof(text)))
            addresses.emplace_back(text);
    }
    ::freeaddrinfo(list);
    // A lookup that yields no usable address counts as a failure, so a result of 0 guarantees at
    // least one entry.
    if (addresses.empty()) {
        GLastError = MapResolverError(EAI_NODATA);
        return -1;
    }
    return 0;
}

int SysGetHostByAddr(uint32_t address, std::string& name)
{
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail; otherwise the call would succeed with the
    // numeric text as the name.
    int r = ::getnameinfo(
        reinterpret_cast<const sockaddr*>(&sa), sizeof(sa), host, sizeof(host), nullptr, 0, NI_NAMEREQD);
    if (r != 0)
        return FailResolver(r);
    name = host;
    return 0;
}

int SysGetServByName(const char* name)
{
    // A null protocol matches the service under any protocol. The entry lies in storage the C
    // library reuses, so the port is taken from it at once.
    const servent* entry = ::getservbyname(name, nullptr);
    return entry ? ntohs(static_cast<uint16_t>(entry->s_port)) : -1;
}

// An unknown port gives false and leaves `names` untouched. Otherwise the official name comes
// first and the aliases follow, copied because the C library reuses the entry.
bool SysGetServByPort(int port, std::vector<std::string>& names)
{
    const servent* entry = ::getservbyport(htons(static_cast<uint16_t>(port)), nullptr);
    if (!entry)
        return false;
    names.clear();
    names.emplace_back(entry->s_name);
    for (char** alias = entry->s_aliases; alias && *alias; ++alias)
        names.emplace_back(*alias);
    return true;
}

int64_t SysSendFile(int s, int fd, int64_t offset, int64_t count)
{
    // sendfile reads from and advances this copy instead of the file's own offset. The advanced
    // value is dropped, so the caller must add the result to its offset itself.
    off_t at = offset;
    ssize_t r;
    do
        r = ::sendfile(s, fd, &at, static_cast<size_t>(count));
    while (r < 0 && errno == EINTR);
    // A system without the call is one that cannot send this file this way.
    return r < 0 ? Fail(errno == ENOSYS ? EINVAL : errno) : r;
}

// Serves both as the initial value of SocketEntries and as the source for refilling it. An entry
// omitted here would stay null in both, so a new member of the table needs a line here and one in
// LoadSocketLibrary.
constexpr TNySocketEntries SystemEntries = {
    .Startup = SysStartup,
    .Cleanup = SysCleanup,
    .GetLastError = SysGetLastError,
    .SetLastError = SysSetLastError,
    .Socket = SysSocket,
    .Bind = SysBind,
    .Connect = SysConnect,
    .Listen = SysListen,
    .Accept = SysAccept,
    .CloseSocket = SysCloseSocket,
    .Shutdown = SysShutdown,
    .Send = SysSend,
    .Recv = SysRecv,
    .SendTo = SysSendTo,
    .RecvFrom = SysRecvFrom,
    .SetSockOpt = SysSetSockOpt,
    .SetNonBlocking = SysSetNonBlocking,
    .PendingError = SysPendingError,
    .Poll = SysPoll,
    .GetPeerName = SysGetPeerName,
    .GetSockName = SysGetSockName,
    .GetHostName = SysGetHostName,
    .GetHostByName = SysGetHostByName,
    .GetHostByAddr = SysGetHostByAddr,
    .GetServByName = SysGetServByName,
    .GetServByPort = SysGetServByPort,
    .SendFile = SysSendFile,
};

// An entry a test has replaced is kept; every empty one is bound.
template <typename F> void BindEntry(F& entry, F system)
{
    if (!entry)
        entry = system;
}

// Closes the file of a transmission on every way out.
class TFileDescriptor {
public:
    // Takes ownership of the descriptor. A negative one from a failed open is accepted, and the
    // destructor then closes nothing.
    explicit TFileDescriptor(int fd)
        : FFd(fd)
    {
    }
    ~TFileDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    // A copy would close the same descriptor a second time.
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};
}

// Initialised from a constant, so the table is already filled when constructors of other global
// objects run.
TNySocketEntries SocketEntries = SystemEntries;

// May be called repeatedly: entries already set are left alone, so a replacement made before the
// stack is constructed survives.
void LoadSocketLibrary()
{
    TNySocketEntries& e = SocketEntries;
    const TNySocketEntries& s = SystemEntries;
    BindEntry(e.Startup, s.Startup);
    BindEntry(e.Cleanup, s.Cleanup);
    BindEntry(e.GetLastError, s.GetLastError);
    BindEntry(e.SetLastError, s.SetLastError);
    BindEntry(e.Socket, s.Socket);
    BindEntry(e.Bind, s.Bind);
    BindEntry(e.Connect, s.Connect);
    BindEntry(e.Listen, s.Listen);
    BindEntry(e.Accept, s.Accept);
    BindEntry(e.CloseSocket, s.CloseSocket);
    BindEntry(e.Shutdown, s.Shutdown);
    BindEntry(e.Send, s.Send);
    BindEntry(e.Recv, s.Recv);
    BindEntry(e.SendTo, s.SendTo);
    BindEntry(e.RecvFrom, s.RecvFrom);
    BindEntry(e.SetSockOpt, s.SetSockOpt);
    BindEntry(e.SetNonBlocking, s.SetNonBlocking);
    BindEntry(e.PendingError, s.PendingError);
    BindEntry(e.Poll, s.Poll);
    BindEntry(e.GetPeerName, s.GetPeerName);
    BindEntry(e.GetSockName, s.GetSockName);
    BindEntry(e.GetHostName, s.GetHostName);
    BindEntry(e.GetHostByName, s.GetHostByName);
    BindEntry(e.GetHostByAddr, s.GetHostByAddr);
    BindEntry(e.GetServByName, s.GetServByName);
    BindEntry(e.GetServByPort, s.GetServByPort);
    BindEntry(e.SendFile, s.SendFile);
    GLoaded = true;
}

void UnloadSocketLibrary()
{
    GLoaded = false;
}

bool SocketLibraryLoaded()
{
    return GLoaded;
}

// Several system numbers can share one code, so the mapping cannot be reversed.
int MapSystemError(int errnum)
{
    switch (errnum) {
    case EINTR:
        return NySocketError::Interrupted;
    case EACCES:
    case EPERM:
        return NySocketError::AccessDenied;
    case EFAULT:
        return NySocketError::BadAddress;
    case EINVAL:
        return NySocketError::InvalidArgument;
    case EMFILE:
    case ENFILE:
        return NySocketError::TooManyOpenFiles;
    // On Linux EAGAIN has the same value, so this case covers both, and a separate case for it
    // would not compile.
    case EWOULDBLOCK:
        return NySocketError::WouldBlock;
    case EINPROGRESS:
        return NySocketError::InProgress;
    case EALREADY:
        return NySocketError::AlreadyInProgress;
    // A descriptor that is already closed gives EBADF and is reported like one that is not a
    // socket.
    case EBADF:
    case ENOTSOCK:
        return NySocketError::NotASocket;
    case EDESTADDRREQ:
        return NySocketError::DestinationRequired;
    case EMSGSIZE:
        return NySocketError::MessageTooLong;
    case EPROTOTYPE:
        return NySocketError::ProtocolType;
    case ENOPROTOOPT:
        return NySocketError::ProtocolOption;
    case EPROTONOSUPPORT:
        return NySocketError::ProtocolNotSupported;
    case ESOCKTNOSUPPORT:
        return NySocketError::SocketTypeNotSupported;
    case EOPNOTSUPP:
        return NySocketError::OperationNotSupported;
    case EPFNOSUPPORT:
        return NySocketError::ProtocolFamilyNotSupported;
    case EAFNOSUPPORT:
        return NySocketError::AddressFamilyNotSupported;
    case EADDRINUSE:
        return NySocketError::AddressInUse;
    case EADDRNOTAVAIL:
        return NySocketError::AddressNotAvailable;
    case ENETDOWN:
        return NySocketError::NetworkDown;
    case ENETUNREACH:
        return NySocketError::NetworkUnreachable;
    case ENETRESET:
        return NySocketError::NetworkReset;
    case ECONNABORTED:
        return NySocketError::ConnectionAborted;
    case ECONNRESET:
        return NySocketError::ConnectionReset;
    case ENOBUFS:
    case ENOMEM:
        return NySocketError::NoBufferSpace;
    case EISCONN:
        return NySocketError::IsConnected;
    case ENOTCONN:
        return NySocketError::NotConnected;
    // A send after the sending direction was shut down, or after the peer
    // reset the connection, reports EPIPE here.
    case EPIPE:
    case ESHUTDOWN:
        return NySocketError::ShutDown;
    case ETOOMANYREFS:
        return NySocketError::TooManyReferences;
    case ETIMEDOUT:
        return NySocketError::TimedOut;
    case ECONNREFUSED:
        return NySocketError::ConnectionRefused;
    case ELOOP:
        return NySocketError::Loop;
    case ENAMETOOLONG:
        return NySocketError::NameTooLong;
    case EHOSTDOWN:
        return NySocketError::HostDown;
    case EHOSTUNREACH:
        return NySocketError::HostUnreachable;
    case ENOTEMPTY:
        return NySocketError::NotEmpty;
    default:
        // Outside the table: the code keeps the system's number and has no text.
        return errnum;
    }
}

int MapResolverError(int code)
{
    switch (code) {
    case EAI_NONAME:
        return NySocketError::HostNotFound;
    case EAI_AGAIN:
        return NySocketError::TryAgain;
    // SysGetHostByName also passes EAI_NODATA here itself when the resolver's list holds no usable
    // address.
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return NySocketError::NoData;
    case EAI_MEMORY:
        return NySocketError::NoBufferSpace;
    // EAI_SYSTEM would end here too and lose its cause, which is why FailResolver deals with it
    // first.
    default:
        return NySocketError::NoRecovery;
    }
}

TFileTransmitHook FileTransmitHook = &TransmitFileContents;

// The result is all or nothing. For a 1000-byte file sent as 600 and 400 it is 1000; if the second
// send fails it is 0, although 600 bytes have already left. An empty file gives 0 as well.
int64_t TransmitFileContents(int32_t socket, const std::string& fileName)
{
    TFileDescriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        return 0;
    struct stat info { };
    // Checks the opened descriptor rather than the name, so the size belongs to the very file that
    // is sent.
    if (::fstat(file.Get(), &info) < 0 || !S_ISREG(info.st_mode))
        return 0;
    // The size is fixed here; data appended during the transmission is not sent.
    const int64_t size = info.st_size;
    if (size == 0)
        return 0;
    // Only a hint for read-ahead, so its result is ignored.
    posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // sendfile has no flag like MSG_NOSIGNAL, so the block must be in place before the first send
    // and last until the loop ends.
    TNySigPipeBlock block;
    int64_t sent = 0;
    int64_t r;
    // 0 before the end: the file is shorter than it was.
    while (sent < size && (r = SocketEntries.SendFile(socket, file.Get(), sent, size - sent)) > 0)
        sent += r;
    // `sent` falls short when a send failed or the file shrank on the way.
    return sent == size ? size : 0;
}
