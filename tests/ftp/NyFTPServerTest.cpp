// The FTP component against a real server (pyftpdlib on 127.0.0.1), in
// passive and in active mode: login, directories, listings, transfers in
// both directions compared byte for byte, and an abort while a file comes.

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileStream.h"
#include "FtpServerFixture.h"
#include "MemoryStream.h"
#include "NyFTP.h"
#include "NyLogDebug.h"
#include "SocksProxyFixture.h"
#include "TempDir.h"
#include "TrafficTrace.h"

namespace {

std::string RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xff);
    return bytes;
}

std::vector<std::string> Sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

class FTPServerTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        Ftp.Host = TFtpServerFixture::Host();
        Ftp.Port = Server.Port();
        Ftp.User = TFtpServerFixture::User();
        Ftp.Password = TFtpServerFixture::Password();
        Ftp.Passive = GetParam();
        Ftp.OpenSession(true);
    }
    void TearDown() override { Ftp.EndSession(); }

    std::string Download(const std::string& name)
    {
        TMemoryStream stream;
        Ftp.DownloadToStream(name, stream);
        return std::string(stream.View());
    }

    TFtpServerFixture& Server = TFtpServerFixture::Shared();
    TTempDir Local;
    TNyFTP Ftp { nullptr };
};

TEST_P(FTPServerTest, LoginAnnouncesTheSystemAndItsFeatures)
{
    EXPECT_TRUE(Ftp.IsConnected());
    EXPECT_EQ(Ftp.SystemDescription(), " UNIX Type: L8");
    EXPECT_TRUE(Ftp.Features().Has("MLST"));
    EXPECT_TRUE(Ftp.Features().Has("REST STREAM"));
    EXPECT_TRUE(Ftp.Features().Has("SIZE"));
    EXPECT_FALSE(Ftp.Features().Has("MLS"));
}

TEST_P(FTPServerTest, AnonymousLogin)
{
    TNyFTP anonymous(nullptr);
    anonymous.Host = TFtpServerFixture::Host();
    anonymous.Port = Server.Port();
    anonymous.User = "anonymous";
    anonymous.Password = "guest@example.org";
    anonymous.Passive = GetParam();
    anonymous.OpenSession(true);
    Server.WriteFile("anon/readme.txt", "read me");
    anonymous.ChangeRemoteDir("anon");
    TMemoryStream stream;
    anonymous.DownloadToStream("readme.txt", stream);
    EXPECT_EQ(stream.View(), "read me");
    anonymous.EndSession();
}

TEST_P(FTPServerTest, WrongPasswordIsRefused)
{
    TNyFTP other(nullptr);
    other.Host = TFtpServerFixture::Host();
    other.Port = Server.Port();
    other.User = TFtpServerFixture::User();
    other.Password = "wrong";
    try {
        other.OpenSession(true);
        FAIL() << "no exception";
    } catch (const ENyProtocolReplyError& error) {
        EXPECT_EQ(error.ReplyCode, 530);
    }
    EXPECT_FALSE(other.IsConnected());
}

TEST_P(FTPServerTest, ChangeAndQueryDirectory)
{
    Server.WriteFile("walk/inner/x.txt", "x");
    EXPECT_EQ(Ftp.QueryCurrentDir(), "/");
    Ftp.ChangeRemoteDir("walk");
    EXPECT_EQ(Ftp.QueryCurrentDir(), "/walk");
    Ftp.ChangeRemoteDir("inner");
    EXPECT_EQ(Ftp.QueryCurrentDir(), "/walk/inner");
    try {
        Ftp.ChangeRemoteDir("/no-such-dir");
        FAIL() << "no exception";
    } catch (const ENyProtocolReplyError& error) {
        EXPECT_EQ(error.ReplyCode, 550);
    }
    EXPECT_EQ(Ftp.QueryCurrentDir(), "/walk/inner");
}

TEST_P(FTPServerTest, Listings)
{
    Server.WriteFile("listing/alpha.txt", "12345");
    Server.WriteFile("listing/beta.bin", "");
    std::vector<std::string> lines { "stale" };
    Ftp.ListDirectory(lines, "listing", false);
    EXPECT_EQ(Sorted(lines), (std::vector<std::string> { "alpha.txt", "beta.bin" }));
    Ftp.ListDirectory(lines, "listing", true);
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines)
        EXPECT_EQ(line.front(), '-') << line;
    auto alpha = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.ends_with(" alpha.txt"); });
    auto beta = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.ends_with(" beta.bin"); });
    ASSERT_NE(alpha, lines.end());
    ASSERT_NE(beta, lines.end());
    EXPECT_NE(alpha->find(" 5 "), std::string::npos) << *alpha;
    Ftp.ChangeRemoteDir("listing");
    Ftp.ListDirectory(lines, "", false);
    EXPECT_EQ(Sorted(lines), (std::vector<std::string> { "alpha.txt", "beta.bin" }));
    EXPECT_EQ(Ftp.DataConnection(), nullptr);
}

