#include <cerrno>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "RefusedPort.h"
#include "SocketAddress.h"

namespace {

// The errno of a blocking connect to host:port, 0 when it connected.
int ConnectError(const char* host, uint16_t port)
{
    const TSocketAddress address(host, port);
    const int fd = ::socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int error = ::connect(fd, address.Get(), address.Length()) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// The errno of a bind to host:port, 0 when it was bound.
int BindError(const char* host, uint16_t port)
{
    const TSocketAddress address(host, port);
    const int fd = ::socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int error = ::bind(fd, address.Get(), address.Length()) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

TEST(RefusedPortTest, RefusesEveryConnectAndKeepsThePortFromOthersOnBothFamilies)
{
    struct TRow {
        const char* Host;
        const char* HostPortPrefix;
    };
    for (const TRow& row : { TRow { LoopbackIPv4, "127.0.0.1:" }, TRow { LoopbackIPv6, "[::1]:" } }) {
        SCOPED_TRACE(row.Host);
        const TRefusedPort refused(row.Host);
        ASSERT_NE(refused.Port(), 0);
        EXPECT_EQ(refused.HostPort(), row.HostPortPrefix + std::to_string(refused.Port()));
        for (int attempt = 0; attempt < 3; ++attempt)
            EXPECT_EQ(ConnectError(row.Host, refused.Port()), ECONNREFUSED);
        EXPECT_EQ(BindError(row.Host, refused.Port()), EADDRINUSE);
    }
}

// A server that reuses the address listens beside the holder, as danted does on its held port;
// from then on the port is the listener's.
TEST(RefusedPortTest, HoldsAPortForAServerThatReusesTheAddress)
{
    const TRefusedPort reserved(LoopbackIPv4);
    const TSocketAddress address(LoopbackIPv4, reserved.Port());
    const int server = ::socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    ASSERT_EQ(::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse), 0);
    ASSERT_EQ(::bind(server, address.Get(), address.Length()), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    EXPECT_EQ(ConnectError(LoopbackIPv4, reserved.Port()), 0);
    EXPECT_THROW(TRefusedPort(LoopbackIPv4, reserved.Port()), std::runtime_error);
    // The same port number on the other family is a port of its own.
    const TRefusedPort other(LoopbackIPv6, reserved.Port());
    EXPECT_EQ(other.Port(), reserved.Port());
    EXPECT_EQ(ConnectError(LoopbackIPv6, other.Port()), ECONNREFUSED);
    ::close(server);
}

} // namespace
