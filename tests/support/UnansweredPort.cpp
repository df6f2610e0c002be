/*
 * Makes a loopback port whose connects stay pending. The constructor binds a listener to a port
 * the system picks, then starts non-blocking connects to it one after another and keeps their
 * descriptors, until one is still unfinished after the probe time. The destructor closes these
 * fillers and the listener, so the port behaves this way for as long as the object lives.
 */
#include "UnansweredPort.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int MaxFillers = 16;
constexpr int ConnectProbeMs = 200;

[[noreturn]] void Fail(const char* step)
{
    throw std::runtime_error(std::string("unanswered port: ") + step + ": " + std::to_string(errno));
}

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Starts a non-blocking connect; true when it completed within the probe time.
bool ConnectCompletes(int socket, uint16_t port)
{
    const sockaddr_in address = Loopback(port);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS)
        Fail("connect");
    pollfd fd { socket, POLLOUT, 0 };
    // A poll result of 0 means 200 ms went by with the handshake still open, the sign that the
    // queue is full.
    return ::poll(&fd, 1, ConnectProbeMs) == 1;
}
}

TUnansweredPort::TUnansweredPort()
{
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListener < 0)
        Fail("socket");
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (::bind(FListener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(FListener, 0) != 0 || ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        Fail("listen");
    // The bind asked for port 0; getsockname has since written the chosen port into address.
    FPort = ntohs(address.sin_port);
    // Fill the accept queue until a connect no longer completes: from then on
    // the listener drops every SYN.
    for (int i = 0; i < MaxFillers; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (filler < 0)
            Fail("socket");
        // Stored before the probe, so the destructor also closes the last filler, whose connect is
        // still pending.
        FFillers.push_back(filler);
        if (!ConnectCompletes(filler, FPort))
            return;
    }
    Fail("backlog never filled");
}

TUnansweredPort::~TUnansweredPort()
{
    for (int filler : FFillers)
        ::close(filler);
    ::close(FListener);
}
