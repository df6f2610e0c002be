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

TEST(RefusedPortTest, HoldsAChosenPortAndRaisesWhenItIsTaken)
{
    const TRefusedPort first(LoopbackIPv4);
    // The same port number on the other family is a port of its own.
    const TRefusedPort other(LoopbackIPv6, first.Port());
    EXPECT_EQ(other.Port(), first.Port());
    EXPECT_EQ(ConnectError(LoopbackIPv6, other.Port()), ECONNREFUSED);
    EXPECT_THROW(TRefusedPort(LoopbackIPv4, first.Port()), std::runtime_error);
}

} // namespace
