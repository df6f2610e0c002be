// The FTP component against vsftpd, which has EPSV and is stricter than
// pyftpdlib, on 127.0.0.1 and on ::1: transfers both ways byte for byte in
// both modes, the passive and active commands each mode and family sends,
// and both resumes.

#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "BytePattern.h"
#include "LoopbackPort.h"
#include "MemoryStream.h"
#include "NyFTP.h"
#include "NyLogDebug.h"
#include "TempDir.h"
#include "TrafficTrace.h"
#include "VsftpdFixture.h"

namespace {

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

INSTANTIATE_TEST_SUITE_P(Modes, VsftpdTransferTest,
    ::testing::Combine(::testing::Values(LoopbackIPv4, LoopbackIPv6), ::testing::Bool()), [](const auto& info) {
        return std::string(std::get<0>(info.param) == std::string(LoopbackIPv6) ? "IPv6" : "IPv4")
            + (std::get<1>(info.param) ? "Passive" : "Active");
    });

}
