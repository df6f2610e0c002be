#include "SocksProxyFixture.h"

#include <stdexcept>

#include "LoopbackPort.h"
#include "RefusedPort.h"

namespace {

constexpr int StartTimeoutMs = 15000;

// Starts the proxy that `argv` describes and waits until it listens on `host`; `port` is the port
// it listens on.
std::unique_ptr<TChildProcess> StartListening(const char* name, const std::string& host,
    const std::vector<std::string>& argv, const std::filesystem::path& output, uint16_t& port)
{
    auto server = std::make_unique<TChildProcess>(argv, output.string());
    port = WaitForListeningPort(*server, host.c_str(), StartTimeoutMs);
    if (port == 0) {
        server->Stop();
        throw std::runtime_error(
            std::string(name) + " did not come up (" + server->ExitText() + "):\n" + ReadIfThere(output));
    }
    return server;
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
    // danted takes no port 0. The port stays held until danted listens on it beside the holder
    // (both reuse the address), so no other process can take it first.
    const TRefusedPort reserved(FHost.c_str());
    // SOCKS 4 and SOCKS 5 without authentication, for clients and destinations on the loopback
    // network only; everything else is refused. danted stays root: a change of user would clear
    // the parent-death signal that ends it with a killed test.
    WriteWholeFile(config,
        "logoutput: " + log.string() + "\n" + "internal: " + FHost + " port = " + std::to_string(reserved.Port()) + "\n"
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
    FServer = StartListening("danted", FHost,
        { "/usr/sbin/danted", "-f", config.string(), "-p", (FTempDir / "danted.pid").string() },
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
    FServer = StartListening("microsocks", Host(),
        { "/usr/bin/microsocks", "-i", Host(), "-p", "0", "-b", Host(), "-u", User(), "-P", Password() },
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
