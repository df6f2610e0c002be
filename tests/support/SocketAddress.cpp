/*
 * Turns a numeric address text and a port into the structure the socket calls take, and reads both
 * back out of it. One zeroed storage serves both families: the constructor writes the family
 * beside the address, and Port and IP go by that family to choose which layout to read.
 */
#include "SocketAddress.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

sockaddr_in& V4(sockaddr_storage& storage)
{
    return reinterpret_cast<sockaddr_in&>(storage);
}

const sockaddr_in& V4(const sockaddr_storage& storage)
{
    return reinterpret_cast<const sockaddr_in&>(storage);
}

sockaddr_in6& V6(sockaddr_storage& storage)
{
    return reinterpret_cast<sockaddr_in6&>(storage);
}

const sockaddr_in6& V6(const sockaddr_storage& storage)
{
    return reinterpret_cast<const sockaddr_in6&>(storage);
}

} // namespace

TSocketAddress::TSocketAddress(const std::string& host, uint16_t port)
{
    // inet_pton returns 1 only for a text it can read, so "::1" fails here and goes on to the IPv6
    // branch. Host names are not looked up: "localhost" ends in the exception.
    if (inet_pton(AF_INET, host.c_str(), &V4(FStorage).sin_addr) == 1) {
        V4(FStorage).sin_family = AF_INET;
        V4(FStorage).sin_port = htons(port);
        FLength = sizeof(sockaddr_in);
    } else if (inet_pton(AF_INET6, host.c_str(), &V6(FStorage).sin6_addr) == 1) {
        V6(FStorage).sin6_family = AF_INET6;
        V6(FStorage).sin6_port = htons(port);
        FLength = sizeof(sockaddr_in6);
    } else {
        throw std::runtime_error("not an IPv4 or IPv6 address: " + host);
    }
}

uint16_t TSocketAddress::Port() const
{
    // The port is stored in network order. Any family but AF_INET6 is read as IPv4, so an address
    // not yet filled in gives 0.
    return ntohs(Family() == AF_INET6 ? V6(FStorage).sin6_port : V4(FStorage).sin_port);
}

std::string TSocketAddress::IP() const
{
    char text[INET6_ADDRSTRLEN] = {};
    if (Family() == AF_INET6) {
        inet_ntop(AF_INET6, &V6(FStorage).sin6_addr, text, sizeof(text));
    } else {
        inet_ntop(AF_INET, &V4(FStorage).sin_addr, text, sizeof(text));
    }
    return text;
}
