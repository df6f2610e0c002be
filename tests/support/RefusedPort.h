#pragma once
// A port on a loopback address that refuses every connect for as long as the object lives: a
// socket bound to it that never listens. The kernel answers a SYN there with a reset and gives
// the port to no other socket, so a test running beside others cannot find it taken.
//
// It also holds a port for a server that cannot be told to take port 0: the socket reuses the
// address, so a server that does too (SO_REUSEADDR) can bind and listen on the port beside it,
// while no other process can take it in the meantime.

#include <cstdint>
#include <string>

#include "LoopbackPort.h"

class TRefusedPort {
public:
    // `host` is 127.0.0.1 or ::1; `port` 0 takes any free one. Raises std::runtime_error when the
    // port cannot be bound.
    explicit TRefusedPort(const char* host = LoopbackIPv4, uint16_t port = 0);
    ~TRefusedPort();
    TRefusedPort(const TRefusedPort&) = delete;
    TRefusedPort& operator=(const TRefusedPort&) = delete;

    uint16_t Port() const { return FPort; }
    // "127.0.0.1:port" or "[::1]:port".
    std::string HostPort() const;

private:
    std::string FHost;
    int FSocket = -1;
    uint16_t FPort = 0;
};
