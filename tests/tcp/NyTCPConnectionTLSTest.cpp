// The connection over TLS, against python3's ssl server: explicit (after a plain reply) and
// implicit, byte-exact lines and blocks both ways with the interceptor seeing the plain text,
// reads of bytes OpenSSL already decrypted, close-notify, and a stalled handshake that the
// anti-freeze hook ends.

#include <gtest/gtest.h>

#include <string>

#include "BytePattern.h"
#include "ConnectionFixture.h"
#include "MemoryStream.h"
#include "NyAntiFreeze.h"
#include "NyTCPClient.h"
#include "NyTLSContext.h"
#include "NyTLSSession.h"
#include "ScriptedPeer.h"
#include "TestCertificates.h"
#include "TlsServerFixture.h"

namespace {

TTlsServerOptions TrustedServer(bool startTLS = false)
{
    TTlsServerOptions options;
    options.Cert = TTestCertificates::Shared().ServerCert();
    options.Key = TTestCertificates::Shared().ServerKey();
    options.StartTLS = startTLS;
    return options;
}

std::string Joined(const std::vector<std::string>& parts)
{
    std::string all;
    for (const std::string& part : parts)
        all += part;
    return all;
}

class NyTCPConnectionTLSTest : public testing::Test {
protected:
    void SetUp() override { FContext.AddCAFile(TTestCertificates::Shared().CACert()); }
    void Open(uint16_t port)
    {
        FClient.Host = TTlsServerFixture::Host();
        FClient.Port = port;
        FClient.OpenConnection();
    }
    // Has the server send `bytes` back (the script's ECHO).
    void Echo(const std::string& bytes)
    {
        FClient.WriteLine("ECHO " + std::to_string(bytes.size()));
        FClient.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    }

