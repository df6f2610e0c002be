/*
 * Checks the FTP server fixtures themselves by speaking the protocol to them line by line over
 * loopback sockets. Small helpers send a command, read its whole reply and turn port numbers into
 * and out of their FTP notation; the tests then open data connections beside the control
 * connection. They cover transfers, rights, aborted downloads, sessions side by side in active
 * mode and IPv6. Replies are mostly compared by code alone, and every reply must be read in turn,
 * or the next command would be given the answer to an earlier one.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "BytePattern.h"
#include "FtpServerFixture.h"
#include "LoopbackClient.h"
#include "LoopbackPort.h"
#include "ScriptedPeer.h"
#include "VsftpdFixture.h"

namespace {

// Reads one reply, multi-line ones whole; returns its last line.
std::string ReadReply(TLoopbackClient& control)
{
    for (;;) {
        const auto line = control.ReadLine();
        // This text starts with no reply code, so the caller's comparison fails and shows the
        // reason.
        if (!line) {
            return "no reply: " + control.LastError();
        }
        // The last line of a reply has a space after its code: "211-Features:" and " SIZE" are
        // passed over, "211 End" ends the loop. The line break stays in the returned line.
        if (line->size() >= 4 && (*line)[3] == ' ') {
            return *line;
        }
    }
}

std::string Command(TLoopbackClient& control, const std::string& line)
{
    EXPECT_TRUE(control.Send(line + "\r\n"));
    return ReadReply(control);
}

// Port of a "227 Entering passive mode (h1,h2,h3,h4,p1,p2)." reply.
uint16_t PassivePort(const std::string& reply)
{
    const size_t open = reply.find('(');
    const size_t close = reply.find(')');
    std::string numbers = reply.substr(open + 1, close - open - 1);
    int values[6] = {};
    for (int i = 0; i < 6; ++i) {
        // stoi stops at the comma, and the erase then drops the number with its comma. After the
        // sixth number no comma is found, npos + 1 wraps to 0 and nothing is erased.
        values[i] = std::stoi(numbers);
        numbers.erase(0, numbers.find(',') + 1);
    }
    // The port comes in two bytes, high one first: 195,80 is 195 * 256 + 80 = 50000.
    return static_cast<uint16_t>(values[4] * 256 + values[5]);
}

// Port of a "229 Entering extended passive mode (|||port|)." reply.
uint16_t ExtendedPassivePort(const std::string& reply)
{
    const size_t bars = reply.find("|||");
    // stoi stops at the closing bar; a reply without the bars gives port 0.
    return bars == std::string::npos ? 0 : static_cast<uint16_t>(std::stoi(reply.substr(bars + 3)));
}

// "PORT 127,0,0,1,p1,p2" for a listener on 127.0.0.1.
std::string PortCommand(uint16_t port)
{
    // The reverse of PassivePort: 50000 becomes 195,80.
    return "PORT 127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256);
}

// TBytePattern from offset 0, `size` bytes.
std::string PatternBytes(uint64_t size)
{
    std::string bytes;
    for (uint64_t offset = 0; offset < size; offset += TBytePattern::MaxWindow) {
        // The last window is cut to what is left, so a size of 1000 takes a single window of 1000
        // bytes.
        bytes += TBytePattern::Window(offset, std::min<uint64_t>(TBytePattern::MaxWindow, size - offset));
    }
    return bytes;
}

// vsftpd logs an anonymous user in without a password.
void LogIn(TLoopbackClient& control, const std::string& user, const std::string& password)
{
    // A failed ASSERT leaves only this function: the test is marked as failed, but the caller goes
    // on with its next command.
    ASSERT_EQ(ReadReply(control).substr(0, 4), "220 ");
    const std::string userReply = Command(control, "USER " + user);
    if (userReply.substr(0, 4) == "230 ") {
        return;
    }
    ASSERT_EQ(userReply.substr(0, 4), "331 ");
    ASSERT_EQ(Command(control, "PASS " + password).substr(0, 4), "230 ");
}

// A login on the server's ::1 and a download over EPSV, whose data connection goes to ::1 too.
template <typename TServer> void ExpectIPv6LoginAndDownload(TServer& server, const char* user, const char* password)
{
    ASSERT_EQ(server.ListenAddress(), "::1");
    server.WriteFile("v6/hello.txt", "over IPv6\n");
    TLoopbackClient control(server.ListenAddress(), server.Port());
    LogIn(control, user, password);
    EXPECT_EQ(Command(control, "TYPE I").substr(0, 4), "200 ");
    const std::string epsv = Command(control, "EPSV");
    ASSERT_EQ(epsv.substr(0, 4), "229 ") << epsv;
    {
        // The client connects before it sends RETR, so the server has a data connection to use as
        // soon as the command arrives.
        TLoopbackClient data(server.ListenAddress(), ExtendedPassivePort(epsv));
        EXPECT_EQ(Command(control, "RETR v6/hello.txt").substr(0, 1), "1");
        EXPECT_EQ(data.ReadUntilClose(), "over IPv6\n");
    }
    EXPECT_EQ(ReadReply(control).substr(0, 4), "226 ");
}

TEST(FtpServerFixtureTest, ServesTheRootToTheUserAndReadOnlyToAnonymous)
{
    TFtpServerFixture& server = TFtpServerFixture::Shared();
    // Both calls must give the same object, or each use would start another server.
    EXPECT_EQ(&server, &TFtpServerFixture::Shared());
    server.WriteFile("dir/hello.txt", "hello\r\nworld\n");

    TLoopbackClient control(TFtpServerFixture::Host(), server.Port());
    LogIn(control, TFtpServerFixture::User(), TFtpServerFixture::Password());
    EXPECT_EQ(Command(control, "TYPE I").substr(0, 4), "200 ");
    const std::string pasv = Command(control, "PASV");
    ASSERT_EQ(pasv.substr(0, 4), "227 ");
    EXPECT_NE(pasv.find("(127,0,0,1,"), std::string::npos) << pasv;
    {
        TLoopbackClient data(TFtpServerFixture::Host(), PassivePort(pasv));
        EXPECT_EQ(Command(control, "RETR dir/hello.txt").substr(0, 1), "1");
        EXPECT_EQ(data.ReadUntilClose(), "hello\r\nworld\n");
    }
    EXPECT_EQ(ReadReply(control).substr(0, 4), "226 ");
    {
        // The end of this block closes the data connection, which is how the server learns that
        // the upload is complete; the 226 is read only after that.
        TLoopbackClient data(TFtpServerFixture::Host(), PassivePort(Command(control, "PASV")));
        EXPECT_EQ(Command(control, "STOR dir/up.bin").substr(0, 1), "1");
        // The length is given because the literal begins with a NUL byte. NUL, CR LF and 0xff show
        // that a binary upload is stored unchanged.
        ASSERT_TRUE(data.Send(std::string("\0\r\n\xff", 4)));
    }
    EXPECT_EQ(ReadReply(control).substr(0, 4), "226 ");
    EXPECT_EQ(server.ReadFile("dir/up.bin"), std::string("\0\r\n\xff", 4));
    // The password was sent in this session, so the log must have left it out.
    EXPECT_EQ(server.LogText().find(TFtpServerFixture::Password()), std::string::npos);

    TLoopbackClient anonymous(TFtpServerFixture::Host(), server.Port());
    LogIn(anonymous, "anonymous", "guest@");
    // The server answers SIZE only in binary mode.
    EXPECT_EQ(Command(anonymous, "SIZE dir/hello.txt").substr(0, 4), "550 ");
    EXPECT_EQ(Command(anonymous, "TYPE I").substr(0, 4), "200 ");
    // "hello\r\n" is 7 bytes and "world\n" is 6, hence 13.
    EXPECT_EQ(Command(anonymous, "SIZE dir/hello.txt"), "213 13\r\n");
    EXPECT_EQ(Command(anonymous, "DELE dir/hello.txt").substr(0, 4), "550 ");
}

TEST(FtpServerFixtureTest, AbortOfARunningDownloadIsAnswered426Then226)
{
    TFtpServerFixture& server = TFtpServerFixture::Shared();
    // 32 MiB is far more than the client reads below, so that the download is still running when
    // ABOR is sent.
    server.WriteFile("big.bin", PatternBytes(32u << 20));

    // The client may close the data connection before or after its ABOR reaches the server.
    for (bool closeFirst : { false, true }) {
        TLoopbackClient control(TFtpServerFixture::Host(), server.Port());
        LogIn(control, TFtpServerFixture::User(), TFtpServerFixture::Password());
        EXPECT_EQ(Command(control, "TYPE I").substr(0, 4), "200 ");
        // Held by pointer so that the connection can be closed at a chosen moment, before ABOR or
        // right after it.
        auto data = std::make_unique<TLoopbackClient>(TFtpServerFixture::Host(), PassivePort(Command(control, "PASV")));
        EXPECT_EQ(Command(control, "RETR big.bin").substr(0, 1), "1");
        const auto head = data->ReadBytes(100000);
        ASSERT_TRUE(head);
        EXPECT_TRUE(TBytePattern::Matches(0, head->data(), head->size()));
        if (closeFirst) {
            data.reset();
        }
        ASSERT_TRUE(control.Send("ABOR\r\n"));
        // Does nothing when the connection was closed above.
        data.reset();
        EXPECT_EQ(ReadReply(control).substr(0, 4), "426 ") << "close first: " << closeFirst;
        EXPECT_EQ(ReadReply(control).substr(0, 4), "226 ") << "close first: " << closeFirst;
        // A surplus reply to the abort would be read here in place of the 200, so this also shows
        // that the session is in step again.
        EXPECT_EQ(Command(control, "NOOP").substr(0, 4), "200 ");
    }
}

// One session's next PORT must leave another session's data connection alone. The server gives a
// new socket the lowest free number, so B's data connection gets the number that A's ended one had.
TEST(FtpServerFixtureTest, ActiveDownloadGoesOnWhileAnotherSessionAnnouncesItsNextPort)
{
    // A server of its own, because the socket numbers this test depends on would shift with
    // whatever other sessions have open.
    TFtpServerFixture server;
    const uint64_t bigSize = 32u << 20;
    server.WriteFile("small.bin", PatternBytes(1000));
    server.WriteFile("big.bin", PatternBytes(bigSize));
    TLoopbackClient first(TFtpServerFixture::Host(), server.Port());
    TLoopbackClient second(TFtpServerFixture::Host(), server.Port());
    for (TLoopbackClient* control : { &first, &second }) {
        LogIn(*control, TFtpServerFixture::User(), TFtpServerFixture::Password());
        EXPECT_EQ(Command(*control, "TYPE I").substr(0, 4), "200 ");
    }

    TScriptedPeer firstData;
    // The steps are only laid down here; they run once Start() is called, while the test goes on
    // with the control connection.
    firstData.Accept().ExpectPattern(1000);
    firstData.Start();
    EXPECT_EQ(Command(first, PortCommand(firstData.Port())).substr(0, 4), "200 ");
    EXPECT_EQ(Command(first, "RETR small.bin").substr(0, 1), "1");
    // The first transfer must be over before the second session opens its data connection, or its
    // socket number would not be free to be given out again.
    EXPECT_TRUE(firstData.Finished()) << firstData.Error();
    EXPECT_EQ(ReadReply(first).substr(0, 4), "226 ");

    // Read only once the first session has named its next port: until then the server can send
    // no more than the socket buffers hold.
    TScriptedPeer secondData;
    // Start() is held back for this peer, so the download begins but cannot finish before the
    // other session's PORT.
    secondData.Accept().ExpectPattern(bigSize);
    EXPECT_EQ(Command(second, PortCommand(secondData.Port())).substr(0, 4), "200 ");
    EXPECT_EQ(Command(second, "RETR big.bin").substr(0, 1), "1");
    TScriptedPeer firstNext;
    // No transfer follows this PORT: announcing the port is all that the test needs, so this
    // peer's result is not checked.
    firstNext.Accept();
    firstNext.Start();
    EXPECT_EQ(Command(first, PortCommand(firstNext.Port())).substr(0, 4), "200 ");
    secondData.Start();
    EXPECT_TRUE(secondData.Finished(2 * TScriptedPeer::DefaultTimeoutMs)) << secondData.Error();
    // The 226 shows that the server too saw the transfer through; its log is printed if it did
    // not.
    EXPECT_EQ(ReadReply(second).substr(0, 4), "226 ") << server.LogText();
}

TEST(FtpServerFixtureTest, PyftpdlibOnIPv6LoopbackServesALoginAndADownload)
{
    // The helper asks of a server only ListenAddress(), Port() and WriteFile(), so this fixture
    // and the vsftpd one below go through the same steps.
    TFtpServerFixture server(LoopbackIPv6);
    ExpectIPv6LoginAndDownload(server, TFtpServerFixture::User(), TFtpServerFixture::Password());
}

TEST(FtpServerFixtureTest, VsftpdOnIPv6LoopbackServesALoginAndADownload)
{
    TVsftpdFixture server(LoopbackIPv6);
    ExpectIPv6LoginAndDownload(server, TVsftpdFixture::User(), TVsftpdFixture::Password());
}

} // namespace
