/*
 * Binds a TCP socket without listening on it and holds the descriptor until destruction.
 */
#include "RefusedPort.h"

#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "SocketAddress.h"

TRefusedPort::TRefusedPort(const char* host, uint16_t port)
    : FHost(host)
{
    TSocketAddress address(FHost, port);
    FSocket = ::socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FSocket < 0)
        throw std::runtime_error("refused port: cannot open a socket");
    // The option must be set before the bind to take effect for it.
    const int reuse = 1;
    // The chain stops at the first failure; getsockname puts the chosen port into the address when
    // 0 was asked for.
    if (::setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0
        || ::bind(FSocket, address.Get(), address.Length()) != 0
        || ::getsockname(FSocket, address.Get(), &address.Length()) != 0) {
        ::close(FSocket);
        throw std::runtime_error("refused port: cannot bind a socket to " + FHost + " port " + std::to_string(port));
    }
    FPort = address.Port();
}

TRefusedPort::~TRefusedPort()
{
    ::close(FSocket);
}

std::string TRefusedPort::HostPort() const
{
    // Brackets keep the address's colons apart from the port's: ::1 and 8080 give "[::1]:8080".
    const bool ipv6 = FHost.find(':') != std::string::npos;
    return (ipv6 ? "[" + FHost + "]" : FHost) + ":" + std::to_string(FPort);
}
