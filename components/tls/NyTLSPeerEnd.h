#pragma once
// How the peer ended its side of a TLS stream.

#include <cstdint>

enum class TNyTLSPeerEnd : uint8_t {
    // Not ended yet, as far as anything was read.
    Open,
    // With close-notify: the stream is whole.
    CloseNotify,
    // The connection ended without close-notify: whoever closed it (the
    // peer, or anyone on the path) may have cut the stream.
    Unnotified,
};
