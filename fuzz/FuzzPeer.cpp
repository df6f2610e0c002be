/*
 * Puts functions that work from memory in the place of the program's socket calls, so that a
 * client under test reads the fuzz input as if a server had sent it. The first input byte governs
 * how the rest is cut into receives, and what the client sends is dropped. The functions are
 * static and find their peer through FActive, and the connected address is shared by the whole
 * file, so only one peer may live at a time.
 */
#include "FuzzPeer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <netinet/in.h>
#include <unistd.h>

namespace {
// The local end that every socket reports; the peer end is what it connected to.
constexpr uint16_t LocalPort = 40000;
constexpr uint32_t Loopback = 0x7F000001;
// The socket error "socket is not connected".
constexpr int NotConnected = 10057;

// Means something only while GPeerConnected is true; a new peer resets the flag and leaves the old
// address here.
sockaddr_in GPeerAddress {};
bool GPeerConnected = false;

void StoreAddress(const sockaddr_in& from, sockaddr* address, socklen_t* length)
{
    // A short buffer gets a cut address, while the length reported is the full one, as with the
    // system's own calls.
    std::memcpy(address, &from, std::min<size_t>(*length, sizeof from));
    *length = sizeof from;
}
}

TFuzzPeer* TFuzzPeer::FActive = nullptr;

TFuzzPeer::TFuzzPeer(const uint8_t* data, size_t size)
    : FSaved(SocketEntries)
{
    // The first byte is both the largest receive and the seed of the sizes, so the same input is
    // always cut the same way and a finding replays.
    if (size > 0) {
        FChunkLimit = data[0];
        FChunkState = data[0];
        FWire = std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
    }
    GPeerConnected = false;
    FActive = this;
    SocketEntries.Socket = Socket;
    SocketEntries.Bind = Bind;
    SocketEntries.Connect = Connect;
    SocketEntries.Send = Send;
    SocketEntries.Recv = Recv;
    SocketEntries.SetSockOpt = SetSockOpt;
    SocketEntries.Poll = Poll;
    SocketEntries.GetPeerName = GetPeerName;
    SocketEntries.GetSockName = GetSockName;
    SocketEntries.GetHostByName = GetHostByName;
}

TFuzzPeer::~TFuzzPeer()
{
    // The table goes back before the far ends are closed, and the next peer saves it afresh.
    SocketEntries = FSaved;
    FActive = nullptr;
    for (int s : FFarEnds)
        ::close(s);
}

// Takes the byte from the front of the wire, so the client will not receive it; once the wire is
// empty the choice is 0.
uint8_t TFuzzPeer::TakeChoice()
{
    if (FWire.empty())
        return 0;
    const auto choice = static_cast<uint8_t>(FWire.front());
    FWire.remove_prefix(1);
    return choice;
}

size_t TFuzzPeer::NextChunk(size_t capacity)
{
    // A limit of 0 means no cutting: a receive may fill its whole buffer.
    if (FChunkLimit == 0)
        return capacity;
    FChunkState = FChunkState * 1103515245u + 12345u;
    // The size runs from 1 to the limit, so a limit of 1 hands the wire over byte by byte. It is
    // not 0 unless the capacity is, as a receive of 0 would look like a close.
    return std::min<size_t>(capacity, 1 + (FChunkState >> 16) % FChunkLimit);
}

int TFuzzPeer::Socket(int, int, int)
{
    // The caller gets a real descriptor, though no input passes through it; the other end stays
    // open until the peer is destroyed.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        std::perror("socketpair");
        std::abort();
    }
    FActive->FFarEnds.push_back(ends[1]);
    return ends[0];
}

int TFuzzPeer::Bind(int, const sockaddr*, socklen_t)
{
    return 0;
}

int TFuzzPeer::Connect(int, const sockaddr* address, socklen_t length)
{
    std::memcpy(&GPeerAddress, address, std::min<size_t>(length, sizeof GPeerAddress));
    GPeerConnected = true;
    return 0;
}

int TFuzzPeer::Send(int, const void*, int length, int)
{
    // Claims that everything was sent, so the client never meets a partial send.
    return length;
}

int TFuzzPeer::Recv(int, void* buffer, int length, int)
{
    std::string_view& wire = FActive->FWire;
    // An empty wire gives 0, which a stream socket's reader takes as the peer's close. A negative
    // length counts as 0.
    const size_t n = std::min(wire.size(), FActive->NextChunk(static_cast<size_t>(std::max(length, 0))));
    if (n > 0) {
        std::memcpy(buffer, wire.data(), n);
        wire.remove_prefix(n);
    }
    return static_cast<int>(n);
}

int TFuzzPeer::SetSockOpt(int, int, int, const void*, socklen_t)
{
    return 0;
}

// Always ready: the next receive either brings bytes or reports the close.
int TFuzzPeer::Poll(pollfd* fds, nfds_t count, int)
{
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
        fds[i].revents = static_cast<short>(fds[i].events & (POLLIN | POLLOUT));
        ready += fds[i].revents != 0;
    }
    return ready;
}

int TFuzzPeer::GetPeerName(int, sockaddr* address, socklen_t* length)
{
    if (!GPeerConnected) {
        // The error is set through the table's own entry, which the constructor does not replace.
        SocketEntries.SetLastError(NotConnected);
        return -1;
    }
    StoreAddress(GPeerAddress, address, length);
    return 0;
}

int TFuzzPeer::GetSockName(int, sockaddr* address, socklen_t* length)
{
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(LocalPort);
    local.sin_addr.s_addr = htonl(Loopback);
    StoreAddress(local, address, length);
    return 0;
}

// Every text that reaches the resolver is a mistake of the target: it must
// feed only dotted addresses and "localhost", and never look a name up.
int TFuzzPeer::GetHostByName(const char* name, std::vector<std::string>&)
{
    std::fprintf(stderr, "fuzz target asked the resolver for \"%s\"\n", name);
    std::abort();
}
