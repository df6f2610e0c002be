// The FTP component against vsftpd, which has EPSV and is stricter than
// pyftpdlib, on 127.0.0.1 and on ::1: transfers both ways byte for byte in
// both modes, the passive and active commands each mode and family sends,
// both resumes, and which uploads go straight from the file.

#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "BytePattern.h"
#include "FileStream.h"
#include "LoopbackPort.h"
#include "MemoryStream.h"
#include "NyFTP.h"
#include "NyLogDebug.h"
#include "NySocketLibrary.h"
#include "TempDir.h"
#include "TestCertificates.h"
#include "TrafficTrace.h"
#include "VsftpdFixture.h"

namespace {

// Counts the sends straight from a file; the system call still does them.
int64_t GSendFileCalls = 0;
decltype(SocketEntries.SendFile) GRealSendFile = nullptr;
int64_t CountingSendFile(int s, int fd, int64_t offset, int64_t count)
{
    ++GSendFileCalls;
    return GRealSendFile(s, fd, offset, count);
}

// The counting entry in the table for the guard's lifetime.
class TReplacedSendFile {
public:
    TReplacedSendFile() { SocketEntries.SendFile = CountingSendFile; }
    ~TReplacedSendFile() { SocketEntries.SendFile = GRealSendFile; }
    TReplacedSendFile(const TReplacedSendFile&) = delete;
    TReplacedSendFile& operator=(const TReplacedSendFile&) = delete;
};

// The server's address and passive mode.
class VsftpdTransferTest : public ::testing::TestWithParam<std::tuple<const char*, bool>> {
protected:
    void SetUp() override
    {
        TraceTraffic(Log, Ftp, Trace);
        Ftp.Host = Server.ListenAddress();
        Ftp.Port = Server.Port();
        Ftp.User = TVsftpdFixture::User();
        Ftp.Password = TVsftpdFixture::Password();
        Ftp.Passive = std::get<1>(GetParam());
        Ftp.OpenSession(true);
    }
    void TearDown() override { Ftp.EndSession(); }

    TVsftpdFixture Server { std::get<0>(GetParam()) };
    TNyLogDebug Log { nullptr };
    std::string Trace;
    TNyFTP Ftp { nullptr };
};

TEST_P(VsftpdTransferTest, BothWaysByteExactWithTheModesCommands)
{
    const std::string bytes = TBytePattern::Bytes(0, 1 << 20);
    Server.WriteFile("up/source.bin", bytes);
    TMemoryStream down;
    Ftp.DownloadToStream("up/source.bin", down);
    EXPECT_EQ(down.View(), bytes);
    down.SetPosition(0);
    Ftp.UploadFromStream(down, "up/copy.bin", false);
    EXPECT_EQ(ReadWholeFile(Server.PathOf("up/copy.bin")), bytes);
    const bool ipv6 = Server.ListenAddress() == LoopbackIPv6;
    EXPECT_EQ(Ftp.Binding().PeerIP(), Server.ListenAddress());
    if (std::get<1>(GetParam())) {
        EXPECT_NE(Trace.find("Sent: EPSV<EOL>"), std::string::npos) << Trace;
        EXPECT_EQ(Trace.find("Sent: PASV"), std::string::npos) << Trace;
    } else if (ipv6) {
        EXPECT_NE(Trace.find("Sent: EPRT |2|::1|"), std::string::npos) << Trace;
        EXPECT_EQ(Trace.find("Sent: PORT"), std::string::npos) << Trace;
    } else {
        EXPECT_NE(Trace.find("Sent: PORT 127,0,0,1,"), std::string::npos) << Trace;
    }
}

// A cut upload goes on with REST right before STOR; a cut download with REST before RETR.
TEST_P(VsftpdTransferTest, ResumesFromTheOffsetOnEitherSide)
{
    const std::string bytes = TBytePattern::Bytes(0, 300000);
    const int64_t offset = 123457;
    Server.WriteFile("up/part.bin", bytes.substr(0, offset));
    TMemoryStream source;
    source.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    Ftp.ResumeUpload(source, "up/part.bin", offset);
    EXPECT_EQ(ReadWholeFile(Server.PathOf("up/part.bin")), bytes);
    EXPECT_NE(Trace.find("Sent: REST 123457<EOL>"), std::string::npos) << Trace;

    TMemoryStream rest;
    Ftp.DownloadToStream("up/part.bin", rest, offset);
    EXPECT_EQ(rest.View(), bytes.substr(offset));
}

// A binary upload of a file goes straight from the file, from the stream's
// position (a resume's REST offset too); an ASCII upload, whose line ends
// change on the way, and one over TLS go through reads.
TEST_P(VsftpdTransferTest, UploadsStraightFromTheFileOnlyInBinaryWithoutTLS)
{
    struct Row {
        const char* Name;
        bool TLS;
        bool ASCII;
        int64_t Restart;
        bool Straight;
    };
    const Row rows[] = {
        { "binary", false, false, 0, true },
        { "binary resumed", false, false, 70001, true },
        { "ASCII", false, true, 0, false },
        { "binary over TLS", true, false, 0, false },
    };
    TTempDir local;
    const std::string bytes = TBytePattern::Bytes(3, 200000) + "a line\nanother\n";
    const std::string file = (local / "source.bin").string();
    WriteWholeFile(file, bytes);
    std::string crlf;
    for (char c : bytes)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The test certificate names the IPv4 loopback address only.
    TVsftpdFixture tlsServer(TVsftpdTLS::Explicit);
    Server.WriteFile("up/seed", "");
    tlsServer.WriteFile("up/seed", "");
    GRealSendFile = SocketEntries.SendFile;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TNyFTP tls(nullptr);
        TNyFTP& ftp = row.TLS ? tls : Ftp;
        if (row.TLS) {
            tls.Host = tlsServer.ListenAddress();
            tls.Port = tlsServer.Port();
            tls.User = TVsftpdFixture::User();
            tls.Password = TVsftpdFixture::Password();
            tls.Passive = Ftp.Passive;
            tls.SetTLSMode(tmExplicit);
            tls.TLSContext().AddCAFile(TTestCertificates::Shared().CACert());
            tls.OpenSession(true);
        }
        const TVsftpdFixture& server = row.TLS ? tlsServer : Server;
        const std::string name = std::string("up/") + (row.ASCII ? "a" : "b") + (row.TLS ? "t" : "") + ".bin";
        if (row.Restart > 0)
            server.WriteFile(name, bytes.substr(0, static_cast<size_t>(row.Restart)));
        ftp.SetTransferType(row.ASCII ? ftASCII : ftBinary);
        TFileStream source(file, TFileStream::TMode::fmOpenRead);
        GSendFileCalls = 0;
        {
            TReplacedSendFile counting;
            if (row.Restart > 0)
                ftp.ResumeUpload(source, name, row.Restart);
            else
                ftp.UploadFromStream(source, name, false);
        }
        EXPECT_EQ(GSendFileCalls > 0, row.Straight) << GSendFileCalls;
        EXPECT_EQ(ReadWholeFile(server.PathOf(name)), row.ASCII ? crlf : bytes);
        ftp.SetTransferType(ftBinary);
        if (row.TLS)
            tls.EndSession();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, VsftpdTransferTest,
    ::testing::Combine(::testing::Values(LoopbackIPv4, LoopbackIPv6), ::testing::Bool()), [](const auto& info) {
        return std::string(std::get<0>(info.param) == std::string(LoopbackIPv6) ? "IPv6" : "IPv4")
            + (std::get<1>(info.param) ? "Passive" : "Active");
    });

}
