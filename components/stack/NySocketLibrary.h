#pragma once
// The binding of the socket library: one table of entry points through which
// the stack makes every system call. The entries are bound to the C library
// from program start; a test may replace one (a send that takes only part of a
// block, a start-up that fails) and restores the saved table afterwards.
//
// Every entry that fails returns -1 and records the failure, mapped to the
// codes of the socket error table (ECONNREFUSED → 10061 ...), as the last
// error that GetLastError returns.

#include <cstdint>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>

#include "NyException.h"

// This system's socket calls live in the C library, which is always present,
// so loading never fails here; the class stays for callers that catch it.
NY_DECLARE_EXCEPTION(ENyStackCanNotLoadWinsock, ENyException);

struct TNySocketEntries {
    int (*Startup)(); // 0 on success
    void (*Cleanup)();
    int (*GetLastError)();
    void (*SetLastError)(int code);
    int (*Socket)(int family, int type, int protocol);
    int (*Bind)(int s, const sockaddr* address, socklen_t length);
    int (*Connect)(int s, const sockaddr* address, socklen_t length);
    int (*Listen)(int s, int backlog);
    int (*Accept)(int s, sockaddr* address, socklen_t* length);
    int (*CloseSocket)(int s);
    int (*Shutdown)(int s, int how);
    // Never raises SIGPIPE; a call interrupted by a signal is retried.
    int (*Send)(int s, const void* buffer, int length, int flags);
    int (*Recv)(int s, void* buffer, int length, int flags);
    int (*SendTo)(int s, const void* buffer, int length, int flags, const sockaddr* to, socklen_t toLength);
    int (*RecvFrom)(int s, void* buffer, int length, int flags, sockaddr* from, socklen_t* fromLength);
    int (*SetSockOpt)(int s, int level, int name, const void* value, socklen_t length);
    // Switches the socket between blocking and non-blocking calls; 0 or -1.
    int (*SetNonBlocking)(int s, bool nonBlocking);
    // The outcome of a connect that was in progress: 0, or -1 with its error as the last error.
    int (*PendingError)(int s);
    // timeout in ms, -1 without limit; retried with the remaining time after a signal.
    int (*Poll)(pollfd* fds, nfds_t count, int timeout);
    int (*GetPeerName)(int s, sockaddr* address, socklen_t* length);
    int (*GetSockName)(int s, sockaddr* address, socklen_t* length);
    int (*GetHostName)(char* name, size_t length);
    // Every IPv4 and IPv6 address of a host name (getaddrinfo of any family),
    // as text in the resolver's order; 0 or -1 (last error set).
    int (*GetHostByName)(const char* name, std::vector<std::string>& addresses);
    // The official name of an IPv4 address in network order; 0 or -1.
    int (*GetHostByAddr)(uint32_t address, std::string& name);
    // Port in host order of a service name; -1 when unknown.
    int (*GetServByName)(const char* name);
    // Official name and aliases of a port in host order; false when unknown.
    bool (*GetServByPort)(int port, std::vector<std::string>& names);
    // One send of up to `count` bytes of the open file `fd` from `offset`
    // (the file's own offset stays); bytes sent, 0 at the file's end, or -1
    // (10022 where the file or the system cannot be sent from this way). It
    // may raise SIGPIPE: callers hold a TNySigPipeBlock around it.
    int64_t (*SendFile)(int s, int fd, int64_t offset, int64_t count);
};

extern TNySocketEntries SocketEntries;

// Binds every empty entry to its system call (a replaced entry is kept) and
// marks the library loaded. Called by the stack's constructor.
void LoadSocketLibrary();
// Marks the library released; the entries stay as they are.
void UnloadSocketLibrary();
bool SocketLibraryLoaded();

// The one translation of the system's error numbers into socket error codes.
int MapSystemError(int errnum);
// The same for a resolver (getaddrinfo) result: host not found → 11001 ...
int MapResolverError(int code);

// Whole-file transmission over a connected socket: (socket, file name) →
// bytes sent, 0 when the file cannot be opened or sending fails.
using TFileTransmitHook = int64_t (*)(int32_t socket, const std::string& fileName);
extern TFileTransmitHook FileTransmitHook;
int64_t TransmitFileContents(int32_t socket, const std::string& fileName);
