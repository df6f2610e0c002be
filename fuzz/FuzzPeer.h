#pragma once
// A peer that lives in memory: while a TFuzzPeer exists, the socket binding
// hands every receive the bytes of a fuzz input, in chunks whose sizes the
// input chooses too. The socket calls that would reach another host (connect,
// send, the resolver) never leave the process; the sockets themselves are
// real (one end of a socketpair each), so that handles hold and close real
// descriptors.
//
// Input layout: byte 0 sets the chunk sizes (0: each receive takes all it can;
// n: each receive takes 1 to n bytes, in a sequence that the byte seeds), the
// rest is what the peer sends. A receive after the last byte reports the
// peer's close.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "NySocketLibrary.h"

class TFuzzPeer {
public:
    TFuzzPeer(const uint8_t* data, size_t size);
    // Restores the binding and closes the far ends of the socketpairs.
    ~TFuzzPeer();
    TFuzzPeer(const TFuzzPeer&) = delete;
    TFuzzPeer& operator=(const TFuzzPeer&) = delete;

    // The bytes the peer sends, after the chunk byte.
    std::string_view Wire() const { return FWire; }
    // Takes the next byte of the wire as a choice of the target (mode,
    // settings) instead of sending it; 0 when the wire is exhausted.
    uint8_t TakeChoice();

private:
    static int Socket(int family, int type, int protocol);
    static int Bind(int s, const sockaddr* address, socklen_t length);
    static int Connect(int s, const sockaddr* address, socklen_t length);
    static int Send(int s, const void* buffer, int length, int flags);
    static int Recv(int s, void* buffer, int length, int flags);
    static int SetSockOpt(int s, int level, int name, const void* value, socklen_t length);
    static int Poll(pollfd* fds, nfds_t count, int timeout);
    static int GetPeerName(int s, sockaddr* address, socklen_t* length);
    static int GetSockName(int s, sockaddr* address, socklen_t* length);
    static int GetHostByName(const char* name, std::vector<std::string>& addresses);

    // The size of the next receive that can take up to `capacity` bytes.
    size_t NextChunk(size_t capacity);

    static TFuzzPeer* FActive;
    TNySocketEntries FSaved;
    std::string_view FWire;
    uint8_t FChunkLimit = 0;
    uint32_t FChunkState = 0;
    std::vector<int> FFarEnds;
};
