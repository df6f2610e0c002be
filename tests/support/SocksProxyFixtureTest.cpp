/*
 * Checks that the proxy fixtures carry a connection through to a target on loopback. Each test
 * starts a proxy, speaks the SOCKS handshake to it byte by byte and then expects the target's
 * greeting on the same connection. The replies are read in exact lengths, since a byte too many or
 * too few would spoil the greeting line that follows. The proxy's log is added to many of the
 * failure messages.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "LoopbackClient.h"
#include "LoopbackPort.h"
#include "ScriptedPeer.h"
#include "SocksProxyFixture.h"

namespace {

// High byte first, as SOCKS sends ports: 8080 is 0x1f90 and gives the bytes 1f 90.
std::string PortBytes(uint16_t port)
{
    return { static_cast<char>(port >> 8), static_cast<char>(port & 0xff) };
}

// The length is given because the bytes contain zeros; without it the string would end after 7f.
// The other byte strings here need theirs for the same reason wherever they hold a zero.
const std::string Loopback("\x7f\x00\x00\x01", 4);

// SOCKS 5 CONNECT to 127.0.0.1:port after the method negotiation; true when granted.
bool Socks5Connect(TLoopbackClient& proxy, uint16_t port)
{
    EXPECT_TRUE(proxy.Send(std::string("\x05\x01\x00\x01", 4) + Loopback + PortBytes(port)));
    // Ten bytes are the whole reply when the bound address is IPv4: version, status, reserved
    // byte, type, four of address, two of port. The comparison covers the type as well, so a reply
    // with another address type counts as not granted.
    const auto reply = proxy.ReadBytes(10);
    return reply && reply->substr(0, 4) == std::string("\x05\x00\x00\x01", 4);
}

class SocksProxyFixtureTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The target speaks first and then waits for the close, so the greeting can only arrive
        // once the proxy has connected.
        FTarget.Send("220 greeting through the proxy\r\n").ReadUntilClose();
        FTarget.Start();
    }
    void ExpectGreeting(TLoopbackClient& proxy)
    {
        EXPECT_EQ(proxy.ReadLine(), "220 greeting through the proxy\r\n");
        // The target's script ends with the client's close, which has to pass through the proxy;
        // this must come before the check that the script finished.
        proxy.ShutdownSend();
        EXPECT_TRUE(FTarget.Finished()) << FTarget.Error();
    }
    TScriptedPeer FTarget;
};

TEST_F(SocksProxyFixtureTest, DanteProxiesSocks4)
{
    TDanteProxyFixture dante;
    TLoopbackClient proxy(TDanteProxyFixture::Host(), dante.Port());
    // SOCKS 4 puts the port before the address and ends with a user name closed by a zero byte,
    // which the length 3 keeps in the string.
    ASSERT_TRUE(proxy.Send(std::string("\x04\x01", 2) + PortBytes(FTarget.Port()) + Loopback + std::string("me\0", 3)));
    const auto reply = proxy.ReadBytes(8);
    ASSERT_TRUE(reply) << proxy.LastError() << "\n" << dante.LogText();
    // A SOCKS 4 reply starts with a zero byte, not the version; 5a means granted.
    EXPECT_EQ(reply->substr(0, 2), std::string("\x00\x5a", 2)) << dante.LogText();
    ExpectGreeting(proxy);
}

TEST_F(SocksProxyFixtureTest, DanteProxiesSocks5WithoutAuthentication)
{
    TDanteProxyFixture dante;
    TLoopbackClient proxy(TDanteProxyFixture::Host(), dante.Port());
    ASSERT_TRUE(proxy.Send(std::string("\x05\x01\x00", 3)));
    EXPECT_EQ(proxy.ReadBytes(2), std::string("\x05\x00", 2)) << dante.LogText();
    ASSERT_TRUE(Socks5Connect(proxy, FTarget.Port())) << dante.LogText();
    ExpectGreeting(proxy);
}

TEST_F(SocksProxyFixtureTest, DanteOnIPv6LoopbackProxiesSocks5ToBothFamilies)
{
    TDanteProxyFixture dante(LoopbackIPv6);
    TScriptedPeer target6(LoopbackIPv6);
    target6.Send("220 greeting through the proxy\r\n").ReadUntilClose();
    target6.Start();
    // Destination is the address type followed by the address: 1 and four bytes, or 4 and sixteen,
    // where fifteen zeros and a 1 spell ::1.
    struct TCase {
        std::string Destination;
        TScriptedPeer& Target;
    } cases[] = { { std::string("\x01", 1) + Loopback, FTarget },
        { std::string("\x04", 1) + std::string(15, '\0') + '\x01', target6 } };
    for (const TCase& c : cases) {
        TLoopbackClient proxy(dante.ListenAddress(), dante.Port());
        ASSERT_TRUE(proxy.Send(std::string("\x05\x01\x00", 3)));
        EXPECT_EQ(proxy.ReadBytes(2), std::string("\x05\x00", 2)) << dante.LogText();
        ASSERT_TRUE(proxy.Send(std::string("\x05\x01\x00", 3) + c.Destination + PortBytes(c.Target.Port())));
        // The status is read by itself because the length of the rest depends on the address type,
        // which comes later.
        const auto reply = proxy.ReadBytes(2);
        ASSERT_TRUE(reply) << proxy.LastError() << "\n" << dante.LogText();
        ASSERT_EQ(*reply, std::string("\x05\x00", 2)) << dante.LogText();
        // The rest of the reply: reserved byte, the bound address of its type and the port.
        const auto type = proxy.ReadBytes(2);
        ASSERT_TRUE(type);
        // Address and port together: 16 + 2 bytes for type 4, 4 + 2 for IPv4.
        ASSERT_TRUE(proxy.ReadBytes((*type)[1] == 4 ? 18 : 6));
        EXPECT_EQ(proxy.ReadLine(), "220 greeting through the proxy\r\n");
        proxy.ShutdownSend();
        EXPECT_TRUE(c.Target.Finished()) << c.Target.Error();
    }
}

TEST_F(SocksProxyFixtureTest, MicrosocksProxiesSocks5WithUsernameAndPassword)
{
    TMicrosocksProxyFixture microsocks;
    const std::string user = TMicrosocksProxyFixture::User();
    const std::string password = TMicrosocksProxyFixture::Password();
    // The wrong password comes first, on a connection of its own, and only the granted case goes
    // on to the target.
    struct TCase {
        std::string Password;
        bool Granted;
    } cases[] = { { password + "x", false }, { password, true } };
    for (const TCase& c : cases) {
        TLoopbackClient proxy(TMicrosocksProxyFixture::Host(), microsocks.Port());
        ASSERT_TRUE(proxy.Send(std::string("\x05\x01\x02", 3)));
        EXPECT_EQ(proxy.ReadBytes(2), std::string("\x05\x02", 2));
        // Each field follows its length in one byte: 9 for the user name, then 11 for the wrong
        // password and 10 for the right one.
        ASSERT_TRUE(proxy.Send(std::string("\x01", 1) + static_cast<char>(user.size()) + user
            + static_cast<char>(c.Password.size()) + c.Password));
        const auto status = proxy.ReadBytes(2);
        ASSERT_TRUE(status) << proxy.LastError();
        EXPECT_EQ((*status)[1] == 0, c.Granted) << "password " << c.Password;
        if (c.Granted) {
            ASSERT_TRUE(Socks5Connect(proxy, FTarget.Port()));
            ExpectGreeting(proxy);
        }
    }
}

} // namespace
