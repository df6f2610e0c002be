#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "LoopbackPort.h"
#include "SocketAddress.h"
#include "TempDir.h"

namespace {
// A python3 child that binds a port of the system's choosing on `host`, writes it to its output,
// then listens on it (when `listen`) and sleeps.
std::vector<std::string> ListeningChild(const char* host, bool listen)
{
    const std::string family = std::string(host).find(':') == std::string::npos ? "AF_INET" : "AF_INET6";
    return { "/usr/bin/python3", "-c",
        "import socket, time\n"
        "s = socket.socket(socket."
            + family + ")\ns.bind(('" + host + "', 0))\nprint(s.getsockname()[1], flush=True)\n"
            + (listen ? "s.listen()\n" : "") + "time.sleep(60)\n" };
}

// A listener of the test process itself, on a port of the system's choosing.
class TOwnListener {
public:
    explicit TOwnListener(const char* host)
    {
        TSocketAddress address(host, 0);
        FFd = socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(bind(FFd, address.Get(), address.Length()), 0);
        EXPECT_EQ(listen(FFd, 1), 0);
    }
    ~TOwnListener() { close(FFd); }

private:
    int FFd = -1;
};
}

// The port is the child's own listener, whatever else listens on the machine (here the test
// process itself); a socket that does not listen is none, and nor is a process that has ended.
TEST(LoopbackPortTest, WaitForListeningPortFindsTheServersOwnListener)
{
    for (const char* host : { LoopbackIPv4, LoopbackIPv6 }) {
        SCOPED_TRACE(host);
        TOwnListener distractor(host);
        TTempDir dir;
        TChildProcess child(ListeningChild(host, true), (dir / "out").string());
        const uint16_t port = WaitForListeningPort(child, host, 10000);
        ASSERT_NE(port, 0);
        EXPECT_EQ(ReadWholeFile(dir / "out"), std::to_string(port) + "\n");
        EXPECT_TRUE(WaitUntilAccepting(port, 10000, &child, host));

        TChildProcess bound(ListeningChild(host, false), (dir / "bound").string());
        EXPECT_EQ(WaitForListeningPort(bound, host, 300), 0);
        bound.Stop();
        EXPECT_EQ(WaitForListeningPort(bound, host, 10000), 0);
    }
}