TEST_P(FTPServerTest, DownloadIsByteExact)
{
    const std::string bytes = RandomBytes(1 << 20 | 123, 7) + "\r\n\n\r\0";
    Server.WriteFile("down/file.bin", bytes);
    Server.WriteFile("down/empty.bin", "");
    EXPECT_EQ(Download("down/file.bin"), bytes);
    EXPECT_EQ(Download("down/empty.bin"), "");
    Ftp.DownloadToFile("down/file.bin", Local / "file.bin", false);
    EXPECT_EQ(ReadWholeFile(Local / "file.bin"), bytes);
    EXPECT_THROW(Ftp.DownloadToFile("down/file.bin", Local / "file.bin", false), ENyFTPFileAlreadyExists);
    WriteWholeFile(Local / "file.bin", "older and longer than nothing");
    Ftp.DownloadToFile("down/empty.bin", Local / "file.bin", true);
    EXPECT_EQ(ReadWholeFile(Local / "file.bin"), "");
}

TEST_P(FTPServerTest, AsciiTypeTurnsLineEnds)
{
    // The server sends CR LF line ends in ASCII type; they arrive as LF again.
    Server.WriteFile("text/lines.txt", "a\nb\n");
    Ftp.SetTransferType(ftASCII);
    EXPECT_EQ(Download("text/lines.txt"), "a\nb\n");
    Ftp.SetTransferType(ftBinary);
    EXPECT_EQ(Download("text/lines.txt"), "a\nb\n");
}

TEST_P(FTPServerTest, UploadsStoreAppendAndUnique)
{
    const std::string dir = GetParam() ? "up-passive" : "up-active";
    Server.WriteFile(dir + "/.keep", "");
    const std::string first = RandomBytes(300000, 11);
    const std::string second = RandomBytes(70001, 12);
    WriteWholeFile(Local / "first.bin", first);
    Ftp.UploadFromFile(Local / "first.bin", dir + "/stor.bin", false);
    EXPECT_EQ(Server.ReadFile(dir + "/stor.bin"), first);

    TMemoryStream stream;
    stream.Write(second.data(), static_cast<int64_t>(second.size()));
    stream.SetPosition(0);
    Ftp.UploadFromStream(stream, dir + "/stor.bin", true);
    EXPECT_EQ(Server.ReadFile(dir + "/stor.bin"), first + second);

    Ftp.UploadFromFile(Local / "first.bin", dir + "/stor.bin", false);
    EXPECT_EQ(Server.ReadFile(dir + "/stor.bin"), first);

    Ftp.ChangeRemoteDir(dir);
    stream.SetPosition(0);
    Ftp.UploadFromStream(stream, "", false);
    std::vector<std::string> unique;
    for (const auto& entry : std::filesystem::directory_iterator(Server.PathOf(dir))) {
        const std::string name = entry.path().filename();
        if (name != ".keep" && name != "stor.bin")
            unique.push_back(name);
    }
    ASSERT_EQ(unique.size(), 1u);
    EXPECT_EQ(Server.ReadFile(dir + "/" + unique[0]), second);
    EXPECT_EQ(Ftp.DataConnection(), nullptr);
}

TEST_P(FTPServerTest, SizeOfFiles)
{
    Server.WriteFile("sizes/ten.bin", "0123456789");
    EXPECT_EQ(Ftp.QueryFileSize("sizes/ten.bin"), 10);
    EXPECT_EQ(Ftp.QueryFileSize("sizes/missing.bin"), -1);
    EXPECT_EQ(Ftp.LastReplyCode(), 550);
}

TEST_P(FTPServerTest, DeleteFileAndRemoveDirectory)
{
    Server.WriteFile("gone/file.txt", "bye");
    Ftp.DeleteRemoteFile("gone/file.txt");
    EXPECT_FALSE(std::filesystem::exists(Server.PathOf("gone/file.txt")));
    EXPECT_THROW(Ftp.DeleteRemoteFile("gone/file.txt"), ENyProtocolReplyError);
    Ftp.RemoveRemoteDir("gone");
    EXPECT_FALSE(std::filesystem::exists(Server.PathOf("gone")));
    try {
        Ftp.RemoveRemoteDir("gone");
        FAIL() << "no exception";
    } catch (const ENyProtocolReplyError& error) {
        EXPECT_EQ(error.ReplyCode, 550);
    }
}

