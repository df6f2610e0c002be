// nyftp --proxy through real SOCKS proxies (danted: SOCKS 4 and 5;
// microsocks: SOCKS 5 with a user name and password) to pyftpdlib.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BytePattern.h"
#include "FtpServerFixture.h"
#include "NyFtpRunner.h"
#include "RefusedPort.h"
#include "SocksProxyFixture.h"
#include "TempDir.h"

namespace {
class NyFtpProxyTest : public ::testing::Test {
protected:
    TFtpServerFixture& FServer = TFtpServerFixture::Shared();
    TTempDir FLocal { "nyftp" };
    const std::string FBytes = TBytePattern::Bytes(0, 100003);

    void SetUp() override { FServer.WriteFile("proxied.bin", FBytes); }
    std::string Url() const
    {
        return std::string("ftp://") + TFtpServerFixture::User() + ":" + TFtpServerFixture::Password()
            + "@127.0.0.1:" + std::to_string(FServer.Port()) + "/proxied.bin";
    }
    // get through `proxy` to standard output; the bytes must arrive whole.
    void CheckGetThrough(const std::string& proxy) const
    {
        SCOPED_TRACE(proxy);
        const TNyFtpRun run = RunNyFtp({ "--proxy", proxy, "get", Url(), "-" }, FLocal.Path());
        EXPECT_EQ(run.ExitStatus, 0) << run.Err << FServer.LogText();
        EXPECT_EQ(run.Err, "");
        EXPECT_TRUE(run.Out == FBytes);
    }
};
}

TEST_F(NyFtpProxyTest, EveryProxySchemeCarriesAPassiveDownload)
{
    TDanteProxyFixture dante;
    const std::string address = std::string(TDanteProxyFixture::Host()) + ":" + std::to_string(dante.Port());
    for (const std::string scheme : { "socks4", "SOCKS5", "socks5h" })
        CheckGetThrough(scheme + "://" + address);
    CheckGetThrough("socks5://" + address + "/");
}

// User and password are percent-decoded: "%2D" is the "-" of the password, "%72" an "r" of the user.
TEST_F(NyFtpProxyTest, TheProxyUrlsUserAndPasswordArePercentDecoded)
{
    TMicrosocksProxyFixture microsocks;
    const std::string address = std::string(TMicrosocksProxyFixture::Host()) + ":" + std::to_string(microsocks.Port());
    for (const std::string scheme : { "socks5", "socks5h" })
        CheckGetThrough(scheme + "://p%72oxyuser:proxy%2Dpass@" + address);

    const TNyFtpRun wrong
        = RunNyFtp({ "--proxy", "socks5://proxyuser:proxy-pas@" + address, "get", Url(), "-" }, FLocal.Path());
    EXPECT_EQ(wrong.ExitStatus, 4);
    EXPECT_EQ(wrong.Out, "");
    EXPECT_EQ(wrong.Err,
        "nyftp: connect 127.0.0.1:" + std::to_string(FServer.Port()) + ": SOCKS proxy " + address
            + ": Authentication error to socks server.\n");
}

// A proxy that cannot be reached is named as such, not taken for the FTP server.
TEST_F(NyFtpProxyTest, AProxyThatRefusesTheConnectionIsNamedInTheError)
{
    const TRefusedPort refused;
    const std::string address = refused.HostPort();
    for (const std::vector<std::string>& proxy :
        { std::vector<std::string> { "--proxy", "socks5://u:p@" + address }, { "--socks4", address } }) {
        SCOPED_TRACE(proxy.front());
        std::vector<std::string> arguments = proxy;
        arguments.insert(arguments.end(), { "get", Url(), "-" });
        const TNyFtpRun run = RunNyFtp(arguments, FLocal.Path());
        EXPECT_EQ(run.ExitStatus, 4);
        EXPECT_EQ(run.Err,
            "nyftp: connect 127.0.0.1:" + std::to_string(FServer.Port()) + ": SOCKS proxy " + address
                + ": Socket Error # 10061 Connection refused.\n");
    }
}

// An active-mode data connection would come from the server straight to this
// host, past the proxy: refused before anything connects.
TEST_F(NyFtpProxyTest, ActiveModeThroughAProxyIsAUsageError)
{
    for (const std::vector<std::string>& proxy :
        { std::vector<std::string> { "--proxy", "socks5://127.0.0.1:1" }, { "--socks4", "127.0.0.1:1" } }) {
        SCOPED_TRACE(proxy.front());
        std::vector<std::string> arguments = proxy;
        arguments.insert(arguments.end(), { "--active", "get", Url(), "-" });
        const TNyFtpRun run = RunNyFtp(arguments, FLocal.Path());
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_EQ(run.Err,
            "nyftp: usage: --active cannot go through a proxy: the server would connect to this host past it; use "
            "passive mode\n");
    }
}
