// The FTP component over TLS against vsftpd, which demands TLS for the login and the data and a
// resumed session on every data connection: explicit and implicit, passive and active, byte-exact
// both ways; and a server that refuses AUTH TLS, which must end the login before USER.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BytePattern.h"
#include "FtpServerFixture.h"
#include "MemoryStream.h"
#include "NyFTP.h"
#include "NyLogDebug.h"
#include "NyMessages.h"
#include "ScriptedPeer.h"
#include "TempDir.h"
#include "TestCertificates.h"
#include "TrafficTrace.h"
#include "VsftpdFixture.h"

namespace {

struct TTLSCase {
    const char* Name;
    TVsftpdTLS Server;
    TNyFTPTLSMode Mode;
    bool Passive;
};

void PrintTo(const TTLSCase& c, std::ostream* os)
{
    *os << c.Name;
}

class VsftpdTLSTest : public ::testing::TestWithParam<TTLSCase> {
protected:
    VsftpdTLSTest()
        : Server(GetParam().Server)
    {
    }
    void SetUp() override
    {
        TraceTraffic(Log, Ftp, Trace);
        Ftp.Host = TVsftpdFixture::Host();
        Ftp.SetTLSMode(GetParam().Mode);
        Ftp.Port = Server.Port();
        Ftp.User = TVsftpdFixture::User();
        Ftp.Password = TVsftpdFixture::Password();
        Ftp.Passive = GetParam().Passive;
        Ftp.TLSContext().AddCAFile(TTestCertificates::Shared().CACert());
    }
    void TearDown() override { Ftp.EndSession(); }