TEST_P(FTPServerTest, AbortFromAWorkEventIsAnswered426Then226)
{
    // Far more than the socket buffers hold, so the server is still sending.
    const int64_t size = int64_t(256) << 20;
    Server.WriteFile("abort/big.bin", "");
    std::filesystem::resize_file(Server.PathOf("abort/big.bin"), static_cast<uintmax_t>(size));
    TNyLogDebug log(nullptr);
    log.LogTime = false;
    log.SetTarget(ltEvent);
    std::string received;
    bool abortSent = false;
    log.OnLogItem = [&](TComponent*, std::string& text) {
        if (text.starts_with("Sent: ABOR"))
            abortSent = true;
        else if (abortSent && text.starts_with("Recv: "))
            received += text.substr(6);
    };
    log.SetActive(true);
    Ftp.SetIntercept(&log);
    Ftp.SetInterceptEnabled(true);
    int aborts = 0;
    Ftp.OnWork = [&](TComponent*, TWorkMode, int64_t count) {
        if (count >= 65536 && aborts++ == 0)
            Ftp.AbortTransfer();
    };
    TMemoryStream stream;
    Ftp.DownloadToStream("abort/big.bin", stream);
    EXPECT_EQ(aborts, 1);
    EXPECT_LT(stream.Size(), size);
    EXPECT_EQ(Ftp.LastReplyCode(), 226);
    EXPECT_EQ(Ftp.DataConnection(), nullptr);
    const size_t refused = received.find("426 ");
    ASSERT_NE(refused, std::string::npos) << received;
    EXPECT_NE(received.find("226 ", refused), std::string::npos) << received;
    Ftp.OnWork = nullptr;
    EXPECT_EQ(Ftp.QueryCurrentDir(), "/");
    Server.WriteFile("abort/after.txt", "still fine");
    EXPECT_EQ(Download("abort/after.txt"), "still fine");
}

INSTANTIATE_TEST_SUITE_P(Modes, FTPServerTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Passive" : "Active"; });

// Through a SOCKS 5 proxy with username and password: the passive data
// connections go through the proxy to Host, and the trace shows neither password.
TEST(FTPServerThroughProxy, PassiveTransfersAndMaskedTrace)
{
    TFtpServerFixture& server = TFtpServerFixture::Shared();
    TMicrosocksProxyFixture proxy;
    TNyLogDebug log(nullptr);
    std::string trace;
    TNyFTP ftp(nullptr);
    TraceTraffic(log, ftp, trace);
    ftp.Host = TFtpServerFixture::Host();
    ftp.Port = server.Port();
    ftp.User = TFtpServerFixture::User();
    ftp.Password = TFtpServerFixture::Password();
    ftp.Passive = true;
    ftp.SocksInfo().Version = svSocks5;
    ftp.SocksInfo().Authentication = saUsernamePassword;
    ftp.SocksInfo().Host = TMicrosocksProxyFixture::Host();
    ftp.SocksInfo().Port = proxy.Port();
    ftp.SocksInfo().UserID = TMicrosocksProxyFixture::User();
    ftp.SocksInfo().Password = TMicrosocksProxyFixture::Password();
    ftp.OpenSession(true);
    const std::string bytes = RandomBytes(200000, 3);
    server.WriteFile("proxied/data.bin", bytes);
    std::vector<std::string> lines;
    ftp.ListDirectory(lines, "proxied", false);
    EXPECT_EQ(lines, (std::vector<std::string> { "data.bin" }));
    TMemoryStream stream;
    ftp.DownloadToStream("proxied/data.bin", stream);
    EXPECT_EQ(stream.View(), bytes);
    stream.SetPosition(0);
    ftp.UploadFromStream(stream, "proxied/back.bin", false);
    EXPECT_EQ(server.ReadFile("proxied/back.bin"), bytes);
    ftp.EndSession();
    EXPECT_NE(trace.find("Sent: pass "), std::string::npos) << trace;
    EXPECT_EQ(trace.find(TFtpServerFixture::Password()), std::string::npos) << trace;
    EXPECT_EQ(trace.find(TMicrosocksProxyFixture::Password()), std::string::npos) << trace;
}

}