    TNyTLSContext FContext;
    TNyTCPClient FClient { nullptr };
};

TEST_F(NyTCPConnectionTLSTest, ExplicitTLSCarriesLinesAndBlocksByteExactAndTheInterceptorSeesPlainText)
{
    TTlsServerFixture server(TrustedServer(true));
    TRecordingIntercept intercept;
    FClient.SetIntercept(&intercept);
    FClient.SetInterceptEnabled(true);
    Open(server.Port());
    FClient.ReadReply({ 220 });
    FClient.SendCommand("AUTH TLS", 234);
    FClient.StartTLS(FContext, TTlsServerFixture::Host());
    ASSERT_NE(FClient.TLS(), nullptr);
    EXPECT_EQ(FClient.TLS()->Protocol(), "TLSv1.3");

    std::string lines;
    for (int i = 0; i < 2000; ++i)
        lines += "line " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    Echo(lines);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(FClient.ReadLine(), "line " + std::to_string(i));

    const int32_t size = 3 * 1024 * 1024 + 17;
    const std::string block = TBytePattern::Bytes(0, size);
    Echo(block);
    TMemoryStream back;
    FClient.ReadToStream(back, size);
    ASSERT_EQ(back.Size(), size);
    EXPECT_EQ(TBytePattern::FirstMismatch(0, back.Memory(), size), -1);

    FClient.WriteLineSecret("PASS s3cret", 5);
    FClient.CloseConnection();
    EXPECT_TRUE(server.WaitForLogLine("0 closed clean")) << server.LogText();

    EXPECT_EQ(Joined(intercept.Sent),
        "AUTH TLS\r\nECHO " + std::to_string(lines.size()) + "\r\n" + lines + "ECHO " + std::to_string(size) + "\r\n"
            + block + "PASS ***\r\n");
    EXPECT_EQ(Joined(intercept.Received), "220 ready\r\n234 go ahead\r\n" + lines + block);
}

TEST_F(NyTCPConnectionTLSTest, ImplicitTLSBeginsRightAfterTheConnect)
{
    TTlsServerFixture server(TrustedServer());
    FClient.ImplicitTLS = &FContext;
    Open(server.Port());
    ASSERT_NE(FClient.TLS(), nullptr);
    Echo("hello\r\n");
    EXPECT_EQ(FClient.ReadLine(), "hello");
    EXPECT_TRUE(server.WaitForLogLine("0 handshake TLSv1.3 resumed=0")) << server.LogText();
}

TEST_F(NyTCPConnectionTLSTest, AnUntrustedServerEndsTheConnectWithTheReasonAndClosesTheConnection)
{
    TTlsServerOptions options = TrustedServer();
    options.Cert = TTestCertificates::Shared().ExpiredCert();
    TTlsServerFixture server(options);
    FClient.ImplicitTLS = &FContext;
    try {
        Open(server.Port());
        FAIL() << "the connect succeeded";
    } catch (const ENyTLSCertificateNotTrusted& e) {
        EXPECT_NE(e.Message().find("certificate has expired"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(FClient.IsConnected());
    EXPECT_EQ(FClient.TLS(), nullptr);
}

// With a one-byte receive block every line lies in OpenSSL's buffer after the first read; a wait
// on the socket would find nothing more to come.
TEST_F(NyTCPConnectionTLSTest, ALineReadNeverWaitsForBytesAlreadyDecrypted)
{
    TTlsServerFixture server(TrustedServer());
    FClient.ImplicitTLS = &FContext;
    Open(server.Port());
    FClient.SetRecvBufferSize(1);
    Echo("one\r\ntwo\r\nthree\r\n");
    const int32_t limit = 5000;
    EXPECT_EQ(FClient.ReadLine("", limit), "one");
    EXPECT_EQ(FClient.ReadLine("", limit), "two");
    EXPECT_EQ(FClient.ReadLine("", limit), "three");
    EXPECT_FALSE(FClient.ReadLineTimedOut());
}

TEST_F(NyTCPConnectionTLSTest, TheServersCloseNotifyClosesTheConnection)
{
    TTlsServerFixture server(TrustedServer());
    FClient.ImplicitTLS = &FContext;
    Open(server.Port());
    FClient.WriteLine("CLOSE");
    EXPECT_THROW(FClient.ReadLine(), ENyConnClosedGracefully);
    EXPECT_FALSE(FClient.IsConnected());
    EXPECT_EQ(FClient.TLSPeerEnd(), TNyTLSPeerEnd::CloseNotify);
    EXPECT_TRUE(server.WaitForLogLine("0 closed by server")) << server.LogText();
}

// Closed without close-notify: closed all the same, and the connection says how.
TEST_F(NyTCPConnectionTLSTest, AnEndWithoutCloseNotifyClosesTheConnectionAndIsKept)
{
    TTlsServerFixture server(TrustedServer());
    FClient.ImplicitTLS = &FContext;
    Open(server.Port());
    EXPECT_EQ(FClient.TLSPeerEnd(), TNyTLSPeerEnd::Open);
    FClient.WriteLine("CUT");
    EXPECT_THROW(FClient.ReadLine(), ENyConnClosedGracefully);
    EXPECT_FALSE(FClient.IsConnected());
    EXPECT_EQ(FClient.TLSPeerEnd(), TNyTLSPeerEnd::Unnotified);
    EXPECT_TRUE(server.WaitForLogLine("0 cut by server")) << server.LogText();
}

// Peers that are no TLS servers: the handshake fails with OpenSSL's reason and closes the connection.
struct TNoServerCase {
    const char* Name;
    std::string Answer;
    const char* Reason;
};

void PrintTo(const TNoServerCase& c, std::ostream* os)
{
    *os << c.Name;
}

class NyTCPConnectionNoTLSPeerTest : public NyTCPConnectionTLSTest,
                                     public testing::WithParamInterface<TNoServerCase> { };

TEST_P(NyTCPConnectionNoTLSPeerTest, HandshakeFailsWithTheReason)
{
    TScriptedPeer peer;
    peer.Accept().Send(GetParam().Answer);
    // A peer that answers waits for the client to give up: closed at once, it may reset the
    // connection before the client reads the answer, and the reason would be the reset's.
    if (GetParam().Answer.empty())
        peer.Close();
    else
        peer.ReadUntilClose();
    peer.Start();
    ConnectToPeer(FClient, peer.Port());
    try {
        FClient.StartTLS(FContext, TScriptedPeer::Address());
        FAIL() << "the handshake succeeded";
    } catch (const ENyTLSHandshakeFailed& e) {
        EXPECT_EQ(e.Message(), std::string("TLS handshake failed: ") + GetParam().Reason + ".");
    }
    EXPECT_FALSE(FClient.IsConnected());
    EXPECT_EQ(FClient.TLS(), nullptr);
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

INSTANTIATE_TEST_SUITE_P(Peers, NyTCPConnectionNoTLSPeerTest,
    testing::Values(TNoServerCase { "Closes", "", "the peer closed the connection" },
        TNoServerCase { "PlainFTPGreeting", "220 plain FTP here\r\n", "wrong version number" }),
    [](const testing::TestParamInfo<TNoServerCase>& info) { return std::string(info.param.Name); });

// A peer that accepts and never answers the client's hello: the handshake waits in slices, and
// a hook that releases the socket or closes the connection ends it.
enum class THookEnd { ReleaseSocket, CloseConnection };

class NyTCPConnectionStalledHandshakeTest : public NyTCPConnectionTLSTest,
                                            public testing::WithParamInterface<THookEnd> { };

TEST_P(NyTCPConnectionStalledHandshakeTest, EndsWhenTheHookLetsGo)
{
    TScriptedPeer peer;
    peer.Accept();
    peer.Start();
    ConnectToPeer(FClient, peer.Port());
    TNyAntiFreeze antiFreeze(nullptr);
    int passes = 0;
    TFakePump pump([&] {
        if (++passes != 3)
            return;
        if (GetParam() == THookEnd::ReleaseSocket)
            FClient.Binding().ReleaseSocket(true);
        else
            FClient.CloseConnection();
    });
    EXPECT_THROW(FClient.StartTLS(FContext, TScriptedPeer::Address()), ENyConnClosedGracefully);
    EXPECT_GE(passes, 3);
    EXPECT_FALSE(FClient.IsConnected());
    EXPECT_EQ(FClient.TLS(), nullptr);
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

INSTANTIATE_TEST_SUITE_P(Hooks, NyTCPConnectionStalledHandshakeTest,
    testing::Values(THookEnd::ReleaseSocket, THookEnd::CloseConnection),
    [](const testing::TestParamInfo<THookEnd>& info) {
        return std::string(info.param == THookEnd::ReleaseSocket ? "ReleaseSocket" : "CloseConnection");
    });

} // namespace