    TVsftpdFixture Server;
    TNyLogDebug Log { nullptr };
    std::string Trace;
    TNyFTP Ftp { nullptr };
};

// Each transfer is a data connection of its own that the server lets through only resumed, so
// the four in a row show that the latest session is always the one offered.
TEST_P(VsftpdTLSTest, TransfersBothWaysByteExactOverResumedDataConnections)
{
    ASSERT_NO_THROW(Ftp.OpenSession(true)) << Trace;
    const std::string bytes = TBytePattern::Bytes(5, 3 << 20);
    Server.WriteFile("up/source.bin", bytes);
    TMemoryStream down;
    Ftp.DownloadToStream("up/source.bin", down);
    EXPECT_EQ(down.View(), bytes);
    down.SetPosition(0);
    Ftp.UploadFromStream(down, "up/copy.bin", false);
    EXPECT_EQ(ReadWholeFile(Server.PathOf("up/copy.bin")), bytes);
    std::vector<std::string> names;
    Ftp.ListDirectory(names, "up", false);
    EXPECT_EQ(names.size(), 2u) << Trace;
    TMemoryStream again;
    Ftp.DownloadToStream("up/copy.bin", again);
    EXPECT_EQ(again.View(), bytes);

    // The log sees the plain text of the encrypted control connection.
    const size_t user = Trace.find("Sent: user anonymous<EOL>");
    ASSERT_NE(user, std::string::npos) << Trace;
    const size_t auth = Trace.find("Sent: AUTH TLS<EOL>");
    EXPECT_EQ(auth != std::string::npos && auth < user, GetParam().Mode != tmImplicit) << Trace;
    const size_t protect = Trace.find("Sent: PROT P<EOL>");
    EXPECT_GT(protect, Trace.find("Sent: PBSZ 0<EOL>"));
    EXPECT_GT(protect, user);
    EXPECT_NE(Trace.find(GetParam().Passive ? "Sent: EPSV<EOL>" : "Sent: PORT 127,0,0,1,"), std::string::npos);
    EXPECT_EQ(Trace.find("Recv: 522"), std::string::npos) << Trace;
}

INSTANTIATE_TEST_SUITE_P(Modes, VsftpdTLSTest,
    testing::Values(TTLSCase { "ExplicitPassive", TVsftpdTLS::Explicit, tmExplicit, true },
        TTLSCase { "ExplicitActive", TVsftpdTLS::Explicit, tmExplicit, false },
        TTLSCase { "ImplicitPassive", TVsftpdTLS::Implicit, tmImplicit, true },
        TTLSCase { "ImplicitActive", TVsftpdTLS::Implicit, tmImplicit, false },
        TTLSCase { "ExplicitIfAvailablePassive", TVsftpdTLS::Explicit, tmExplicitIfAvailable, true }),
    [](const testing::TestParamInfo<TTLSCase>& info) { return std::string(info.param.Name); });

TEST(NyFTPTLS, ARefusedAuthTLSEndsTheLoginBeforeUser)
{
    TScriptedPeer peer;
    peer.Send("220 plain only\r\n").ExpectLine("AUTH TLS").Send("502 Command not implemented.\r\n").ReadUntilClose();
    peer.Start();
    TNyFTP ftp(nullptr);
    ftp.Host = TScriptedPeer::Address();
    ftp.SetTLSMode(tmExplicit);
    ftp.Port = peer.Port();
    ftp.User = "someone";
    ftp.Password = "secret";
    try {
        ftp.OpenSession(true);
        FAIL() << "the login went on";
    } catch (const ENyProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode, 502);
    }
    EXPECT_FALSE(ftp.IsConnected());
    EXPECT_EQ(peer.Received(), "");
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

// TLS where the server offers it: a server without it gets the whole session
// in plain text, a server with it but asked for clear data moves the files
// unencrypted under an encrypted login.
TEST(NyFTPTLS, TLSIfAvailableAndClearData)
{
    for (const TVsftpdTLS kind : { TVsftpdTLS::None, TVsftpdTLS::ExplicitAnyData }) {
        SCOPED_TRACE(static_cast<int>(kind));
        TVsftpdFixture server(kind);
        const std::string bytes = TBytePattern::Bytes(9, 200000);
        server.WriteFile("up/f.bin", bytes);
        TNyFTP ftp(nullptr);
        ftp.Host = TVsftpdFixture::Host();
        ftp.SetTLSMode(tmExplicitIfAvailable);
        ftp.Port = server.Port();
        ftp.User = TVsftpdFixture::User();
        ftp.Password = TVsftpdFixture::Password();
        ftp.Passive = true;
        ftp.ProtectData = false;
        ftp.TLSContext().AddCAFile(TTestCertificates::Shared().CACert());
        bool dataInTLS = true;
        ftp.OnWorkBegin = [&](TComponent*, TWorkMode, int64_t) { dataInTLS = ftp.DataConnection()->TLS() != nullptr; };
        ftp.OpenSession(true);
        EXPECT_EQ(ftp.TLS() != nullptr, kind != TVsftpdTLS::None);
        TMemoryStream down;
        ftp.DownloadToStream("up/f.bin", down);
        EXPECT_EQ(down.View(), bytes);
        EXPECT_FALSE(dataInTLS);
        ftp.EndSession();
    }
}

// pyftpdlib's TLS handler, which demands TLS for the login and the data but
// not the reuse of the session: twenty data connections in one login, both
// ways and listed, in both modes.
TEST(NyFTPTLS, PyftpdlibWithTLSServesManyDataConnections)
{
    TFtpServerFixture server(TFtpServerFixture::Host(), TFtpServerTLS::Required);
    for (const bool passive : { true, false }) {
        SCOPED_TRACE(passive);
        TNyFTP ftp(nullptr);
        ftp.Host = TFtpServerFixture::Host();
        ftp.SetTLSMode(tmExplicit);
        ftp.Port = server.Port();
        ftp.User = TFtpServerFixture::User();
        ftp.Password = TFtpServerFixture::Password();
        ftp.Passive = passive;
        ftp.TLSContext().AddCAFile(TTestCertificates::Shared().CACert());
        ftp.OpenSession(true);
        ASSERT_NE(ftp.TLS(), nullptr);
        for (int round = 0; round < 10; ++round) {
            const std::string bytes
                = TBytePattern::Bytes(static_cast<uint64_t>(round), 50000 + static_cast<size_t>(round));
            const std::string name = std::string(passive ? "p" : "a") + std::to_string(round) + ".bin";
            TMemoryStream up;
            up.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
            up.SetPosition(0);
            ftp.UploadFromStream(up, name, false);
            TMemoryStream down;
            ftp.DownloadToStream(name, down);
            EXPECT_EQ(down.View(), bytes);
        }
        std::vector<std::string> names;
        ftp.ListDirectory(names, "", false);
        EXPECT_EQ(names.size(), passive ? 10u : 20u) << server.LogText();
        ftp.EndSession();
    }
}

// Logs in over TLS to a pyftpdlib fixture; `statuses` collects the status texts.
void LogInOverTLS(TNyFTP& ftp, const TFtpServerFixture& server, bool passive, std::vector<std::string>& statuses)
{
    ftp.Host = TFtpServerFixture::Host();
    ftp.SetTLSMode(tmExplicit);
    ftp.Port = server.Port();
    ftp.User = TFtpServerFixture::User();
    ftp.Password = TFtpServerFixture::Password();
    ftp.Passive = passive;
    ftp.TLSContext().AddCAFile(TTestCertificates::Shared().CACert());
    ftp.OnStatus = [&statuses](TComponent*, TNyStatus, const std::string& text) { statuses.push_back(text); };
    ftp.OpenSession(true);
    ASSERT_NE(ftp.TLS(), nullptr);
}

size_t CountOf(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// A server that ends its data connections with close-notify has shown what
// a whole end is: a later one cut without it (here the server's own, as an
// attacker's forged FIN would look) fails, the bytes kept as a partial, and
// the session goes on.
TEST(NyFTPTLS, DataConnectionEndingWithoutCloseNotifyFailsWhereTheServerSendsIt)
{
    TFtpServerFixture server(TFtpServerFixture::Host(), TFtpServerTLS::CutsData);
    const std::string bytes = TBytePattern::Bytes(0, 70000);
    server.WriteFile("whole.bin", bytes);
    server.WriteFile(TFtpServerFixture::CutFileName(), bytes);
    TTempDir dir;
    for (const bool passive : { true, false }) {
        SCOPED_TRACE(passive);
        std::vector<std::string> statuses;
        TNyFTP ftp(nullptr);
        LogInOverTLS(ftp, server, passive, statuses);
        TMemoryStream first;
        ftp.DownloadToStream("whole.bin", first);
        EXPECT_EQ(first.View(), bytes);
        const std::filesystem::path local = dir / (passive ? "passive.bin" : "active.bin");
        EXPECT_THROW(ftp.DownloadToFile(TFtpServerFixture::CutFileName(), local, true), ENyFTPDataConnectionCut);
        // What came is kept beside the file as NAME.part, as for any failed download.
        EXPECT_FALSE(std::filesystem::exists(local));
        EXPECT_TRUE(std::filesystem::exists(local.string() + ".part"));
        EXPECT_TRUE(ftp.IsConnected());
        TMemoryStream again;
        ftp.DownloadToStream("whole.bin", again);
        EXPECT_EQ(again.View(), bytes);
        EXPECT_EQ(CountOf(statuses, NyMessages::FTPDataCloseNotifyRule), 1u);
        EXPECT_EQ(CountOf(statuses, NyMessages::FTPDataEndRule), 0u);
        ftp.EndSession();
    }
}

// A server that never sends close-notify: a data connection's end is its
// close, as before, and the rule is told once.
TEST(NyFTPTLS, DataConnectionsOfAServerWithoutCloseNotifyEndAtTheirClose)
{
    TFtpServerFixture server(TFtpServerFixture::Host(), TFtpServerTLS::NoCloseNotify);
    const std::string bytes = TBytePattern::Bytes(1, 70000);
    server.WriteFile("f.bin", bytes);
    for (const bool passive : { true, false }) {
        SCOPED_TRACE(passive);
        std::vector<std::string> statuses;
        TNyFTP ftp(nullptr);
        LogInOverTLS(ftp, server, passive, statuses);
        for (int round = 0; round < 3; ++round) {
            TMemoryStream down;
            ftp.DownloadToStream("f.bin", down);
            EXPECT_EQ(down.View(), bytes);
        }
        std::vector<std::string> names;
        ftp.ListDirectory(names, "", false);
        EXPECT_EQ(names, std::vector<std::string> { "f.bin" });
        EXPECT_EQ(CountOf(statuses, NyMessages::FTPDataEndRule), 1u);
        EXPECT_EQ(CountOf(statuses, NyMessages::FTPDataCloseNotifyRule), 0u);
        ftp.EndSession();
    }
}

TEST(NyFTPTLS, ImplicitTLSMovesTheDefaultPortTo990AndBack)
{
    TNyFTP ftp(nullptr);
    ftp.SetTLSMode(tmImplicit);
    EXPECT_EQ(ftp.Port, 990);
    ftp.SetTLSMode(tmExplicit);
    EXPECT_EQ(ftp.Port, 21);
    ftp.Port = 2121;
    ftp.SetTLSMode(tmImplicit);
    EXPECT_EQ(ftp.Port, 2121);
}

} // namespace
