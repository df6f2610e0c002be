#pragma once
// An IPv4 or IPv6 address with its port, as the POSIX socket calls take it, for the test
// support's own sockets.

#include <cstdint>
#include <string>

#include <sys/socket.h>

class TSocketAddress {
public:
    // host:port from a text that inet_pton reads as IPv4 or IPv6 ("127.0.0.1", "::1"); raises
    // std::runtime_error for any other text.
    TSocketAddress(const std::string& host, uint16_t port);
    // An empty address for accept, getsockname and the like to fill in.
    TSocketAddress() = default;

    sockaddr* Get() { return reinterpret_cast<sockaddr*>(&FStorage); }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&FStorage); }
    // The length to pass in, and the one the system filled in.
    socklen_t& Length() { return FLength; }
    socklen_t Length() const { return FLength; }
    int Family() const { return FStorage.ss_family; }
    uint16_t Port() const;
    std::string IP() const;

private:
    sockaddr_storage FStorage {};
    socklen_t FLength = sizeof(sockaddr_storage);
};
