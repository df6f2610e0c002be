#include "SocksProxyFixture.h"

#include <functional>
#include <stdexcept>

#include "LoopbackPort.h"

namespace {

constexpr int StartTimeoutMs = 15000;
// The free port may be taken by another process before the proxy binds it; then try another.
constexpr int StartAttempts = 4;

// Starts the proxy that `argvFor` describes on a free port of `host` and waits until it accepts.
std::unique_ptr<TChildProcess> StartOnFreePort(const char* name, const std::string& host,
    const std::function<std::vector<std::string>(uint16_t port)>& argvFor, const std::filesystem::path& output,
    uint16_t& port)
{
    std::string exitText;
    for (int attempt = 0; attempt < StartAttempts; ++attempt) {
        port = FreeLoopbackPort(host.c_str());
        auto server = std::make_unique<TChildProcess>(argvFor(port), output.string());
        if (WaitUntilAccepting(port, StartTimeoutMs, server.get(), host.c_str()) && server->Running()) {
            return server;
        }
        server->Stop();
        exitText = server->ExitText();
    }
    throw std::runtime_error(std::string(name) + " did not come up (" + exitText + "):\n" + ReadIfThere(output));
}

// The pass rules of danted's configuration for clients from `from` to destinations `to`.
std::string DantePassRules(const std::string& from, const std::string& to)
{
    return "client pass {\n"
           "    from: "
        + from
        + " to: 0/0\n"
          "    log: error connect disconnect\n"
          "}\n"
          "socks pass {\n"
          "    from: "
        + from + " to: " + to
        + "\n"
          "    command: connect\n"
          "    log: error connect disconnect\n"
          "}\n";
}

} // namespace

TDanteProxyFixture::TDanteProxyFixture(std::string host)
    : FHost(std::move(host))
    , FTempDir("nyftp-danted")
{
    const std::filesystem::path config = FTempDir / "danted.conf";
    const std::filesystem::path log = FTempDir / "danted.log";
    // A proxy on ::1 reaches the loopback addresses of both families.
    const bool ipv6 = FHost.find(':') != std::string::npos;
    const std::string passRules = ipv6 ? DantePassRules("::1/128", "127.0.0.0/8") + DantePassRules("::1/128", "::1/128")
                                       : DantePassRules("127.0.0.0/8", "127.0.0.0/8");
    const std::string external = ipv6 ? "external: 127.0.0.1\nexternal: ::1\n" : "external: 127.0.0.1\n";
    FServer = StartOnFreePort(
        "danted", FHost,
        [&](uint16_t port) {
            // SOCKS 4 and SOCKS 5 without authentication, for clients and destinations on the
            // loopback network only; everything else is refused. danted stays root: a change of
            // user would clear the parent-death signal that ends it with a killed test.
            WriteWholeFile(config,
                "logoutput: " + log.string() + "\n" + "internal: " + FHost + " port = " + std::to_string(port) + "\n"
                    + external
                    + "clientmethod: none\n"
                      "socksmethod: none\n"
                      "user.privileged: root\n"
                      "user.unprivileged: root\n"
                    + passRules
                    + "client block {\n"
                      "    from: 0/0 to: 0/0\n"
                      "    log: connect error\n"
                      "}\n"
                      "socks block {\n"
                      "    from: 0/0 to: 0/0\n"
                      "    log: connect error\n"
                      "}\n");
            return std::vector<std::string> { "/usr/sbin/danted", "-f", config.string(), "-p",
                (FTempDir / "danted.pid").string() };
        },
        FTempDir / "danted.out", FPort);
}

TDanteProxyFixture::~TDanteProxyFixture()
{
    FServer->Stop();
}

std::string TDanteProxyFixture::LogText() const
{
    return ReadIfThere(FTempDir / "danted.out") + ReadIfThere(FTempDir / "danted.log");
}

TMicrosocksProxyFixture::TMicrosocksProxyFixture()
    : FTempDir("nyftp-microsocks")
{
    FServer = StartOnFreePort(
        "microsocks", Host(),
        [](uint16_t port) {
            return std::vector<std::string> { "/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(port),
                "-b", "127.0.0.1", "-u", User(), "-P", Password() };
        },
        FTempDir / "microsocks.out", FPort);
}

TMicrosocksProxyFixture::~TMicrosocksProxyFixture()
{
    FServer->Stop();
}

std::string TMicrosocksProxyFixture::LogText() const
{
    return ReadIfThere(FTempDir / "microsocks.out");
}
