// The FTP component against a scripted peer: exact command lines, odd and
// multi-line replies, data connections in both modes, and the refusals and
// safe forms of the component.

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "Exception.h"
#include "FileStream.h"
#include "LoopbackPort.h"
#include "MemoryStream.h"
#include "NyAntiFreezeBase.h"
#include "NyFTP.h"
#include "NyLogDebug.h"
#include "NyMessages.h"
#include "NySimpleServer.h"
#include "RefusedPort.h"
#include "ScriptedPeer.h"
#include "TempDir.h"
#include "UnansweredPort.h"

namespace {

// Scripts send this before they expect a command, because OpenSession reads a greeting even when
// it is told not to log in.
const char* const Greeting = "220 ready\r\n";
// A FEAT reply that lists nothing.
const char* const NoFeatures = "211 No features.\r\n";

// Opens the protected steps of a transfer to the tests.
class TTestFTP : public TNyFTP {
public:
    TTestFTP()
        : TNyFTP(nullptr)
    {
    }
    using TNyFTP::RequestExtendedPassivePort;
    using TNyFTP::RequestPassiveEndpoint;
};

// Gives the whole content whatever the stream's position: after a resumed download it includes the
// bytes that were there before the transfer.
std::string ReadAll(TMemoryStream& stream)
{
    return std::string(stream.View());
}

// A component connected (greeting read, no login) to the peer once the script runs.
void Connect(TNyFTP& ftp, TScriptedPeer& peer, bool passive = true)
{
    ftp.Host = TScriptedPeer::Address();
    ftp.Port = peer.Port();
    ftp.Passive = passive;
    // OpenSession connects and reads the greeting before it returns, so the script has to be
    // running by then, and the mode and address have to be set.
    peer.Start();
    ftp.OpenSession(false);
}

// Scripts the data connection of a transfer whose command is `command`, up to
// the preliminary reply; the data connection (number `data`) is current
// afterwards. Passive: PASV, the client connects, then the command. Active:
// PORT, the command, then the peer connects to the announced address.
// The PASV part of a transfer (the client's data connection accepted) or its
// PORT part, up to the transfer's command; the control connection is current.
TScriptedPeer& AnnounceData(TScriptedPeer& peer, bool passive)
{
    // The peer announces its own listening port, so the data connection arrives at the same
    // listener as the control connection did. Accept gives it the next number, and Use(0) goes
    // back to the control connection, on which the transfer's command is expected.
    if (passive)
        return peer.ExpectLine("EPSV").Send(TScriptedPeer::ExtendedPassiveReply(peer.Port())).Accept().Use(0);
    // Only the address part is fixed. The last two numbers of the line are the port of the
    // client's listener, which differs from run to run.
    return peer.ExpectLinePrefix("PORT 127,0,0,1,").Send("200 PORT ok.\r\n");
}

// The control connection is number 0, so the first transfer of a session passes 1 as `data`, the
// second 2. A passive transfer that was refused after its connect has used up a number too. Active
// mode ignores `data`, since connecting to the announced address already makes that connection
// current. Whatever is chained to the result acts on the data connection until Use(0).
TScriptedPeer& OpenData(TScriptedPeer& peer, bool passive, const std::string& command, size_t data)
{
    AnnounceData(peer, passive).ExpectLine(command).Send("150 Opening data connection.\r\n");
    return passive ? peer.Use(data) : peer.ConnectToAnnounced();
}

// The port of the PORT line in a transcript.
uint16_t AnnouncedPort(const std::string& transcript)
{
    // Takes the text between "PORT " (five characters) and the end of that line. With several PORT
    // lines in the transcript the first one counts.
    size_t at = transcript.find("PORT ");
    std::string text = transcript.substr(at + 5, transcript.find("\r\n", at) - at - 5);
    std::vector<int> parts;
    size_t from = 0;
    // Each round takes the number in front of a comma; the sixth number has no comma after it and
    // is added after the loop.
    for (size_t comma; (comma = text.find(',', from)) != std::string::npos; from = comma + 1)
        parts.push_back(std::stoi(text.substr(from, comma - from)));
    parts.push_back(std::stoi(text.substr(from)));
    // The port comes as its high and low byte: "127,0,0,1,19,137" gives 19 * 256 + 137 = 5001.
    // With fewer than six numbers at() throws instead of reading past the end.
    return static_cast<uint16_t>(parts.at(4) * 256 + parts.at(5));
}

// Tries a real connect to the loopback port. A refusal means that nobody listens there any more,
// which is how the tests see that the component has closed its listener after a failed active
// transfer.
bool Refused(uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // errno is read in the same expression as the connect, before close could change it.
    bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
    ::close(fd);
    return refused;
}

// Runs each test twice: true stands for passive mode, false for active mode.
class ModeTest : public ::testing::TestWithParam<bool> { };

// Turns the parameter into the ending of the test's name, so that a failure tells its mode.
std::string ModeName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "Passive" : "Active";
}

// Plays one session from greeting to Quit. Each call of the component has to take exactly one
// reply, however many lines that has; one line too few or too many would shift the replies of all
// later commands, and the transcript or a result would differ.
TEST(FTPSession, ExactTranscriptOfALoginAndCommands)
{
    TScriptedPeer peer;
    // The indented line and the empty line belong to the greeting, which ends at "220 Ready".
    peer.Send("220-Welcome to the test\r\n   second line  \r\n\r\n220 Ready\r\n");
    peer.ExpectLine("user bob").Send("331-Password\r\n331 required\r\n");
    peer.ExpectLine("pass s3cret").Send("230 Logged in\r\n");
    peer.ExpectLine("type I").Send("200 Type I\r\n");
    peer.ExpectLine("syst").Send("215 UNIX Type: L8\r\n");
    // The UTF8 line in this reply is what makes the login send OPTS UTF8 ON next.
    peer.ExpectLine("FEAT").Send("211-Features:\r\n MDTM\r\n UTF8\r\n211 End\r\n");
    peer.ExpectLine("OPTS UTF8 ON").Send("200 Always in UTF8 mode.\r\n");
    peer.ExpectLine("type A").Send("200 Type A\r\n");
    peer.ExpectLine("CWD /pub").Send("250 ok\r\n");
    peer.ExpectLine("PWD").Send("257 \"/pub\" is current\r\n");
    peer.ExpectLine("SIZE a.bin").Send("213 42\r\n");
    peer.ExpectLine("DELE a.bin").Send("250 deleted\r\n");
    peer.ExpectLine("RMD old").Send("250-Removing\r\n250 removed\r\n");
    // An abort with no transfer running sends nothing: an ABOR would be
    // answered, and the next command would read that answer as its own.
    peer.ExpectLine("PWD").Send("257 \"/pub\" is current\r\n");
    // Quit gets no reply here, so EndSession has to close the connection without one.
    peer.ExpectLine("Quit").ReadUntilClose();
    peer.Start();

    TNyFTP ftp(nullptr);
    ftp.Host = TScriptedPeer::Address();
    ftp.Port = peer.Port();
    ftp.User = "bob";
    ftp.Password = "s3cret";
    ftp.OpenSession(true);
    // The description is all that follows the three digits of the code, its leading blank
    // included.
    EXPECT_EQ(ftp.SystemDescription(), " UNIX Type: L8");
    // Sends nothing: the login has already set type I. The next type line of the transcript is the
    // "type A" of the following call.
    ftp.SetTransferType(ftBinary);
    ftp.SetTransferType(ftASCII);
    ftp.ChangeRemoteDir("/pub");
    EXPECT_EQ(ftp.QueryCurrentDir(), "/pub");
    EXPECT_EQ(ftp.QueryFileSize("a.bin"), 42);
    ftp.DeleteRemoteFile("a.bin");
    ftp.RemoveRemoteDir("old");
    // The lines kept are those of the latest reply alone, here both lines of the answer to RMD.
    EXPECT_EQ(ftp.ReplyLines(), (std::vector<std::string> { "250-Removing", "250 removed" }));
    ftp.AbortTransfer();
    EXPECT_EQ(ftp.QueryCurrentDir(), "/pub");
    ftp.EndSession();
    EXPECT_FALSE(ftp.IsConnected());
    // Ending a session that has ended sends nothing and raises nothing: the transcript holds a
    // single Quit.
    ftp.EndSession();
    ASSERT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(peer.Transcript(),
        "user bob\r\npass s3cret\r\ntype I\r\nsyst\r\nFEAT\r\nOPTS UTF8 ON\r\ntype A\r\nCWD /pub\r\nPWD\r\n"
        "SIZE a.bin\r\nDELE a.bin\r\nRMD old\r\nPWD\r\nQuit\r\n");
}

// FEAT is asked once, at login: without UTF8 no OPTS, and MLST chooses MLSD
// for the listings that follow without asking again.
TEST(FTPSession, FeaturesOfTheLoginServeTheSession)
{
    TScriptedPeer peer;
    peer.Send(Greeting).ExpectLine("user u").Send("230 ok\r\n").ExpectLine("type I").Send("200 ok\r\n");
    peer.ExpectLine("syst").Send("215 UNIX\r\n");
    // The MLST line alone decides for MLSD. There is no UTF8 line, so the script expects no OPTS
    // before the first listing.
    peer.ExpectLine("FEAT").Send("211-Extensions supported:\r\n MLST type*;size*;\r\n REST STREAM\r\n211 END\r\n");
    // Counts from 1, as the numbers are those of the data connections and 0 is the control
    // connection.
    for (size_t data = 1; data <= 2; ++data)
        OpenData(peer, true, "MLSD", data).Send("type=file; a\r\n").Close().Use(0).Send("226 ok\r\n");
    peer.ReadUntilClose();
    peer.Start();
    TNyFTP ftp(nullptr);
    ftp.Host = TScriptedPeer::Address();
    ftp.Port = peer.Port();
    ftp.Passive = true;
    ftp.User = "u";
    ftp.OpenSession(true);
    // Found although the server wrote it in capitals: the lookup of a feature ignores case.
    EXPECT_TRUE(ftp.Features().Has("rest stream"));
    EXPECT_FALSE(ftp.Features().Has("UTF8"));
    std::vector<TNyListingEntry> entries;
    ftp.ListEntries(entries, "");
    ftp.ListEntries(entries, "");
    // One entry and not two: the second listing replaces what the first one left in the vector.
    ASSERT_EQ(entries.size(), 1u);
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(peer.Transcript(), "user u\r\ntype I\r\nsyst\r\nFEAT\r\nEPSV\r\nMLSD\r\nEPSV\r\nMLSD\r\n");
}

// OpenSession(false) takes the whole three-line greeting and sends no line of its own. Were a part
// of the greeting left unread, the first command would take it for its answer.
TEST(FTPSession, GreetingIsReadWithoutLogin)
{
    TScriptedPeer peer;
    peer.Send("220-one\r\n220-two\r\n220 three\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer);
    EXPECT_EQ(ftp.LastReplyCode(), 220);
    EXPECT_EQ(ftp.ReplyLines().size(), 3u);
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(peer.Transcript(), "");
}

// A multi-line reply ends only at its code and a blank: lines between may
// look like anything, other codes and indented copies of its own included.
TEST(FTPSession, MultiLineRepliesEndAsRfc959Says)
{
    // One greeting as it goes over the wire, and the lines the component should keep of it.
    struct TRow {
        std::string Wire;
        std::vector<std::string> Lines;
    };
    // The kept lines differ from the wire in two ways: blanks in front of a line are dropped ("
    // MLST type*;" becomes "MLST type*;"), and empty lines are left out. In the last row neither
    // the indented "220 indented" nor "220-dash" ends the reply, but a bare "220" does.
    const std::vector<TRow> rows = {
        { "220-Features:\r\n MLST type*;\r\n220 End\r\n", { "220-Features:", "MLST type*;", "220 End" } },
        { "220-a\r\n* star\r\n---\r\nxy\r\n\r\n230 other code\r\n220 done\r\n",
            { "220-a", "* star", "---", "xy", "230 other code", "220 done" } },
        { "220-a\r\n 220 indented\r\n220-dash\r\n220\r\n", { "220-a", "220 indented", "220-dash", "220" } },
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Wire);
        TScriptedPeer peer;
        peer.Send(row.Wire).ExpectLine("PWD").Send("257 \"/x\"\r\n").ReadUntilClose();
        TNyFTP ftp(nullptr);
        Connect(ftp, peer);
        EXPECT_EQ(ftp.ReplyLines(), row.Lines);
        // Shows that the greeting ended at the right line. Had the reading stopped early, PWD
        // would get one of the left-over lines as its answer; had it gone on too long, it would
        // have waited for a line that never comes.
        EXPECT_EQ(ftp.QueryCurrentDir(), "/x");
        ftp.CloseConnection();
        EXPECT_TRUE(peer.Finished()) << peer.Error();
    }
}

// No reply may hold a NUL byte: the session ends, as the input is out of step.
TEST(FTPSession, NulInAReplyEndsTheSession)
{
    TScriptedPeer peer;
    peer.Send(Greeting).ExpectLine("PWD").Send(std::string("257 \"/a\0b\"\r\n", 13)).ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer);
    EXPECT_THROW(ftp.QueryCurrentDir(), ENyFTPBadReply);
    // The component closes by itself; the test makes no such call, and the peer's ReadUntilClose
    // ends because of it.
    EXPECT_FALSE(ftp.IsConnected());
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

// One login: the script of the server, the settings of the client and the outcome. A row has to
// list the complete exchange, since the transcript is compared as a whole.
struct TLoginCase {
    const char* Name;
    // A row has its own greeting because a 230 in place of 220 means that the user is logged in
    // already, and then neither user nor pass may be sent.
    std::string Greeting;
    // Each line the client must send, with the server's answer.
    std::vector<std::pair<std::string, std::string>> Exchange;
    std::string User;
    std::string Password;
    TNyFTPTransferType Type;
    // The system description after a login; the refusal's code and text otherwise.
    std::string System;
    // With 0 the login has to succeed. Any other value is the reply code the exception must carry,
    // and System then holds the text of the refusing reply.
    int16_t RefusedWith = 0;
};

class LoginTest : public ::testing::TestWithParam<TLoginCase> { };

// The login sends exactly the rows' lines: no "pass" unless the server asked
// for one with 331, the transfer type chosen before connecting, and a refusal
// closes the connection.
TEST_P(LoginTest, SendsWhatTheServerAsksFor)
{
    const TLoginCase& row = GetParam();
    TScriptedPeer peer;
    peer.Send(row.Greeting);
    std::string transcript;
    // Script and expected transcript are built from the same rows, so they cannot drift apart. For
    // a refused login the row stops at the refusing reply, and any line sent after it would show
    // up in the transcript.
    for (const auto& [line, reply] : row.Exchange) {
        peer.ExpectLine(line).Send(reply);
        transcript += line + "\r\n";
    }
    peer.ReadUntilClose();
    TNyFTP ftp(nullptr);
    ftp.SetTransferType(row.Type);
    EXPECT_EQ(ftp.TransferType(), row.Type);
    ftp.Host = TScriptedPeer::Address();
    ftp.Port = peer.Port();
    ftp.User = row.User;
    ftp.Password = row.Password;
    peer.Start();
    if (row.RefusedWith == 0) {
        ftp.OpenSession(true);
        EXPECT_EQ(ftp.SystemDescription(), row.System);
        ftp.CloseConnection();
    } else {
        // Caught by hand and not with EXPECT_THROW, as the reply's code and text are checked too.
        try {
            ftp.OpenSession(true);
            FAIL() << "no exception";
        } catch (const ENyProtocolReplyError& error) {
            EXPECT_EQ(error.ReplyCode, row.RefusedWith);
            EXPECT_EQ(error.Message(), row.System);
        }
        // No call of the test closes the connection on this path: the refused login has done it.
        EXPECT_FALSE(ftp.IsConnected());
    }
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(peer.Transcript(), transcript);
}

// A successful login goes on with the type, syst and FEAT, in this order. Rows put these pairs
// into their exchange wherever the server's answer is the ordinary one.
const std::pair<std::string, std::string> BinaryType { "type I", "200 ok\r\n" };
const std::pair<std::string, std::string> Unix { "syst", "215 UNIX\r\n" };
// With no feature listed FEAT is the last line of the login, so the rows need no OPTS.
const std::pair<std::string, std::string> Features { "FEAT", NoFeatures };

// A password that is set is still not sent when the greeting or the answer to "user" has logged
// the user in. A syst answered with 500 does not fail the login, it only gives the text for an
// unknown system; with 200 the text after the code is taken just as with 215.
INSTANTIATE_TEST_SUITE_P(Replies, LoginTest,
    ::testing::Values(TLoginCase { "PasswordAfter331", Greeting,
                          { { "user u", "331 pass\r\n" }, { "pass p", "230 ok\r\n" }, BinaryType, Unix, Features }, "u",
                          "p", ftBinary, " UNIX" },
        // A server that logs in without a password: a 230 greeting, or 2xx to USER.
        TLoginCase { "GreetedLoggedIn", "230 Logged in already.\r\n", { BinaryType, Unix, Features }, "bob", "unused",
            ftBinary, " UNIX" },
        TLoginCase { "UserAnswered232", Greeting,
            { { "user bob", "232 Logged in, no password needed.\r\n" }, BinaryType, Unix, Features }, "bob", "unused",
            ftBinary, " UNIX" },
        TLoginCase { "UserAnswered230AndSystUnknown", Greeting,
            { { "user anonymous", "230 welcome\r\n" }, BinaryType, { "syst", "500 unknown command\r\n" }, Features },
            "anonymous", "never-sent", ftBinary, NyMessages::FTPUnknownSystem },
        TLoginCase { "SystAnsweredWith200", Greeting,
            { { "user u", "230 ok\r\n" }, BinaryType, { "syst", "200 Windows_NT\r\n" }, Features }, "u", "", ftBinary,
            " Windows_NT" },
        // Set while disconnected, the type is only stored, and the login sends it.
        TLoginCase { "AsciiChosenBeforeConnecting", Greeting,
            { { "user u", "230 ok\r\n" }, { "type A", "200 ok\r\n" }, Unix, Features }, "u", "", ftASCII, " UNIX" },
        TLoginCase { "RefusedPassword", Greeting,
            { { "user u", "331 pass\r\n" }, { "pass wrong", "530 Login incorrect.\r\n" } }, "u", "wrong", ftBinary,
            "530 Login incorrect.", 530 },
        TLoginCase { "RefusedUser", Greeting, { { "user nobody", "530 Not this one.\r\n" } }, "nobody", "x", ftBinary,
            "530 Not this one.", 530 }),
    [](const auto& info) { return std::string(info.param.Name); });

// A reply to SIZE and the size reported for it; -1 means that no size is known, which is a result
// and not an exception.
struct TSizeCase {
    const char* Reply;
    int64_t Expected;
};

TEST(FTPSession, OddSizeReplies)
{
    // The text after the code and one blank has to be a decimal number to its end. So "213 12
    // bytes", "213 0x10" and "213  42" with its second blank all give -1, and so do a multi-line
    // reply and any refusal. 5000000000 is more than 32 bits can hold and shows that the size is
    // read as 64 bits.
    const std::vector<TSizeCase> rows = {
        { "213 1048576\r\n", 1048576 },
        { "550 No such file.\r\n", -1 },
        { "213 12 bytes\r\n", -1 },
        { "213\r\n", 213 },
        { "213  42\r\n", -1 },
        { "213 5000000000\r\n", 5000000000LL },
        { "213 -7\r\n", -7 },
        { "213-Size follows\r\n213 77\r\n", -1 },
        { "213 0x10\r\n", -1 },
        { "500 SIZE not understood\r\n", -1 },
    };
    TScriptedPeer peer;
    peer.Send(Greeting);
    // All rows share one session. The number in the file name ties each reply to its row, and a
    // reply not taken whole would spoil the rows after it.
    for (size_t i = 0; i < rows.size(); ++i)
        peer.ExpectLine("SIZE f" + std::to_string(i)).Send(rows[i].Reply);
    peer.ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(ftp.QueryFileSize("f" + std::to_string(i)), rows[i].Expected) << "row " << i << ": " << rows[i].Reply;
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

// The checked operations of the commands with no single reply set of their
// own: the exact lines and how each reply is taken.
TEST(FTPSession, KeepAliveMakeRenameAndFileTimesSendExactLines)
{
    using namespace std::chrono;
    // Counted in UTC without a time zone: this moment goes out as 20260102030405, four digits for
    // the year and two for each other part.
    const sys_seconds time = sys_days(year(2026) / 1 / 2) + hours(3) + minutes(4) + seconds(5);
    TScriptedPeer peer;
    peer.Send(Greeting);
    peer.ExpectLine("NOOP").Send("200 NOOP ok.\r\n");
    peer.ExpectLine("MKD new dir").Send("257 \"/new dir\" created\r\n");
    peer.ExpectLine("MKD taken").Send("550 Exists.\r\n");
    peer.ExpectLine("RNFR a b.txt").Send("350 Ready for RNTO.\r\n");
    peer.ExpectLine("RNTO c d.txt").Send("250 Renamed.\r\n");
    peer.ExpectLine("RNFR missing").Send("550 No such file.\r\n");
    // The time comes before the name, so a name with blanks needs no quoting: all that follows the
    // first blank after the digits is the name.
    peer.ExpectLine("MFMT 20260102030405 a b.txt").Send("213 Modify=20260102030405; a b.txt\r\n");
    peer.ExpectLine("MFMT 20260102030405 locked").Send("550 Not allowed.\r\n");
    peer.ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer);
    ftp.KeepSessionAlive();
    EXPECT_EQ(ftp.LastReplyCode(), 200);
    ftp.MakeRemoteDir("new dir");
    EXPECT_EQ(ftp.LastReplyCode(), 257);
    try {
        ftp.MakeRemoteDir("taken");
        // ADD_FAILURE and not FAIL, which would return from the test with the rest of the script
        // unplayed.
        ADD_FAILURE() << "no exception";
    } catch (const ENyProtocolReplyError& error) {
        EXPECT_EQ(error.ReplyCode, 550);
    }
    ftp.RenameRemote("a b.txt", "c d.txt");
    EXPECT_EQ(ftp.LastReplyCode(), 250);
    // A refused RNFR sends no RNTO.
    EXPECT_THROW(ftp.RenameRemote("missing", "other"), ENyProtocolReplyError);
    ftp.SetModifiedTime("a b.txt", time);
    EXPECT_THROW(ftp.SetModifiedTime("locked", time), ENyProtocolReplyError);
    // Refusals such as 550 are errors of one command. They leave the session open, and the next
    // command goes out on it.
    EXPECT_TRUE(ftp.IsConnected());
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(peer.Transcript(),
        "NOOP\r\nMKD new dir\r\nMKD taken\r\nRNFR a b.txt\r\nRNTO c d.txt\r\nRNFR missing\r\n"
        "MFMT 20260102030405 a b.txt\r\nMFMT 20260102030405 locked\r\n");
}

// A reply to MDTM and the time read from it. No time (nullopt) stands both for a refusal and for a
// reply that cannot be read.
struct TModifiedTimeCase {
    const char* Reply;
    std::optional<std::chrono::sys_seconds> Expected;
};

TEST(FTPSession, OddModifiedTimeReplies)
{
    using namespace std::chrono;
    const sys_seconds time = sys_days(year(2026) / 12 / 31) + hours(23) + minutes(59) + seconds(58);
    // Fourteen digits make a time; a fraction after them is dropped, and blanks around the whole
    // are ignored. Thirteen digits, a trailing Z, a month 13 or words give no time, and neither
    // does a well-formed time under a code other than 213.
    const std::vector<TModifiedTimeCase> rows = {
        { "213 20261231235958\r\n", time },
        { "213 20261231235958.123\r\n", time },
        { "213   20261231235958  \r\n", time },
        { "550 No such file.\r\n", std::nullopt },
        { "500 MDTM not understood\r\n", std::nullopt },
        { "213\r\n", std::nullopt },
        { "213 \r\n", std::nullopt },
        { "213 2026123123595\r\n", std::nullopt },
        { "213 20261231235958Z\r\n", std::nullopt },
        { "213 20261331235958\r\n", std::nullopt },
        { "213 yesterday at noon\r\n", std::nullopt },
        { "212 20261231235958\r\n", std::nullopt },
    };
    TScriptedPeer peer;
    peer.Send(Greeting);
    // The blank in the name shows that the argument is sent as it is.
    for (size_t i = 0; i < rows.size(); ++i)
        peer.ExpectLine("MDTM f " + std::to_string(i)).Send(rows[i].Reply);
    peer.ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(ftp.QueryModifiedTime("f " + std::to_string(i)), rows[i].Expected)
            << "row " << i << ": " << rows[i].Reply;
    // None of the unreadable replies counts as a broken session.
    EXPECT_TRUE(ftp.IsConnected());
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

// A reply line and the text expected from between its quotes.
struct TQuotedCase {
    const char* Text;
    const char* Expected;
};

TEST(FTPSession, ExtractQuoted)
{
    // The text between the first quote and the next one is taken, and without such a pair the
    // result is empty. A doubled quote is no exception: in "/a ""b"" c" the second quote ends the
    // text, which gives "/a " with its blank.
    const TQuotedCase rows[] = {
        { "257 \"/pub\" is current", "/pub" },
        { "257 /pub", "" },
        { "257 \"/pub", "" },
        { "257 \"\"", "" },
        { "257 \"/a \"\"b\"\" c\"", "/a " },
        { "\"x\"\"y\"", "x" },
    };
    for (const TQuotedCase& row : rows)
        EXPECT_EQ(ExtractQuoted(row.Text), row.Expected) << row.Text;
}

// One reply to PASV. Host and Port count only in rows that are not refused.
struct TPasvCase {
    const char* Name;
    std::string Reply;
    std::string Host;
    int32_t Port;
    bool Refused; // EConvertError naming the reply
};

class PasvReplyTest : public ::testing::TestWithParam<TPasvCase> { };

// Calls the PASV step by itself through TTestFTP, so neither an EPSV nor a data connection is
// involved, and the addresses in the replies need not exist.
TEST_P(PasvReplyTest, Parsed)
{
    const TPasvCase& row = GetParam();
    TScriptedPeer peer;
    peer.Send(Greeting).ExpectLine("PASV").Send(row.Reply + "\r\n").ReadUntilClose();
    TTestFTP ftp;
    Connect(ftp, peer);
    std::string host;
    // A value that no row expects, so that a port left unset is noticed.
    int32_t port = -1;
    if (row.Refused) {
        try {
            ftp.RequestPassiveEndpoint(host, port);
            FAIL() << "no exception";
        } catch (const EConvertError& error) {
            // The message repeats the whole reply, so that the user sees what the server really
            // sent.
            EXPECT_EQ(error.Message(), "Invalid reply to PASV: " + row.Reply);
        }
    } else {
        ftp.RequestPassiveEndpoint(host, port);
        EXPECT_EQ(host, row.Host);
        EXPECT_EQ(port, row.Port);
    }
    // A reply that cannot be parsed was still read whole, so the control connection stays open and
    // in step.
    EXPECT_TRUE(ftp.IsConnected());
}

// The port is the fifth number times 256 plus the sixth: 19,137 gives 5001 and 4,1 gives 1025.
// Each of the two has to be from 0 to 255, so 255,255 is the highest port, 65535. The host parts
// are only joined with dots and not checked. With an opening parenthesis alone the numbers are
// still found, but the parenthesis stays in the host.
INSTANTIATE_TEST_SUITE_P(Replies, PasvReplyTest,
    ::testing::Values(
        TPasvCase { "Parenthesised", "227 Entering Passive Mode (192,168,1,20,19,137)", "192.168.1.20", 5001, false },
        TPasvCase { "NoParentheses", "227 Entering Passive Mode 10,0,0,7,4,1", "10.0.0.7", 1025, false },
        TPasvCase { "OnlyOpening", "227 Entering Passive Mode (10,0,0,7,4,1", "(10.0.0.7", 1025, false },
        TPasvCase { "TrailingText", "227 Entering Passive Mode (127,0,0,1,0,21). Ok", "127.0.0.1", 21, false },
        TPasvCase { "HostPartsUnchecked", "227 (a,b,c,d,0,1)", "a.b.c.d", 1, false },
        TPasvCase { "HighestPort", "227 (127,0,0,1,255,255)", "127.0.0.1", 65535, false },
        TPasvCase { "FiveNumbers", "227 Entering Passive Mode (10,0,0,7,4)", "", 0, true },
        TPasvCase { "FourNumbers", "227 Entering Passive Mode (10,0,0,7)", "", 0, true },
        TPasvCase { "ClosingFirst", "227 Entering )Passive( Mode", "", 0, true },
        TPasvCase { "PortNotANumber", "227 (1,2,3,4,x,1)", "", 0, true },
        TPasvCase { "OnlyClosing", "227 Mode 1,2,3,4,5,6)", "", 0, true },
        TPasvCase { "PortPartOver255", "227 (127,0,0,1,1,256)", "", 0, true },
        TPasvCase { "NegativePortPart", "227 (127,0,0,1,-1,80)", "", 0, true }),
    [](const auto& info) { return std::string(info.param.Name); });

// One reply to EPSV. The port field also tells which of the three outcomes is expected.
struct TEpsvCase {
    const char* Name;
    std::string Reply;
    int32_t Port; // -1: refused, 0: EConvertError naming the reply
};

class EpsvReplyTest : public ::testing::TestWithParam<TEpsvCase> { };

TEST_P(EpsvReplyTest, Parsed)
{
    const TEpsvCase& row = GetParam();
    TScriptedPeer peer;
    peer.Send(Greeting).ExpectLine("EPSV").Send(row.Reply + "\r\n").ReadUntilClose();
    TTestFTP ftp;
    Connect(ftp, peer);
    // Separates the two ways to fail. A 229 that is malformed raises, while a reply with any other
    // code comes back as -1 and is checked in the other branch like a port; the caller can then go
    // on to PASV.
    if (row.Port == 0) {
        try {
            ftp.RequestExtendedPassivePort();
            FAIL() << "no exception";
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(), "Invalid reply to EPSV: " + row.Reply);
        }
    } else {
        EXPECT_EQ(ftp.RequestExtendedPassivePort(), row.Port);
    }
    EXPECT_TRUE(ftp.IsConnected());
}

// Any code but 229 gives -1, even a 227 with a good address in it. Within a 229 the same delimiter
// has to stand in all four places, whichever character it is, with nothing between the first
// three, and the port has to be from 1 to 65535. So "(!!!1!)" is taken, while "(|!|21|)" and
// "(|||0|)" are not.
INSTANTIATE_TEST_SUITE_P(Replies, EpsvReplyTest,
    ::testing::Values(TEpsvCase { "Standard", "229 Entering Extended Passive Mode (|||6446|)", 6446 },
        TEpsvCase { "OtherDelimiter", "229 ok (!!!1!)", 1 }, TEpsvCase { "HighestPort", "229 (|||65535|)", 65535 },
        TEpsvCase { "TrailingText", "229 Extended (|||2121|). Ok", 2121 },
        TEpsvCase { "NotUnderstood", "500 EPSV not understood", -1 }, TEpsvCase { "BadArguments", "501 no", -1 },
        TEpsvCase { "NotImplemented", "502 Not implemented", -1 }, TEpsvCase { "OddPositiveCode", "350 Try PASV", -1 },
        TEpsvCase { "NoPortsLeft", "425 No ports left", -1 },
        TEpsvCase { "PasvAnswer", "227 Entering Passive Mode (127,0,0,1,4,1)", -1 },
        TEpsvCase { "Denied", "550 Denied", -1 }, TEpsvCase { "AnAddressInside", "229 (|1|10.0.0.7|2121|)", 0 },
        TEpsvCase { "PortZero", "229 (|||0|)", 0 }, TEpsvCase { "PortOver65535", "229 (|||65536|)", 0 },
        TEpsvCase { "NegativePort", "229 (|||-1|)", 0 }, TEpsvCase { "MixedDelimiters", "229 (|!|21|)", 0 },
        TEpsvCase { "NoParentheses", "229 |||21|", 0 }, TEpsvCase { "Empty", "229 ()", 0 },
        TEpsvCase { "PortNotANumber", "229 (|||x1|)", 0 }),
    [](const auto& info) { return std::string(info.param.Name); });

// Over IPv4 an EPSV answered with anything but 229 gets PASV, and PASV alone
// for the rest of the session.
TEST(FTPSession, RefusedEpsvFallsBackToPasvForTheSession)
{
    // A refusal need not be a 5xx: a 350 and a 425 count as well.
    for (const char* refusal : { "500 EPSV not understood", "350 Use PASV", "425 No ports left", "550 Denied" }) {
        SCOPED_TRACE(refusal);
        TScriptedPeer peer;
        peer.Send(Greeting).ExpectLine("EPSV").Send(std::string(refusal) + "\r\n");
        // Counts from 0 here, so the data connection of a round is number data + 1.
        for (size_t data = 0; data < 2; ++data) {
            // Both rounds start with PASV. A second EPSV from the client would not match the
            // script and would end it with an error.
            peer.ExpectLine("PASV").Send(TScriptedPeer::PassiveReply(peer.Port())).Accept().Use(0);
            peer.ExpectLine("retr f").Send("150 here\r\n").Use(data + 1).Send("ab").Close().Use(0);
            peer.Send("226 done\r\n");
        }
        peer.ReadUntilClose();
        TNyFTP ftp(nullptr);
        Connect(ftp, peer);
        for (int round = 0; round < 2; ++round) {
            TMemoryStream data;
            ftp.DownloadToStream("f", data);
            EXPECT_EQ(ReadAll(data), "ab");
        }
        ftp.CloseConnection();
        EXPECT_TRUE(peer.Finished()) << peer.Error();
        EXPECT_EQ(peer.Transcript(), "EPSV\r\nPASV\r\nretr f\r\nPASV\r\nretr f\r\n");
    }
}

// An EPSV port that a firewall on the way drops: the connect gives up at the
// time limit and PASV's port is tried, for this transfer and those after it.
TEST(FTPSession, EpsvPortThatDoesNotAnswerFallsBackToPasv)
{
    TUnansweredPort unanswered;
    TScriptedPeer peer;
    // EPSV names the port that gives no answer and PASV the peer's own, so only the second connect
    // can succeed.
    peer.Send(Greeting).ExpectLine("EPSV").Send(TScriptedPeer::ExtendedPassiveReply(unanswered.Port()));
    for (size_t data = 0; data < 2; ++data) {
        peer.ExpectLine("PASV").Send(TScriptedPeer::PassiveReply(peer.Port())).Accept().Use(0);
        peer.ExpectLine("retr f").Send("150 here\r\n").Use(data + 1).Send("ab").Close().Use(0);
        peer.Send("226 done\r\n");
    }
    peer.ReadUntilClose();
    TNyFTP ftp(nullptr);
    // Keeps the test short. The wait is paid once, as the second round starts with PASV and does
    // not go through the dead port again.
    ftp.PassiveConnectTimeout = 200;
    Connect(ftp, peer);
    for (int round = 0; round < 2; ++round) {
        TMemoryStream data;
        ftp.DownloadToStream("f", data);
        EXPECT_EQ(ReadAll(data), "ab");
    }
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(peer.Transcript(), "EPSV\r\nPASV\r\nretr f\r\nPASV\r\nretr f\r\n");
}

// A PASV port that does not answer either is the end of it: no third try.
TEST(FTPSession, PasvPortThatDoesNotAnswerEndsTheTransfer)
{
    TUnansweredPort unanswered;
    TScriptedPeer peer;
    peer.Send(Greeting).ExpectLine("EPSV").Send("500 no\r\n");
    peer.ExpectLine("PASV").Send(TScriptedPeer::PassiveReply(unanswered.Port()));
    // PWD follows PASV directly: with no data connection the transfer's command is never sent.
    peer.ExpectLine("PWD").Send("257 \"/\"\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    ftp.PassiveConnectTimeout = 200;
    Connect(ftp, peer);
    TMemoryStream data;
    try {
        ftp.DownloadToStream("f", data);
        FAIL() << "no exception";
    } catch (const ENySocketError& error) {
        EXPECT_EQ(error.ErrorCode, 10060);
    }
    // Gets its own reply, since the failed transfer left none outstanding on the control
    // connection.
    EXPECT_EQ(ftp.QueryCurrentDir(), "/");
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(peer.Transcript(), "EPSV\r\nPASV\r\nPWD\r\n");
}

// PASV names IPv4 addresses only: over IPv6 a refused EPSV is the end of it.
TEST(FTPSession, RefusedEpsvOverIPv6SendsNoPasv)
{
    // 350 is no error code in itself, yet as an answer to EPSV it is a refusal like the 502.
    for (int code : { 502, 350 }) {
        TScriptedPeer peer(LoopbackIPv6);
        peer.Send(Greeting).ExpectLine("EPSV").Send(std::to_string(code) + " No.\r\n").ReadUntilClose();
        TNyFTP ftp(nullptr);
        // Set by hand, because Connect would use the peer's IPv4 address.
        ftp.Host = LoopbackIPv6;
        ftp.Port = peer.Port();
        ftp.Passive = true;
        peer.Start();
        ftp.OpenSession(false);
        TMemoryStream data;
        EXPECT_THROW(ftp.DownloadToStream("f", data), ENyProtocolReplyError);
        // The reply to EPSV is still the latest one, so nothing was asked after it.
        EXPECT_EQ(ftp.LastReplyCode(), code);
        ftp.CloseConnection();
        EXPECT_TRUE(peer.Finished()) << peer.Error();
        EXPECT_EQ(peer.Transcript(), "EPSV\r\n");
    }
}

// A refusal of both sends nothing more.
TEST(FTPSession, PassiveRefusedSendsNothingMore)
{
    // Script holds lines and replies in turn, separated by bars: a line, its reply, the next line,
    // its reply.
    const struct {
        std::string Script;
        std::string Transcript;
    } rows[] = {
        { "EPSV|502 not here|PASV|502 not here", "EPSV\r\nPASV\r\n" },
        { "EPSV|425 no ports left|PASV|425 no ports left", "EPSV\r\nPASV\r\n" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Script);
        TScriptedPeer peer;
        peer.Send(Greeting);
        std::string rest = row.Script;
        // Takes one pair off the front each round. In "EPSV|502 not here|PASV|502 not here" the
        // first bar is at 4 and the next at 17, which gives "EPSV" and "502 not here" and leaves
        // "PASV|502 not here". The last pair has no second bar: substr then cuts the huge length
        // down to the end of the text, and the rest becomes empty.
        while (!rest.empty()) {
            const size_t bar = rest.find('|');
            const size_t next = rest.find('|', bar + 1);
            peer.ExpectLine(rest.substr(0, bar)).Send(rest.substr(bar + 1, next - bar - 1) + "\r\n");
            rest = next == std::string::npos ? std::string() : rest.substr(next + 1);
        }
        peer.ReadUntilClose();
        TNyFTP ftp(nullptr);
        Connect(ftp, peer);
        TMemoryStream data;
        EXPECT_THROW(ftp.DownloadToStream("f", data), ENyProtocolReplyError);
        // After a failed transfer no data connection may be left behind, or the component would
        // still seem to have one.
        EXPECT_EQ(ftp.DataConnection(), nullptr);
        ftp.CloseConnection();
        EXPECT_TRUE(peer.Finished()) << peer.Error();
        EXPECT_EQ(peer.Transcript(), row.Transcript);
    }
}

TEST_P(ModeTest, DownloadListingAndFinalReplies)
{
    const bool passive = GetParam();
    TScriptedPeer peer;
    peer.Send(Greeting);
    // The length is given because the data holds a NUL, at which a plain literal would end.
    OpenData(peer, passive, "retr file.bin", 1).Send(std::string("da\0ta\r\n", 7)).Close().Use(0);
    peer.Send("226 Transfer complete.\r\n");
    OpenData(peer, passive, "list", 2).Send("a\r\nb\nc\rd\r\n\r\ne\r\n").Close().Use(0);
    peer.Send("226 Closing.\r\n");
    // The data ends without a line break and still has to count as a line. The three blanks in the
    // command are the one after nlst and the two the caller put in front of the pattern.
    OpenData(peer, passive, "nlst   *.txt", 3).Send("x.txt").Close().Use(0);
    peer.Send("250 ok\r\n");
    peer.ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer, passive);
    TMemoryStream data;
    ftp.DownloadToStream("file.bin", data);
    EXPECT_EQ(ReadAll(data), std::string("da\0ta\r\n", 7));
    EXPECT_EQ(ftp.DataConnection(), nullptr);
    // Filled beforehand to show that a listing replaces the old content of the vector.
    std::vector<std::string> lines { "old" };
    ftp.ListDirectory(lines, "", true);
    // Both LF and CR LF end a line, a lone CR stays in it, and unlike in a reply an empty line is
    // kept.
    EXPECT_EQ(lines, (std::vector<std::string> { "a", "b", "c\rd", "", "e" }));
    EXPECT_EQ(ftp.LastReplyCode(), 226);
    // Blanks in front of the argument are sent as they are, the one behind it is cut off.
    ftp.ListDirectory(lines, "  *.txt ", false);
    EXPECT_EQ(lines, (std::vector<std::string> { "x.txt" }));
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

TEST_P(ModeTest, UploadCommandsAndStreamPosition)
{
    const bool passive = GetParam();
    TScriptedPeer peer;
    peer.Send(Greeting);
    OpenData(peer, passive, "STOR up.txt", 1).ReadUntilClose().Use(0).Send("226 ok\r\n");
    OpenData(peer, passive, "APPE up.txt", 2).ReadUntilClose().Use(0).Send("226 ok\r\n");
    // Without a remote name the server is asked to choose one. The command keeps the blank after
    // STOU, and that the caller asked to append makes no difference.
    OpenData(peer, passive, "STOU ", 3).ReadUntilClose().Use(0).Send("250 ok\r\n");
    peer.ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer, passive);
    TMemoryStream source;
    source.Write("0123456789", 10);
    // Needed after Write, which leaves the position at the end. From 4 on the bytes are "456789".
    source.SetPosition(4);
    ftp.UploadFromStream(source, "up.txt", false);
    source.SetPosition(8);
    ftp.UploadFromStream(source, "up.txt", true);
    source.SetPosition(0);
    ftp.UploadFromStream(source, "", true);
    ftp.CloseConnection();
    // Passive sends from the stream's position, active from its start.
    EXPECT_EQ(peer.Received(), passive ? "456789" : "0123456789");
    // Each call of Received gives the next piece the peer has read, in the order of the uploads.
    // From position 8 two bytes are left, and active mode sends all ten again.
    EXPECT_EQ(peer.Received(), passive ? "89" : "0123456789");
    EXPECT_EQ(peer.Received(), "0123456789");
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

TEST_P(ModeTest, RefusedRetrieveLeavesControlUsable)
{
    const bool passive = GetParam();
    TScriptedPeer peer;
    peer.Send(Greeting);
    AnnounceData(peer, passive);
    peer.ExpectLine("retr missing").Send("550 No such file.\r\n");
    // In passive mode the client has connected before its command is refused. It has to close that
    // connection unused, and the script waits for this. In active mode the peer has not connected
    // yet, so there is nothing to close.
    if (passive)
        peer.Use(1).ReadUntilClose().Use(0);
    peer.ExpectLine("PWD").Send("257 \"/\"\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer, passive);
    TMemoryStream data;
    try {
        ftp.DownloadToStream("missing", data);
        FAIL() << "no exception";
    } catch (const ENyProtocolReplyError& error) {
        EXPECT_EQ(error.ReplyCode, 550);
    }
    EXPECT_EQ(ftp.DataConnection(), nullptr);
    // A refused command writes nothing to the caller's stream.
    EXPECT_EQ(data.Size(), 0);
    EXPECT_EQ(ftp.QueryCurrentDir(), "/");
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

TEST_P(ModeTest, AbortedTransferEndingIn451Raises)
{
    const bool passive = GetParam();
    TScriptedPeer peer;
    peer.Send(Greeting);
    OpenData(peer, passive, "retr f", 1).Send("partial").Use(0).ExpectLine("ABOR");
    // Two replies come after an abort: the 426 belongs to the transfer and the 451 to ABOR. Both
    // have to be read, and the last one decides about the outcome.
    peer.Send("426 Connection closed; transfer aborted.\r\n451 Local error.\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    ftp.OnWork = [&ftp](TComponent*, TWorkMode, int64_t count) {
        // Without the second condition a work event after the abort could send another ABOR, which
        // the script does not expect.
        if (count > 0 && ftp.DataConnection()->IsConnected())
            ftp.AbortTransfer();
    };
    Connect(ftp, peer, passive);
    TMemoryStream data;
    try {
        ftp.DownloadToStream("f", data);
        FAIL() << "no exception";
    } catch (const ENyProtocolReplyError& error) {
        EXPECT_EQ(error.ReplyCode, 451);
        EXPECT_STREQ(error.what(), "451 Local error.");
    }
    // What arrived before the abort stays in the stream, although the call raised.
    EXPECT_EQ(ReadAll(data), "partial");
    EXPECT_EQ(ftp.DataConnection(), nullptr);
    EXPECT_TRUE(ftp.IsConnected());
}

// The answer to ABOR after the 426: 226, or 225 from servers that count the
// transfer as ended by the 426.
class AbortAnswerTest : public ::testing::TestWithParam<std::tuple<bool, int>> { };

TEST_P(AbortAnswerTest, AbortFromAWorkEvent)
{
    const bool passive = std::get<0>(GetParam());
    const int answer = std::get<1>(GetParam());
    TScriptedPeer peer;
    peer.Send(Greeting);
    // The peer sends without end, so the download can finish only through the abort.
    OpenData(peer, passive, "retr big", 1).SendForever().Use(0);
    peer.ExpectLine("ABOR").Send("426 Transfer aborted.\r\n" + std::to_string(answer) + " ABOR answered.\r\n");
    peer.ReadUntilClose();
    TNyFTP ftp(nullptr);
    int aborts = 0;
    ftp.OnWork = [&](TComponent* sender, TWorkMode mode, int64_t count) {
        // Work events name the data connection as their sender and not the component itself.
        EXPECT_EQ(sender, ftp.DataConnection());
        EXPECT_EQ(mode, wkRead);
        // Counts each event that has data, but aborts on the first alone. As the count has to be 1
        // at the end, no more data was reported after the abort.
        if (count > 0 && aborts++ == 0)
            ftp.AbortTransfer();
    };
    Connect(ftp, peer, passive);
    TMemoryStream data;
    // Returns without an exception: an abort the caller asked for and the server confirmed is no
    // error.
    ftp.DownloadToStream("big", data);
    EXPECT_EQ(aborts, 1);
    EXPECT_GT(data.Size(), 0);
    EXPECT_EQ(ftp.LastReplyCode(), answer);
    EXPECT_EQ(ftp.DataConnection(), nullptr);
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

// Two modes times two answers make four tests.
INSTANTIATE_TEST_SUITE_P(Modes, AbortAnswerTest, ::testing::Combine(::testing::Bool(), ::testing::Values(226, 225)));

// A local stream that fails (a full device on the way in, a descriptor that
// cannot be read on the way out) ends the transfer with its own error, and
// the control connection stays in step for the next command.
TEST_P(ModeTest, LocalStreamFailuresReachTheCaller)
{
    const bool passive = GetParam();
    TScriptedPeer peer;
    peer.Send(Greeting);
    // Sent whole before the client fails and closes: a send cut by that close would end the script.
    OpenData(peer, passive, "retr f", 1).Send("payload").Close().Use(0).Send("226 ok\r\n");
    // The server ends this upload with 426, yet the caller has to see the read error of its own
    // stream. The reply is read all the same, and PWD finds nothing left over.
    OpenData(peer, passive, "STOR g", 2).ReadUntilClose().Use(0).Send("426 cut\r\n");
    peer.ExpectLine("PWD").Send("257 \"/\"\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer, passive);
    TFileStream full(::open("/dev/full", O_WRONLY), "/dev/full");
    EXPECT_THROW(ftp.DownloadToStream("f", full), EWriteError);
    TTempDir dir;
    // A directory can be opened for reading, but reading bytes from it fails.
    TFileStream unreadable(::open(dir.Path().c_str(), O_RDONLY), dir.Path().string());
    EXPECT_THROW(ftp.UploadFromStream(unreadable, "g", false), EReadError);
    EXPECT_EQ(ftp.QueryCurrentDir(), "/");
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

// Follows one download and one upload through the handlers set on the component, which are called
// for the data connection it creates.
TEST_P(ModeTest, WorkEventsReachTheComponentsHandlers)
{
    const bool passive = GetParam();
    TScriptedPeer peer;
    peer.Send(Greeting);
    OpenData(peer, passive, "retr f", 1).SendPattern(100000).Close().Use(0).Send("226 ok\r\n");
    OpenData(peer, passive, "STOR g", 2).ReadUntilClose().Use(0).Send("226 ok\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    std::vector<std::string> events;
    int64_t last = 0;
    ftp.DataReceiveBlockSize = 100000;
    ftp.DataSendBlockSize = 50000;
    ftp.OnWorkBegin = [&](TComponent* sender, TWorkMode mode, int64_t max) {
        EXPECT_EQ(sender, ftp.DataConnection());
        // Read inside the event because the data connection exists only during the transfer. Both
        // block sizes have to be on it before the first byte moves.
        EXPECT_EQ(ftp.DataConnection()->RecvBufferSize(), 100000);
        EXPECT_EQ(ftp.DataConnection()->SendBufferSize, 50000);
        events.push_back((mode == wkRead ? "begin read " : "begin write ") + std::to_string(max));
    };
    // Keeps the latest count, which the end event, having none of its own, then writes down.
    ftp.OnWork = [&](TComponent*, TWorkMode, int64_t count) { last = count; };
    ftp.OnWorkEnd = [&](TComponent*, TWorkMode mode) {
        events.push_back((mode == wkRead ? "end read " : "end write ") + std::to_string(last));
    };
    Connect(ftp, peer, passive);
    TMemoryStream data;
    ftp.DownloadToStream("f", data);
    TMemoryStream source;
    source.Write("12345", 5);
    source.SetPosition(0);
    ftp.UploadFromStream(source, "g", false);
    // A download begins with 0, as its size is not known, while an upload announces the 5 bytes of
    // its source. The end events carry the totals.
    EXPECT_EQ(events, (std::vector<std::string> { "begin read 0", "end read 100000", "begin write 5", "end write 5" }));
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

TEST_P(ModeTest, TransferTypeIsKeptWhileATransferRuns)
{
    const bool passive = GetParam();
    TScriptedPeer peer;
    peer.Send(Greeting);
    OpenData(peer, passive, "retr f", 1).Send("abc").Close().Use(0).Send("226 ok\r\n");
    peer.ExpectLine("type A").Send("200 ok\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    // Asks for ASCII in the middle of the transfer. The request is dropped without an exception
    // and without a line to the server, as the type still reads as binary afterwards.
    ftp.OnWorkBegin = [&ftp](TComponent*, TWorkMode, int64_t) { ftp.SetTransferType(ftASCII); };
    Connect(ftp, peer, passive);
    TMemoryStream data;
    ftp.DownloadToStream("f", data);
    EXPECT_EQ(ftp.TransferType(), ftBinary);
    // Removed so that the next call is the one that changes the type, outside of any transfer.
    ftp.OnWorkBegin = nullptr;
    ftp.SetTransferType(ftASCII);
    EXPECT_EQ(ftp.TransferType(), ftASCII);
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    // The first place with "type" has to be the last one with "type A", so the request during the
    // transfer sent no type line.
    EXPECT_EQ(peer.Transcript().find("type"), peer.Transcript().rfind("type A"));
}

// A handler nested in a transfer's waits (a second click in a window) gets
// every command refused: the running transfer keeps its data connection and
// replies, and ends whole; abort and close stay allowed.
TEST_P(ModeTest, CommandsWhileATransferRunsAreRefused)
{
    const bool passive = GetParam();
    TScriptedPeer peer;
    peer.Send(Greeting);
    OpenData(peer, passive, "retr f", 1).SendPattern(300000).Close().Use(0).Send("226 ok\r\n");
    peer.ExpectLine("CWD next").Send("250 ok\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    std::vector<std::string> refused;
    TNyTCPConnection* data = nullptr;
    // Runs inside the download, as a nested handler would. The commands are tried on the first
    // event alone, since from then on `refused` is not empty.
    ftp.OnWork = [&](TComponent*, TWorkMode, int64_t) {
        if (!refused.empty())
            return;
        EXPECT_TRUE(ftp.TransferRunning());
        data = ftp.DataConnection();
        TMemoryStream nested;
        std::vector<std::string> lines;
        // Eight operations of different kinds: transfers in both directions, a listing, plain
        // commands and a new session. The expected vector below has the same length, so an
        // operation added here needs a higher count there.
        const std::vector<std::function<void()>> commands { [&] { ftp.DownloadToStream("g", nested); },
            [&] { ftp.ListDirectory(lines, "", true); }, [&] { ftp.ChangeRemoteDir("x"); },
            [&] { ftp.QueryFileSize("g"); }, [&] { ftp.DeleteRemoteFile("g"); },
            [&] { ftp.UploadFromStream(nested, "g", false); }, [&] { ftp.OpenSession(true); },
            [&] { ftp.KeepSessionAlive(); } };
        for (const auto& command : commands) {
            try {
                command();
                // Noted instead of ignored, so that a command that goes through shows up in the
                // comparison. An exception of another type is not caught here.
                refused.push_back("not refused");
            } catch (const ENyFTPBusy& error) {
                refused.push_back(error.what());
            }
        }
        // The same object as before: no nested call has replaced or dropped the data connection of
        // the running transfer.
        EXPECT_EQ(ftp.DataConnection(), data);
    };
    Connect(ftp, peer, passive);
    TMemoryStream received;
    ftp.DownloadToStream("f", received);
    EXPECT_EQ(refused, std::vector<std::string>(8, "A transfer is already running."));
    // Every byte of the outer download arrived in spite of the refused calls.
    EXPECT_EQ(received.Size(), 300000);
    EXPECT_FALSE(ftp.TransferRunning());
    // Taken off before the session goes on; the CWD that follows shows that commands are allowed
    // again.
    ftp.OnWork = nullptr;
    ftp.ChangeRemoteDir("next");
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

// A source of unknown size (a pipe) is sent until its end, with no count at work-begin.
TEST_P(ModeTest, UploadFromAPipeSendsUntilItsEnd)
{
    const bool passive = GetParam();
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string content = "piped bytes of unknown length";
    // So few bytes fit into the pipe's buffer, so the write returns although nobody reads yet.
    // Closing the write end afterwards is what gives the upload an end of input; with it open the
    // read would wait for ever.
    ASSERT_EQ(::write(ends[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(ends[1]);
    TFileStream pipe(ends[0], "pipe");
    // A pipe has no size; -1 says so.
    EXPECT_EQ(pipe.Size(), -1);
    TScriptedPeer peer;
    peer.Send(Greeting);
    OpenData(peer, passive, "STOR p", 1).ReadUntilClose().Use(0).Send("226 ok\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    // Starts at -1 so that the 0 checked below can only come from the event.
    int64_t announced = -1;
    ftp.OnWorkBegin = [&](TComponent*, TWorkMode, int64_t max) { announced = max; };
    Connect(ftp, peer, passive);
    ftp.UploadFromStream(pipe, "p", false);
    ftp.CloseConnection();
    EXPECT_EQ(peer.Received(), content);
    EXPECT_EQ(announced, 0);
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

// FEAT once per session; MLSD when it lists MLST, LIST otherwise or when MLSD is refused.
TEST_P(ModeTest, EntriesComeFromMlsdWhereTheServerHasIt)
{
    const bool passive = GetParam();
    TScriptedPeer peer;
    // There was no login in this session, so FEAT is sent by the first listing that needs to know.
    peer.Send(Greeting).ExpectLine("FEAT").Send("211-Features:\r\n MLST type*;size*;modify*;\r\n SIZE\r\n211 End\r\n");
    OpenData(peer, passive, "MLSD", 1)
        .Send("type=cdir; .\r\ntype=file;size=5;modify=20261230100000; a  b\r\ntype=dir; pub\r\n")
        .Close()
        .Use(0)
        .Send("226 ok\r\n");
    AnnounceData(peer, passive);
    // The refusal comes for the command itself, after the data connection was announced. The
    // component then lists again with LIST, which needs an announcement of its own.
    peer.ExpectLine("MLSD sub").Send("500 Unknown command.\r\n");
    // The refused MLSD's passive data connection took number 2.
    const size_t next = passive ? 3 : 2;
    OpenData(peer, passive, "list sub", next)
        .Send("total 1\r\n-rw-r--r--    1 1000     1000            7 Dec 30 10:00  lead\r\n")
        .Close()
        .Use(0)
        .Send("226 ok\r\n");
    // The third listing goes straight to LIST. Its empty data has to give an empty result and no
    // error.
    OpenData(peer, passive, "list", next + 1).Close().Use(0).Send("226 ok\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer, passive);
    std::vector<TNyListingEntry> entries;
    ftp.ListEntries(entries, "");
    EXPECT_TRUE(ftp.LastListingWasMachine());
    // Three lines came but two entries: the line for the folder itself (cdir) is left out.
    ASSERT_EQ(entries.size(), 2u);
    // The name is all that follows the first blank after the facts, so its double blank survives.
    EXPECT_EQ(entries[0].Name, "a  b");
    EXPECT_EQ(entries[0].Size, 5);
    EXPECT_EQ(entries[1].Kind, TNyListingKind::Directory);
    ftp.ListEntries(entries, "sub");
    EXPECT_FALSE(ftp.LastListingWasMachine());
    ASSERT_EQ(entries.size(), 2u);
    // The "total" line is no file. It is still handed over with an empty name and its raw line, so
    // callers have to skip entries without a name.
    EXPECT_EQ(entries[0].Name, "");
    EXPECT_EQ(entries[0].RawLine, "total 1");
    // One blank separates the time from the name; the second one belongs to the name.
    EXPECT_EQ(entries[1].Name, " lead");
    EXPECT_EQ(entries[1].Size, 7);
    // Refused once, MLSD is not asked again; nor is FEAT.
    ftp.ListEntries(entries, "");
    // The two entries of the listing before are gone from the vector.
    EXPECT_TRUE(entries.empty());
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

// A refused passive command is no refusal of MLSD: it passes on, and MLSD stays in use.
// --- 421: the server ends the session -------------------------------------

struct TClosingCase {
    const char* Name;
    // The modes the row applies to.
    std::vector<bool> Modes;
    // The script up to the 421, after the greeting; the control connection current at its end.
    std::function<void(TScriptedPeer&, bool passive)> Script;
    std::function<void(TNyFTP&)> Call;
    // The last line the server may see.
    const char* LastLine;
};

// Each row puts the 421 at another point of a session, from a simple command to the end of a
// transfer.
class ClosingReplyTest : public ::testing::TestWithParam<TClosingCase> { };

// A 421 is the server closing the control connection: the component closes it
// at once, so that nothing more goes to a server that has gone.
TEST_P(ClosingReplyTest, EndsTheSessionAndNothingMoreIsSent)
{
    const TClosingCase& row = GetParam();
    // Each mode gets a fresh peer and a fresh component, since the 421 has used up the session.
    for (bool passive : row.Modes) {
        SCOPED_TRACE(passive ? "passive" : "active");
        TScriptedPeer peer;
        peer.Send(Greeting);
        row.Script(peer, passive);
        peer.ReadUntilClose();
        TNyFTP ftp(nullptr);
        Connect(ftp, peer, passive);
        try {
            row.Call(ftp);
            // Adds a failure without leaving the loop, so the other mode is still tested.
            ADD_FAILURE() << "no exception";
        } catch (const ENyProtocolReplyError& error) {
            EXPECT_EQ(error.ReplyCode, 421);
            EXPECT_STREQ(error.what(), "421 Timeout.");
        }
        EXPECT_FALSE(ftp.IsConnected());
        EXPECT_EQ(ftp.DataConnection(), nullptr);
        // A command after the 421 finds no connection and raises at once. The transcript check
        // below would show its line had it been sent.
        EXPECT_THROW(ftp.ChangeRemoteDir("next"), ENyConnClosedGracefully);
        // Ending a session that the server has ended must not raise.
        ftp.EndSession();
        EXPECT_TRUE(peer.Finished()) << peer.Error();
        // Only the end is compared, because the lines before it differ: EPSV in passive mode, PORT
        // with a changing port in active mode.
        EXPECT_TRUE(peer.Transcript().ends_with(std::string(row.LastLine) + "\r\n")) << peer.Transcript();
    }
}

// The call shared by the download rows; what arrives is thrown away.
void DownloadF(TNyFTP& ftp)
{
    TMemoryStream data;
    ftp.DownloadToStream("f", data);
}

// A 421 is treated alike wherever it comes. Even SIZE, which turns other refusals into -1, has to
// raise here, and for a reply of several lines the text of the exception is its last line.
INSTANTIATE_TEST_SUITE_P(Replies, ClosingReplyTest,
    ::testing::Values(TClosingCase { "ToACommand", { true },
                          [](TScriptedPeer& p, bool) { p.ExpectLine("CWD pub").Send("421 Timeout.\r\n"); },
                          [](TNyFTP& f) { f.ChangeRemoteDir("pub"); }, "CWD pub" },
        TClosingCase { "ToACommandThatTakesAnyCode", { true },
            [](TScriptedPeer& p, bool) { p.ExpectLine("SIZE f").Send("421-Idle too long.\r\n421 Timeout.\r\n"); },
            [](TNyFTP& f) { f.QueryFileSize("f"); }, "SIZE f" },
        TClosingCase { "ToTheKeepAlive", { true },
            [](TScriptedPeer& p, bool) { p.ExpectLine("NOOP").Send("421 Timeout.\r\n"); },
            [](TNyFTP& f) { f.KeepSessionAlive(); }, "NOOP" },
        TClosingCase { "ToEpsv", { true },
            [](TScriptedPeer& p, bool) { p.ExpectLine("EPSV").Send("421 Timeout.\r\n"); }, DownloadF, "EPSV" },
        TClosingCase { "ToTheTransferCommand", { true, false },
            [](TScriptedPeer& p, bool passive) {
                // The passive data connection is already open when the 421 comes, so the client
                // has to close that one too, and the script waits for it.
                AnnounceData(p, passive).ExpectLine("retr f").Send("421 Timeout.\r\n");
                if (passive)
                    p.Use(1).ReadUntilClose().Use(0);
            },
            DownloadF, "retr f" },
        TClosingCase { "WhileTheActiveDataConnectionIsAwaited", { false },
            [](TScriptedPeer& p, bool passive) {
                // The 421 follows the 150 while the client waits for a data connection that never
                // comes. The wait therefore has to watch the control connection as well. In
                // passive mode there is no such wait, which is why the row is for active mode
                // alone.
                AnnounceData(p, passive).ExpectLine("retr f").Send("150 Opening.\r\n421 Timeout.\r\n");
            },
            DownloadF, "retr f" },
        TClosingCase { "AsTheFinalReply", { true, false },
            [](TScriptedPeer& p, bool passive) {
                // All data has arrived and the data connection closed normally, but without a good
                // final reply the download does not count as done.
                OpenData(p, passive, "retr f", 1).Send("half").Close().Use(0).Send("421 Timeout.\r\n");
            },
            DownloadF, "retr f" },
        TClosingCase { "AsTheFinalReplyOfAnUpload", { true, false },
            [](TScriptedPeer& p, bool passive) {
                // The whole upload was taken, and the 421 in place of the final reply still makes
                // it fail.
                OpenData(p, passive, "STOR f", 1).ReadUntilClose().Use(0).Send("421 Timeout.\r\n");
            },
            [](TNyFTP& f) {
                TMemoryStream source;
                source.Write("0123", 4);
                source.SetPosition(0);
                f.UploadFromStream(source, "f", false);
            },
            "STOR f" },
        // Passive only: in active mode the reset could come before the accept.
        TClosingCase { "WhileACutDownloadUnwinds", { true },
            [](TScriptedPeer& p, bool passive) {
                // The reset breaks the download first. While that error passes on, the outstanding
                // reply is read, and the 421 found there is what the caller gets in its place.
                OpenData(p, passive, "retr f", 1).Send("half").Reset().Use(0).Send("421 Timeout.\r\n");
            },
            DownloadF, "retr f" },
        TClosingCase { "WhileACutUploadUnwinds", { true, false },
            [](TScriptedPeer& p, bool passive) {
                // The peer takes four bytes and then resets, so the client fails in the middle of
                // its send.
                OpenData(p, passive, "STOR f", 1).ReadBytes(4).Reset().Use(0).Send("421 Timeout.\r\n");
            },
            [](TNyFTP& f) {
                TMemoryStream source;
                // 64 MiB is far more than the socket buffers take, so the upload is still sending
                // when the reset comes. A small source could have been handed to the system whole
                // by then.
                const std::string block(64 * 1024 * 1024, 'x');
                source.Write(block.data(), static_cast<int64_t>(block.size()));
                source.SetPosition(0);
                f.UploadFromStream(source, "f", false);
            },
            "STOR f" }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FTPListing, RefusedPassiveBeforeMlsdPassesOn)
{
    TScriptedPeer peer;
    peer.Send(Greeting).ExpectLine("FEAT").Send("211-Features:\r\n MLST type*;\r\n211 End\r\n");
    // Both ways to open a data connection are refused before MLSD was ever sent. The listing
    // raises and does not turn to LIST, which would need a data connection as well.
    peer.ExpectLine("EPSV").Send("425 No ports left.\r\n").ExpectLine("PASV").Send("425 No ports left.\r\n");
    // The second listing starts with PASV, as EPSV was refused for the session, and still asks for
    // MLSD. The first attempt opened no data connection, so this one is number 1.
    peer.ExpectLine("PASV").Send(TScriptedPeer::PassiveReply(peer.Port())).Accept().Use(0);
    peer.ExpectLine("MLSD").Send("150 here\r\n").Use(1).Send("type=file; a\r\n").Close().Use(0);
    peer.Send("226 ok\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer);
    std::vector<TNyListingEntry> entries;
    EXPECT_THROW(ftp.ListEntries(entries, ""), ENyProtocolReplyError);
    ftp.ListEntries(entries, "");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, "a");
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

// Entries are handed over as their lines arrive, whatever the line breaks
// and however the bytes are cut; a line past the limit ends the listing.
TEST(FTPListing, EntriesArriveLineByLineFromAnyCut)
{
    // Mixes CR LF, LF alone, a lone CR, an empty line and a last line without an end. The empty
    // line gives no entry, and the lone CR joins "c" and "type=dir; d" into one name, so four
    // entries come out.
    const std::string listing = "type=file; a\r\ntype=file; b\ntype=file; c\rtype=dir; d\r\n\r\ntype=file; last";
    // A lone CR ends no line: it is a byte of the name.
    for (const size_t chunk : { size_t(1), size_t(3), listing.size() }) {
        SCOPED_TRACE(chunk);
        TScriptedPeer peer;
        peer.Send(Greeting).ExpectLine("FEAT").Send("211-Features:\r\n MLST\r\n211 End\r\n");
        OpenData(peer, true, "MLSD", 1).SendInChunks(listing, chunk, 0).Close().Use(0).Send("226 ok\r\n");
        // One line of 100 bytes, twice the limit of 50 set before the second listing. The peer
        // waits for the client to close and then answers 426, a reply that has to be read too.
        OpenData(peer, true, "MLSD", 2).Send(std::string(100, 'x') + "\r\n").ReadUntilClose().Use(0);
        peer.Send("426 cut\r\n").ReadUntilClose();
        TNyFTP ftp(nullptr);
        Connect(ftp, peer);
        std::vector<std::string> names;
        // This form hands each entry to a function and needs no vector.
        ftp.ListEntries([&names](const TNyListingEntry& entry) { names.push_back(entry.Name); }, "");
        EXPECT_EQ(names, (std::vector<std::string> { "a", "b", "c\rtype=dir; d", "last" }));
        ftp.MaxLineLength = 50;
        EXPECT_THROW(ftp.ListEntries([](const TNyListingEntry&) {}, ""), ENyLineTooLong);
        ftp.CloseConnection();
        EXPECT_TRUE(peer.Finished()) << peer.Error();
    }
}

// A name with a lone CR keeps it, in LIST and MLSD lines, however the lines
// arrive, so that the name is never asked for cut short.
TEST(FTPListing, LoneCarriageReturnStaysInTheName)
{
    // The size differs between the two entries, so that each result can be told from the other.
    const std::string name = "a\rb.txt";
    const struct {
        bool Machine;
        std::string Listing;
    } rows[] = {
        { false, "-rw-r--r-- 1 ftp ftp 5 Dec 30 10:00 " + name + "\r\n-rw-r--r-- 1 ftp ftp 6 Dec 30 10:00 c\r\n" },
        { false, "-rw-r--r-- 1 ftp ftp 5 Dec 30 10:00 " + name + "\n-rw-r--r-- 1 ftp ftp 6 Dec 30 10:00 c" },
        { true, "type=file;size=5; " + name + "\r\ntype=file;size=6; c\r\n" },
        { true, "type=file;size=5; " + name + "\ntype=file;size=6; c" },
    };
    for (const auto& row : rows) {
        // With chunks of one byte the CR and what follows it arrive in separate reads, so the
        // component cannot decide about a CR by looking at the received bytes alone.
        for (const size_t chunk : { size_t(1), size_t(2), row.Listing.size() }) {
            SCOPED_TRACE(std::to_string(row.Machine) + " " + std::to_string(chunk));
            TScriptedPeer peer;
            peer.Send(Greeting).ExpectLine("FEAT").Send(
                row.Machine ? "211-Features:\r\n MLST\r\n211 End\r\n" : NoFeatures);
            OpenData(peer, true, row.Machine ? "MLSD" : "list", 1).SendInChunks(row.Listing, chunk, 0).Close().Use(0);
            peer.Send("226 ok\r\n");
            // ListDirectory uses LIST even where the server has MLSD, so the second listing is
            // "list" in all rows. The peer sends the same bytes again, and the lines are handed
            // over unparsed.
            OpenData(peer, true, "list", 2).SendInChunks(row.Listing, chunk, 0).Close().Use(0);
            peer.Send("226 ok\r\n").ReadUntilClose();
            TNyFTP ftp(nullptr);
            Connect(ftp, peer);
            std::vector<TNyListingEntry> entries;
            ftp.ListEntries(entries, "");
            // A CR taken for a line end would give three entries here.
            ASSERT_EQ(entries.size(), 2u);
            EXPECT_EQ(entries[0].Name, name);
            EXPECT_EQ(entries[0].Size, 5);
            EXPECT_EQ(entries[1].Name, "c");
            std::vector<std::string> lines;
            ftp.ListDirectory(lines, "", true);
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_TRUE(lines[0].ends_with(name)) << lines[0];
            ftp.CloseConnection();
            EXPECT_TRUE(peer.Finished()) << peer.Error();
        }
    }
}

// A listing held in memory keeps to MaxListingSize, counted as it arrives.
TEST(FTPListing, ListingsInMemoryKeepToTheLimit)
{
    std::string listing;
    // Thirty lines of 43 or 44 bytes make 1310 bytes, well over the limit of 200 set below.
    for (int i = 0; i < 30; ++i)
        listing += "-rw-r--r-- 1 ftp ftp 5 Dec 30 10:00 name" + std::to_string(i) + "\r\n";
    TScriptedPeer peer;
    peer.Send(Greeting).ExpectLine("FEAT").Send("500 no\r\n");
    // The client closes the data connection as soon as the limit is passed, so the peer waits for
    // that close and then reports the cut transfer.
    OpenData(peer, true, "list", 1).Send(listing).ReadUntilClose().Use(0).Send("426 cut\r\n");
    OpenData(peer, true, "list", 2).Send(listing).ReadUntilClose().Use(0).Send("426 cut\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    ftp.MaxListingSize = 200;
    Connect(ftp, peer);
    std::vector<TNyListingEntry> entries;
    EXPECT_THROW(ftp.ListEntries(entries, ""), ENyFTPListingTooLong);
    std::vector<std::string> lines { "kept" };
    EXPECT_THROW(ftp.ListDirectory(lines, "", true), ENyFTPListingTooLong);
    // A listing that fails leaves the caller's lines as they were: they are replaced only once the
    // whole listing has come.
    EXPECT_EQ(lines, std::vector<std::string> { "kept" });
    // The entries that came before the limit are not handed over either.
    EXPECT_TRUE(entries.empty());
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

// The limit is the most a listing may have: one of exactly that size is taken whole, however its
// bytes are cut; one byte more is refused.
TEST(FTPListing, AListingOfExactlyTheLimitIsTaken)
{
    std::string listing;
    // Four lines of 43 bytes each make a listing of 172 bytes.
    for (int i = 0; i < 4; ++i)
        listing += "-rw-r--r-- 1 ftp ftp 5 Dec 30 10:00 name" + std::to_string(i) + "\r\n";
    const int64_t size = static_cast<int64_t>(listing.size());
    // A limit, the size of the pieces the listing is sent in, and whether it has to be taken.
    struct TLimitCase {
        int64_t Limit;
        size_t Chunk;
        bool Taken;
    };
    // The limits around the size are 173, 172 and 171. Pieces of 7 do not divide 172 evenly, so
    // the last one is shorter; with pieces of 1 the limit is reached by a single byte.
    const TLimitCase cases[] = {
        { size + 1, listing.size(), true },
        { size, listing.size(), true },
        { size, 1, true },
        { size, 7, true },
        { size - 1, listing.size(), false },
        { size - 1, 1, false },
    };
    for (const TLimitCase& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.Limit) + ", chunks of " + std::to_string(c.Chunk));
        TScriptedPeer peer;
        peer.Send(Greeting).ExpectLine("FEAT").Send("500 no\r\n");
        // Two listings in each session: first as entries, then as lines, with the same limit for
        // both.
        for (size_t data : { 1, 2 }) {
            OpenData(peer, true, "list", data).SendInChunks(listing, c.Chunk, 0);
            // Decides who closes the data connection: the peer after a listing that is taken, the
            // client when it gives up.
            if (c.Taken)
                peer.Close().Use(0).Send("226 ok\r\n");
            else
                peer.ReadUntilClose().Use(0).Send("426 cut\r\n");
        }
        peer.ReadUntilClose();
        TNyFTP ftp(nullptr);
        ftp.MaxListingSize = c.Limit;
        Connect(ftp, peer);
        std::vector<TNyListingEntry> entries;
        std::vector<std::string> lines;
        if (c.Taken) {
            EXPECT_NO_THROW(ftp.ListEntries(entries, ""));
            EXPECT_NO_THROW(ftp.ListDirectory(lines, "", true));
        } else {
            EXPECT_THROW(ftp.ListEntries(entries, ""), ENyFTPListingTooLong);
            EXPECT_THROW(ftp.ListDirectory(lines, "", true), ENyFTPListingTooLong);
        }
        // All four or none: a refused listing gives no part of itself.
        const size_t listed = c.Taken ? 4 : 0;
        EXPECT_EQ(entries.size(), listed);
        EXPECT_EQ(lines.size(), listed);
        ftp.CloseConnection();
        EXPECT_TRUE(peer.Finished()) << peer.Error();
    }
}

TEST(FTPListing, WithoutFeatTheListingIsList)
{
    TScriptedPeer peer;
    peer.Send(Greeting).ExpectLine("FEAT").Send("500 FEAT not understood.\r\n");
    OpenData(peer, true, "list", 1).Send("drwxr-xr-x 2 ftp ftp 4096 Jan 01 12:00 pub\r\n").Close().Use(0);
    peer.Send("226 ok\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer);
    // Asks the server with FEAT and keeps the answer. The listing below does not ask again, as the
    // script has a single FEAT.
    EXPECT_FALSE(ftp.SupportsMachineListing());
    std::vector<TNyListingEntry> entries;
    ftp.ListEntries(entries, "");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, "pub");
    EXPECT_EQ(entries[0].Kind, TNyListingKind::Directory);
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

// ASCII type converts line ends on the way: LF goes out as CR LF (one that
// has its CR already stays), CR LF comes in as LF however the bytes are cut.
TEST_P(ModeTest, AsciiTypeConvertsLineEnds)
{
    const bool passive = GetParam();
    TScriptedPeer peer;
    peer.Send(Greeting).ExpectLine("type A").Send("200 ok\r\n");
    OpenData(peer, passive, "STOR t", 1).ReadUntilClose().Use(0).Send("226 ok\r\n");
    // Single bytes put the CR and its LF into different reads. A CR therefore has to be held back
    // until the next byte shows whether it belongs to a line end, and one at the very end of the
    // data still has to be written.
    OpenData(peer, passive, "retr t", 2).SendInChunks("a\r\nb\rc\r\n\r\nd\r", 1, 0).Close().Use(0);
    peer.Send("226 ok\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer, passive);
    // On an open connection the type is sent at once, before the first transfer.
    ftp.SetTransferType(ftASCII);
    TMemoryStream source;
    // Has an LF without a CR, a full CR LF and an LF of its own after that. The first and the last
    // gain a CR and the middle one stays, which gives "x\r\ny\r\n\r\nz".
    const std::string text = "x\ny\r\n\nz";
    source.Write(text.data(), static_cast<int64_t>(text.size()));
    source.SetPosition(0);
    ftp.UploadFromStream(source, "t", false);
    TMemoryStream received;
    ftp.DownloadToStream("t", received);
    ftp.CloseConnection();
    EXPECT_EQ(peer.Received(), "x\r\ny\r\n\r\nz");
    // The two CRs that no LF follows, after "b" and after "d", come through unchanged.
    EXPECT_EQ(ReadAll(received), "a\nb\rc\n\nd\r");
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

// A resumed download: REST right before RETR, the rest written from the
// stream's position; a refused REST ends it with nothing written.
TEST_P(ModeTest, ResumedDownloadSendsRestAndAppends)
{
    const bool passive = GetParam();
    TScriptedPeer peer;
    peer.Send(Greeting);
    AnnounceData(peer, passive);
    // REST stands between the announcement and the transfer's command, where OpenData has no place
    // for it, so the steps are scripted one by one.
    peer.ExpectLine("REST 5").Send("350 Restarting at 5.\r\n").ExpectLine("retr f").Send("150 ok\r\n");
    if (passive)
        peer.Use(1);
    else
        peer.ConnectToAnnounced();
    peer.Send("fghij").Close().Use(0).Send("226 ok\r\n");
    AnnounceData(peer, passive);
    peer.ExpectLine("REST 10").Send("502 REST not implemented.\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer, passive);
    TMemoryStream data;
    // Leaves the position at 5, the same as the offset passed next, so the new bytes follow the
    // old ones without a gap.
    data.Write("abcde", 5);
    ftp.DownloadToStream("f", data, 5);
    EXPECT_EQ(ReadAll(data), "abcdefghij");
    // The server does not know REST. Without it retr would send the file from its start, so the
    // download ends before that command, and the stream keeps its ten bytes.
    EXPECT_THROW(ftp.DownloadToStream("f", data, 10), ENyProtocolReplyError);
    EXPECT_EQ(ReadAll(data), "abcdefghij");
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTest, ::testing::Bool(), ModeName);

// --- The safe forms ---------------------------------------------------------

// True when `text` holds `line` as a whole line (ended by LF or CR LF).
bool HasWholeLine(const std::string& text, const std::string& line)
{
    // Looks at each place where the line occurs, as an earlier one may be only a part of a longer
    // line. A match has to start the text or follow an LF, and a line end has to come after it; at
    // the very end of the text without one it does not count.
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        const size_t end = at + line.size();
        if ((at == 0 || text[at - 1] == '\n') && end < text.size()
            && (text[end] == '\n' || text.compare(end, 2, "\r\n") == 0))
            return true;
    }
    return false;
}

TEST(FTPSafety, PasswordIsMaskedInEveryLogTarget)
{
    TTempDir dir;
    // Each target gets its own session and log. The items passed to OnLogItem are checked for all
    // three, the standard error output and the file in addition where they are the target.
    for (TNyLogDebugTarget target : { ltFile, ltDebugOutput, ltEvent }) {
        SCOPED_TRACE(static_cast<int>(target));
        TScriptedPeer peer;
        peer.Send(Greeting).ExpectLine("user u").Send("331 pass\r\n").ExpectLine("pass Very-Secret");
        peer.Send("230 ok\r\n")
            .ExpectLine("type I")
            .Send("200 ok\r\n")
            .ExpectLine("syst")
            .Send("215 UNIX\r\n")
            .ExpectLine("FEAT")
            .Send(NoFeatures);
        peer.ReadUntilClose();
        TNyLogDebug log(nullptr);
        log.LogTime = false;
        // The target's number in the name keeps the files of the rounds apart.
        log.Filename = dir / ("trace" + std::to_string(target) + ".log");
        log.SetTarget(target);
        std::string items;
        log.OnLogItem = [&items](TComponent*, std::string& text) { items += text + "\n"; };
        log.SetActive(true);
        TNyFTP ftp(nullptr);
        // Put in place before the session opens, so that the login itself is traced.
        ftp.SetIntercept(&log);
        ftp.SetInterceptEnabled(true);
        ftp.User = "u";
        ftp.Password = "Very-Secret";
        ftp.Host = TScriptedPeer::Address();
        ftp.Port = peer.Port();
        peer.Start();
        ::testing::internal::CaptureStderr();
        // Standard error is captured around the whole session, closing included.
        ftp.OpenSession(true);
        ftp.CloseConnection();
        const std::string debugOutput = ::testing::internal::GetCapturedStderr();
        // Logging is switched off before the file is read below.
        log.SetActive(false);
        ASSERT_TRUE(peer.Finished()) << peer.Error();
        // The server gets the password; no trace shows it.
        EXPECT_NE(peer.Transcript().find("pass Very-Secret\r\n"), std::string::npos);
        // The whole line is the mask: one that began a byte late would leave a byte of the password.
        EXPECT_TRUE(HasWholeLine(items, "Sent: pass ***<EOL>")) << items;
        // Other lines are logged in full: only the argument of "pass" is replaced.
        EXPECT_NE(items.find("Sent: user u<EOL>"), std::string::npos) << items;
        EXPECT_EQ(items.find("Very-Secret"), std::string::npos) << items;
        EXPECT_EQ(debugOutput.find("Very-Secret"), std::string::npos);
        if (target == ltDebugOutput) {
            EXPECT_TRUE(HasWholeLine(debugOutput, "Sent: pass ***<EOL>")) << debugOutput;
        }
        if (target == ltFile) {
            const std::string file = ReadWholeFile(log.Filename);
            EXPECT_TRUE(HasWholeLine(file, "Sent: pass ***<EOL>")) << file;
            EXPECT_EQ(file.find("Very-Secret"), std::string::npos) << file;
        }
    }
}

// Calls an operation of the component with an argument.
using TArgumentCall = std::function<void(TNyFTP&, const std::string&, const std::filesystem::path&)>;

// An operation and how to call it with a given argument. The folder is there for operations that
// write a local file.
struct TInjectionCase {
    const char* Name;
    TArgumentCall Call;
};

class InjectionTest : public ::testing::TestWithParam<TInjectionCase> { };

// Each operation is tried with four arguments in both modes. A refusal has to come before anything
// is sent, so the PWD afterwards has to be the first line the server sees.
TEST_P(InjectionTest, LineBreakOrNulInArgumentIsRefused)
{
    TTempDir dir;
    // A full CR LF with a second command behind it, LF alone, CR alone, and a NUL, for which the
    // length has to be given. One such byte is enough for a refusal.
    for (const std::string& bad :
        { std::string("a\r\nDELE x"), std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3) }) {
        for (bool passive : { true, false }) {
            TScriptedPeer peer;
            peer.Send(Greeting).ExpectLine("PWD").Send("257 \"/\"\r\n").ReadUntilClose();
            TNyFTP ftp(nullptr);
            Connect(ftp, peer, passive);
            try {
                GetParam().Call(ftp, bad, dir.Path());
                ADD_FAILURE() << "no exception";
            } catch (const ENyFTPInvalidArgument& error) {
                EXPECT_STREQ(error.what(), NyMessages::InvalidCommandArgument);
            }
            // The refused call leaves the session open and in step.
            EXPECT_EQ(ftp.QueryCurrentDir(), "/");
            ftp.CloseConnection();
            EXPECT_TRUE(peer.Finished()) << peer.Error();
            // No EPSV, PORT or FEAT either: the argument is checked before the steps that prepare
            // a transfer or a listing.
            EXPECT_EQ(peer.Transcript(), "PWD\r\n");
            // The download to a file may not create its target or a temporary file before it has
            // checked the remote name.
            EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
        }
    }
}

// An operation that takes a remote name belongs in this list. RenameTo passes the bad text as the
// new name, and since no RNFR may be sent in that case, both names have to be checked before the
// first line goes out.
INSTANTIATE_TEST_SUITE_P(Operations, InjectionTest,
    ::testing::Values(
        TInjectionCase { "ChangeRemoteDir", [](TNyFTP& f, const std::string& a, auto&) { f.ChangeRemoteDir(a); } },
        TInjectionCase { "RemoveRemoteDir", [](TNyFTP& f, const std::string& a, auto&) { f.RemoveRemoteDir(a); } },
        TInjectionCase { "DeleteRemoteFile", [](TNyFTP& f, const std::string& a, auto&) { f.DeleteRemoteFile(a); } },
        TInjectionCase { "QueryFileSize", [](TNyFTP& f, const std::string& a, auto&) { f.QueryFileSize(a); } },
        TInjectionCase { "DownloadToStream",
            [](TNyFTP& f, const std::string& a, auto&) {
                TMemoryStream s;
                f.DownloadToStream(a, s);
            } },
        TInjectionCase { "DownloadToFile",
            [](TNyFTP& f, const std::string& a, const std::filesystem::path& d) {
                f.DownloadToFile(a, d / "local", true);
            } },
        TInjectionCase { "ListDirectory",
            [](TNyFTP& f, const std::string& a, auto&) {
                std::vector<std::string> lines;
                f.ListDirectory(lines, a, true);
            } },
        TInjectionCase { "UploadFromStream",
            [](TNyFTP& f, const std::string& a, auto&) {
                TMemoryStream s;
                s.Write("x", 1);
                f.UploadFromStream(s, a, false);
            } },
        TInjectionCase {
            "UploadFromFile", [](TNyFTP& f, const std::string& a, auto&) { f.UploadFromFile("/dev/null", a, true); } },
        TInjectionCase { "ResumeUpload",
            [](TNyFTP& f, const std::string& a, auto&) {
                TMemoryStream s;
                // Two bytes with a resume at 1 leave one byte to send, so the call is not without
                // work.
                s.Write("xy", 2);
                f.ResumeUpload(s, a, 1);
            } },
        TInjectionCase { "ListDirectoryToStream",
            [](TNyFTP& f, const std::string& a, auto&) {
                TMemoryStream s;
                f.ListDirectoryToStream(s, a, false);
            } },
        TInjectionCase { "ListEntries",
            [](TNyFTP& f, const std::string& a, auto&) {
                std::vector<TNyListingEntry> entries;
                f.ListEntries(entries, a);
            } },
        TInjectionCase { "MakeRemoteDir", [](TNyFTP& f, const std::string& a, auto&) { f.MakeRemoteDir(a); } },
        TInjectionCase { "RenameFrom", [](TNyFTP& f, const std::string& a, auto&) { f.RenameRemote(a, "b"); } },
        TInjectionCase { "RenameTo", [](TNyFTP& f, const std::string& a, auto&) { f.RenameRemote("b", a); } },
        TInjectionCase { "QueryModifiedTime", [](TNyFTP& f, const std::string& a, auto&) { f.QueryModifiedTime(a); } },
        TInjectionCase { "SetModifiedTime",
            [](TNyFTP& f, const std::string& a,
                auto&) { f.SetModifiedTime(a, std::chrono::sys_seconds(std::chrono::seconds(86400))); } }),
    [](const auto& info) { return std::string(info.param.Name); });

// User and password are checked before the connection is made, earlier than the arguments of other
// commands.
TEST(FTPSafety, LineBreakInUserOrPasswordSendsNothing)
{
    struct TRow {
        std::string User;
        std::string Password;
    };
    for (const TRow& row :
        { TRow { "bob\r\nDELE x", "pw" }, TRow { "bob", "pw\nQUIT" }, TRow { "bob", std::string("p\0w", 3) } }) {
        // Nothing listens there: a connect would raise a socket error instead.
        const TRefusedPort refused;
        TNyFTP ftp(nullptr);
        ftp.Host = "127.0.0.1";
        ftp.Port = refused.Port();
        ftp.User = row.User;
        ftp.Password = row.Password;
        // The type of the exception is the proof: an attempt to connect would have failed with
        // another one.
        EXPECT_THROW(ftp.OpenSession(true), ENyFTPInvalidArgument);
        EXPECT_FALSE(ftp.IsConnected());
    }
}

TEST(FTPSafety, PassiveDataGoesToTheControlConnectionsServer)
{
    // The reply names a broadcast address, which a connect would refuse at once.
    TScriptedPeer peer;
    // EPSV is refused first because its reply names no address; only a PASV reply can point to
    // another host.
    peer.Send(Greeting)
        .ExpectLine("EPSV")
        .Send("502 Not implemented.\r\n")
        .ExpectLine("PASV")
        .Send(TScriptedPeer::PassiveReply(peer.Port(), "255,255,255,255"))
        .Accept()
        .Use(0);
    peer.ExpectLine("retr f").Send("150 ok\r\n").Use(1).Send("payload").Close().Use(0).Send("226 ok\r\n");
    peer.ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer);
    TMemoryStream data;
    ftp.DownloadToStream("f", data);
    EXPECT_EQ(ReadAll(data), "payload");
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    // Asserted before the index below. Connection 0 is the control connection and 1 the data
    // connection.
    ASSERT_EQ(peer.ConnectionCount(), 2u);
    EXPECT_EQ(peer.PeerEndpoints()[1].IP, "127.0.0.1");
}

// Through a proxy the data connection goes through it as well, asking for the
// server's name and the announced port: nothing connects to the server or the
// proxy's own address directly.
TEST(FTPSafety, PassiveDataGoesThroughTheProxyToTheServer)
{
    // Names under .invalid never resolve, so the session can open only if the name is left to the
    // proxy.
    const std::string host = "server.invalid";
    // Builds a string from numbers. A literal would not do, since these messages contain zero
    // bytes.
    const auto bytes = [](std::initializer_list<int> values) {
        std::string text;
        for (int value : values)
            text.push_back(static_cast<char>(value));
        return text;
    };
    // The SOCKS5 opening: version 5, one method offered, and that is 0, no authentication.
    const std::string method = bytes({ 5, 1, 0 });
    // The proxy's consent: version 5, 0 for success, a reserved 0, then 1 for an IPv4 address, its
    // four bytes and two for the port.
    const std::string granted = bytes({ 5, 0, 0, 1, 127, 0, 0, 1, 0, 21 });
    // The request to connect: version 5, command 1, a reserved 0, then 3 for a host name, its
    // length and the name, and the port with its high byte first. For "server.invalid" and port
    // 4567 that is the length 14 and the port bytes 17 and 215, 21 bytes in all.
    const auto connectRequest = [&](int port) {
        return bytes({ 5, 1, 0, 3, static_cast<int>(host.size()) }) + host + bytes({ port / 256, port % 256 });
    };
    TScriptedPeer peer;
    // The peer plays the proxy first and, once it has granted the request, the FTP server on the
    // same connection.
    peer.ReadBytes(method.size()).Send(bytes({ 5, 0 })).ReadBytes(connectRequest(21).size()).Send(granted);
    // Nothing has to listen on port 4567: the client is to ask the proxy for it and not connect to
    // it.
    peer.Send(Greeting).ExpectLine("EPSV").Send(TScriptedPeer::ExtendedPassiveReply(4567));
    peer.Accept().ReadBytes(method.size()).Send(bytes({ 5, 0 })).ReadBytes(connectRequest(4567).size()).Send(granted);
    peer.Use(0).ExpectLine("retr f").Send("150 ok\r\n").Use(1).Send("payload").Close().Use(0).Send("226 ok\r\n");
    peer.ReadUntilClose();
    TNyFTP ftp(nullptr);
    ftp.Host = host;
    ftp.Port = 21;
    ftp.Passive = true;
    ftp.SocksInfo().Version = svSocks5;
    ftp.SocksInfo().Host = TScriptedPeer::Address();
    ftp.SocksInfo().Port = peer.Port();
    peer.Start();
    ftp.OpenSession(false);
    TMemoryStream data;
    ftp.DownloadToStream("f", data);
    EXPECT_EQ(ReadAll(data), "payload");
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    // The pieces come in the order they were read: opening and request of the control connection,
    // then both again for the data connection, which differs only in the port.
    EXPECT_EQ(peer.Received(), method);
    EXPECT_EQ(peer.Received(), connectRequest(21));
    EXPECT_EQ(peer.Received(), method);
    EXPECT_EQ(peer.Received(), connectRequest(4567));
    EXPECT_EQ(peer.ConnectionCount(), 2u);
}

TEST(FTPSafety, PassiveDataConnectionThatFailsLeavesNoReplyBehind)
{
    const TRefusedPort refused;
    TScriptedPeer peer;
    peer.Send(Greeting).ExpectLine("EPSV").Send(TScriptedPeer::ExtendedPassiveReply(refused.Port()));
    peer.ExpectLine("PWD").Send("257 \"/after\"\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer);
    TMemoryStream data;
    // A refused connect raises at once. It is not followed by a PASV, as the transcript shows,
    // unlike a connect that runs into its time limit.
    EXPECT_THROW(ftp.DownloadToStream("f", data), ENySocketError);
    EXPECT_EQ(ftp.DataConnection(), nullptr);
    // The transfer's command was never sent, so no reply to it can get in the way of this one.
    EXPECT_EQ(ftp.QueryCurrentDir(), "/after");
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(peer.Transcript(), "EPSV\r\nPWD\r\n");
}

TEST(FTPSafety, ActiveDataIsAcceptedOnlyFromTheControlPeer)
{
    TScriptedPeer peer;
    peer.Send(Greeting).ExpectLinePrefix("PORT 127,0,0,1,").Send("200 ok\r\n");
    peer.ExpectLine("retr f").Send("150 ok\r\n");
    // A stranger comes first: it is closed without a byte, and the wait goes on.
    peer.ConnectToAnnounced("127.0.0.2").ReadUntilClose();
    // The real data connection comes second and has to be served by the same wait.
    peer.ConnectToAnnounced().Send("from the server").Close().Use(0).Send("226 ok\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer, false);
    TMemoryStream data;
    EXPECT_NO_THROW(ftp.DownloadToStream("f", data)) << peer.Error();
    EXPECT_EQ(ReadAll(data), "from the server");
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    // The peer read nothing from the first connection before the client closed it.
    EXPECT_EQ(peer.Received(), "");
}

// An anti-freeze without an application to serve: only its slice matters here.
class TIdleAntiFreeze : public TNyAntiFreezeBase {
public:
    TIdleAntiFreeze()
        : TNyAntiFreezeBase(nullptr)
    {
    }
    // Called by the component's waits between two slices. The count goes up before the hook runs,
    // so the hook sees 1 on the first call.
    void ProcessMessagesNow() override
    {
        ++Calls;
        if (OnProcess)
            OnProcess(Calls);
    }
    int Calls = 0;
    // Set by a test to act in the middle of a wait, and set back to nullptr before calls that it
    // should not disturb.
    std::function<void(int call)> OnProcess;
};

// A data port that never answers: the passive connect waits in slices, and a
// handler that drops the data connection meanwhile ends it with nothing sent.
TEST(FTPSafety, PassiveDataConnectThatGetsNoAnswerEndsWhenDropped)
{
    TUnansweredPort unanswered;
    TScriptedPeer peer;
    peer.Send(Greeting).ExpectLine("EPSV").Send(TScriptedPeer::ExtendedPassiveReply(unanswered.Port()));
    peer.ExpectLine("PWD").Send("257 \"/after\"\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    // It is not handed to the component: while it lives, the waits use it and take its IdleTimeOut
    // as the length of a slice.
    TIdleAntiFreeze antiFreeze;
    antiFreeze.IdleTimeOut = 20;
    antiFreeze.OnProcess = [&](int call) {
        // Waits for the fifth call, so that the connect has gone through several slices before the
        // data connection is dropped.
        if (call == 5)
            ftp.DropDataConnection();
    };
    Connect(ftp, peer);
    TMemoryStream data;
    EXPECT_THROW(ftp.DownloadToStream("f", data), ENyConnClosedGracefully);
    EXPECT_GE(antiFreeze.Calls, 5);
    // Later waits call the object too, so the hook is taken off before the next command.
    antiFreeze.OnProcess = nullptr;
    EXPECT_EQ(ftp.QueryCurrentDir(), "/after");
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

// A server that stops reading during an upload: the send waits in slices, so
// an abort from a handler ends the upload and the control connection stays in step.
TEST(FTPSafety, UploadToAServerThatStopsReadingCanBeAborted)
{
    TScriptedPeer peer;
    peer.Send(Greeting);
    // The peer accepts the data connection and sends 150, but never reads from it, so the client's
    // send gets stuck once the buffers are full.
    OpenData(peer, true, "STOR big", 1).Use(0).ExpectLine("ABOR");
    peer.Send("426 Transfer aborted.\r\n226 ABOR command successful.\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    TIdleAntiFreeze antiFreeze;
    antiFreeze.IdleTimeOut = 20;
    int64_t sent = 0;
    ftp.OnWork = [&](TComponent*, TWorkMode, int64_t count) { sent = count; };
    antiFreeze.OnProcess = [&](int) {
        // Aborts only after some data has gone out and while the data connection still has its
        // socket. The abort closes that socket, so later calls find the condition false and ABOR
        // is sent once.
        if (sent > 0 && ftp.DataConnection() && ftp.DataConnection()->Binding().HandleAllocated())
            ftp.AbortTransfer();
    };
    Connect(ftp, peer);
    TMemoryStream source;
    // Much more than the buffers on both sides can hold, so the send has to wait for room.
    source.SetSize(64 * 1024 * 1024);
    // The abort closed the data connection while the send waited for room;
    // the replies to the transfer and to ABOR are read before that passes on.
    EXPECT_THROW(ftp.UploadFromStream(source, "big", false), ENyConnClosedGracefully);
    EXPECT_GT(sent, 0);
    // The upload really ended early: a part was sent, but not all.
    EXPECT_LT(sent, source.Size());
    EXPECT_EQ(ftp.LastReplyCode(), 226);
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

// An upload whose data connection the abort closed: a server that took the close as the
// upload's end answers 226 and then the ABOR on its own (225), at once or only later, or answers
// 226 alone; either way the next command reads its own reply.
TEST(FTPSafety, AbortedUploadAnsweredWith226StaysInStep)
{
    // What the server sends after ABOR, and what it sends once it has read the next command.
    struct TAnswerCase {
        const char* Name;
        const char* BeforePwd;
        const char* AfterPwd;
    };
    // In the late case the 225 arrives in front of the answer to PWD. It has to be passed over as
    // the outstanding answer to ABOR, and the 257 taken. With no answer to ABOR at all the first
    // reply is already the right one, so the component cannot simply skip a reply.
    const TAnswerCase cases[] = {
        { "AbortAnsweredAtOnce", "226 Transfer complete.\r\n225 No transfer to ABOR.\r\n", "257 \"/after\"\r\n" },
        { "AbortAnsweredLate", "226 Transfer complete.\r\n", "225 No transfer to ABOR.\r\n257 \"/after\"\r\n" },
        { "AbortNotAnswered", "226 Transfer complete.\r\n", "257 \"/after\"\r\n" },
    };
    for (const TAnswerCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TScriptedPeer peer;
        peer.Send(Greeting);
        OpenData(peer, true, "STOR big", 1).Use(0).ExpectLine("ABOR");
        peer.Send(row.BeforePwd).ExpectLine("PWD").Send(row.AfterPwd).ReadUntilClose();
        TNyFTP ftp(nullptr);
        TIdleAntiFreeze antiFreeze;
        antiFreeze.IdleTimeOut = 20;
        int64_t sent = 0;
        ftp.OnWork = [&](TComponent*, TWorkMode, int64_t count) { sent = count; };
        antiFreeze.OnProcess = [&](int) {
            if (sent > 0 && ftp.DataConnection() && ftp.DataConnection()->Binding().HandleAllocated())
                ftp.AbortTransfer();
        };
        Connect(ftp, peer);
        TMemoryStream source;
        source.SetSize(64 * 1024 * 1024);
        EXPECT_THROW(ftp.UploadFromStream(source, "big", false), ENyConnClosedGracefully);
        // The next command waits as well, and the hook has nothing to do there.
        antiFreeze.OnProcess = nullptr;
        EXPECT_EQ(ftp.QueryCurrentDir(), "/after");
        ftp.CloseConnection();
        EXPECT_TRUE(peer.Finished()) << peer.Error();
    }
}

TEST(FTPSafety, ActiveWaitBlocksOneSliceAtATime)
{
    for (bool withAntiFreeze : { false, true }) {
        SCOPED_TRACE(withAntiFreeze);
        // Created only in the second round, so that in the first one the component finds no
        // anti-freeze at all.
        std::unique_ptr<TIdleAntiFreeze> antiFreeze;
        if (withAntiFreeze) {
            antiFreeze = std::make_unique<TIdleAntiFreeze>();
            antiFreeze->IdleTimeOut = 120;
        }
        TScriptedPeer peer;
        peer.Send(Greeting).ExpectLinePrefix("PORT ").Send("200 ok\r\n").ExpectLine("retr f").Send("150 ok\r\n");
        peer.ConnectToAnnounced().Send("x").Close().Use(0).Send("226 ok\r\n").ReadUntilClose();
        TNyFTP ftp(nullptr);
        int32_t acceptWait = -1;
        std::string allowedPeer;
        ftp.OnWorkBegin = [&](TComponent*, TWorkMode, int64_t) {
            // In active mode the data connection is a listening server; the cast gives access to
            // its settings. A failed ASSERT in here leaves the handler and not the test.
            auto* listener = dynamic_cast<TNySimpleServer*>(ftp.DataConnection());
            ASSERT_NE(listener, nullptr);
            acceptWait = listener->AcceptWait;
            allowedPeer = listener->AllowedPeerIP;
        };
        Connect(ftp, peer, false);
        TMemoryStream data;
        ftp.DownloadToStream("f", data);
        // The wait for the server's connection is cut into slices of the anti-freeze's
        // IdleTimeOut, or of 50 without one.
        EXPECT_EQ(acceptWait, withAntiFreeze ? 120 : 50);
        // The listener is limited to the address of the control connection's server before it
        // waits.
        EXPECT_EQ(allowedPeer, "127.0.0.1");
        ftp.CloseConnection();
        EXPECT_TRUE(peer.Finished()) << peer.Error();
    }
}

TEST(FTPSafety, ActiveWaitEndsWhenTheControlConnectionCloses)
{
    TScriptedPeer peer;
    peer.Send(Greeting).ExpectLinePrefix("PORT 127,0,0,1,").Send("200 ok\r\n");
    // The pause lets the client get into its wait for the data connection before the control
    // connection closes.
    peer.ExpectLine("retr f").Send("150 ok\r\n").Wait(200).Close().ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer, false);
    TMemoryStream data;
    try {
        ftp.DownloadToStream("f", data);
        FAIL() << "no exception";
    } catch (const ENyFTPDataConnectionFailed& error) {
        EXPECT_STREQ(error.what(), NyMessages::FTPControlClosedWhileWaiting);
    }
    EXPECT_EQ(ftp.DataConnection(), nullptr);
    EXPECT_FALSE(ftp.IsConnected());
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    // Nobody listens on the announced port any more: a wait that fails has to close its listener,
    // or the port would stay open after the transfer.
    EXPECT_TRUE(Refused(AnnouncedPort(peer.Transcript())));
}

TEST(FTPSafety, ActiveWaitEndsAfterTheTimeLimit)
{
    TScriptedPeer peer;
    peer.Send(Greeting).ExpectLinePrefix("PORT 127,0,0,1,").Send("200 ok\r\n");
    // The peer promises a connection with its 150 and never makes one, so only the time limit can
    // end the wait.
    peer.ExpectLine("retr f").Send("150 ok\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    // The limit comes back in the message below, so both have to be changed together.
    ftp.DataConnectionTimeout = 300;
    Connect(ftp, peer, false);
    TMemoryStream data;
    try {
        ftp.DownloadToStream("f", data);
        FAIL() << "no exception";
    } catch (const ENyFTPDataConnectionFailed& error) {
        EXPECT_EQ(std::string(error.what()), "No data connection came from the server within 300 ms.");
    }
    EXPECT_EQ(ftp.DataConnection(), nullptr);
    // The server may still answer the command: the control connection is closed.
    EXPECT_FALSE(ftp.IsConnected());
    EXPECT_TRUE(Refused(AnnouncedPort(peer.Transcript())));
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

// --- DownloadToFile keeps an existing file when the transfer fails ---------

namespace {
// Files and folders directly in `dir`, a temporary file among them.
size_t EntriesIn(const TTempDir& dir)
{
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++entries;
    return entries;
}
}

// One download into a folder: what lies there before, what the server sends, and what may be there
// afterwards under the target's name and under NAME.part.
struct TLocalFileCase {
    const char* Name;
    bool Existed;
    bool Fails;
    const char* Sent; // the data the server sends before its final reply
    const char* Expected; // content of the target afterwards; nullptr: no file
    const char* Partial; // content of NAME.part afterwards; nullptr: none
    // The size SIZE gave (-1: none), and what an earlier download left as NAME.part (nullptr: nothing).
    int64_t Announced = -1;
    const char* PartialBefore = nullptr;
};

class LocalFileTest : public ::testing::TestWithParam<TLocalFileCase> { };

TEST_P(LocalFileTest, ReplacedOnlyOnSuccess)
{
    const TLocalFileCase& row = GetParam();
    TTempDir dir;
    const std::filesystem::path target = dir / "local.bin";
    const std::filesystem::path partial = dir / "local.bin.part";
    // The old content differs from all that the rows send, so a replaced file can be told from an
    // untouched one.
    if (row.Existed)
        WriteWholeFile(target, "old content");
    if (row.PartialBefore)
        WriteWholeFile(partial, row.PartialBefore);
    TScriptedPeer peer;
    peer.Send(Greeting);
    // The data connection closes normally even in the failing rows. The component learns of the
    // failure only from the final reply and must not touch the target before that.
    OpenData(peer, true, "retr remote.bin", 1).Send(row.Sent).Close().Use(0);
    peer.Send(row.Fails ? "451 Local error in processing.\r\n" : "226 ok\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer);
    // With 10 announced and "new" sent, 3 bytes are short of 10 and the download is incomplete in
    // spite of its 226. With -1 the comparison is never true, and five bytes against an announced
    // 3 are not short either.
    const bool shorter = row.Announced > static_cast<int64_t>(std::string_view(row.Sent).size());
    if (row.Fails)
        EXPECT_THROW(ftp.DownloadToFile("remote.bin", target, true, row.Announced), ENyProtocolReplyError);
    else if (shorter)
        EXPECT_THROW(ftp.DownloadToFile("remote.bin", target, true, row.Announced), ENyFTPIncompleteDownload);
    else
        ftp.DownloadToFile("remote.bin", target, true, row.Announced);
    EXPECT_EQ(std::filesystem::exists(target), row.Expected != nullptr);
    if (row.Expected) {
        EXPECT_EQ(ReadWholeFile(target), row.Expected);
    }
    // The partial file exists only if bytes came and the target did not get them; a failure
    // without data leaves none.
    EXPECT_EQ(std::filesystem::exists(partial), row.Partial != nullptr);
    if (row.Partial) {
        EXPECT_EQ(ReadWholeFile(partial), row.Partial);
    }
    // No temporary file is left in the folder.
    EXPECT_EQ(EntriesIn(dir), (row.Expected ? 1u : 0u) + (row.Partial ? 1u : 0u));
}

// The last two values of a row may be left out: no size is known then, and no partial file lies
// there beforehand.
INSTANTIATE_TEST_SUITE_P(Cases, LocalFileTest,
    ::testing::Values(TLocalFileCase { "NewFileSucceeds", false, false, "new", "new", nullptr },
        TLocalFileCase { "NewEmptyFileSucceeds", false, false, "", "", nullptr },
        // What came of a failed download is never taken for the file: it is the partial, as for a file that was there.
        TLocalFileCase { "NewFileFailsKeepsBytesBeside", false, true, "new", nullptr, "new" },
        TLocalFileCase { "NewFileFailsWithoutBytesLeavesNothing", false, true, "", nullptr, nullptr },
        TLocalFileCase { "ExistingFileReplaced", true, false, "new", "new", nullptr },
        TLocalFileCase { "ExistingFileFailsUntouchedBytesBeside", true, true, "new", "old content", "new" },
        TLocalFileCase { "ExistingFileFailsWithoutBytesUntouched", true, true, "", "old content", nullptr },
        // The size SIZE gave: a download short of it is no whole file, one as long or longer is.
        TLocalFileCase { "NewFileShortOfTheSizeKeptBeside", false, false, "new", nullptr, "new", 10 },
        TLocalFileCase { "ExistingFileShortOfTheSizeUntouched", true, false, "new", "old content", "new", 10 },
        TLocalFileCase { "NewFileOfTheSize", false, false, "new", "new", nullptr, 3 },
        TLocalFileCase { "NewFileLongerThanTheSize", false, false, "newer", "newer", nullptr, 3 },
        // A whole download leaves no partial of an earlier one; a short one takes its place.
        TLocalFileCase { "WholeDownloadRemovesAnEarlierPartial", false, false, "new", "new", nullptr, 3, "ne" },
        TLocalFileCase { "ShortDownloadReplacesAnEarlierPartial", false, false, "new", nullptr, "new", 10, "n" }),
    [](const auto& info) { return std::string(info.param.Name); });

// A file that appears at the target while the download runs (another
// program, another session) is no longer replaced unasked: what came is kept
// beside it as NAME.part.
TEST(FTPLocalFile, ATargetThatAppearsDuringTheDownloadIsNotReplaced)
{
    TTempDir dir;
    const std::filesystem::path target = dir / "local.bin";
    TScriptedPeer peer;
    peer.Send(Greeting);
    OpenData(peer, true, "retr remote.bin", 1).Send("new").Close().Use(0);
    peer.Send("226 ok\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer);
    // The file is written when the transfer begins, after DownloadToFile has found the target
    // free. Only a second look when the finished file is put in place can notice it.
    ftp.OnWorkBegin = [&](TComponent*, TWorkMode, int64_t) { WriteWholeFile(target, "theirs"); };
    EXPECT_THROW(ftp.DownloadToFile("remote.bin", target, false), ENyFTPFileAlreadyExists);
    EXPECT_EQ(ReadWholeFile(target), "theirs");
    EXPECT_EQ(ReadWholeFile(dir / "local.bin.part"), "new");
    // Just the other program's file and the partial one: the temporary file is gone.
    EXPECT_EQ(EntriesIn(dir), 2u);
}

// A download refused before any data (550) leaves no file behind.
TEST(FTPLocalFile, RefusedDownloadLeavesNoFile)
{
    TTempDir dir;
    TScriptedPeer peer;
    // The data connection is opened and stays empty, as the refusal comes in answer to the
    // command.
    peer.Send(Greeting).ExpectLine("EPSV").Send(TScriptedPeer::ExtendedPassiveReply(peer.Port())).Accept().Use(0);
    peer.ExpectLine("retr missing.bin").Send("550 No such file.\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer);
    EXPECT_THROW(ftp.DownloadToFile("missing.bin", dir / "missing.bin", false), ENyProtocolReplyError);
    // Without a byte received there is not even a .part file.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// A name at the file system's limit of 255 bytes still gets its temporary file.
TEST(FTPLocalFile, NameOf255BytesDownloads)
{
    TTempDir dir;
    // Any ending added to this name would pass the limit, so the temporary file cannot simply be
    // called like the target with something appended.
    const std::string name(255, 'n');
    TScriptedPeer peer;
    peer.Send(Greeting);
    OpenData(peer, true, "retr remote.bin", 1).Send("abc").Close().Use(0);
    peer.Send("226 ok\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer);
    ftp.DownloadToFile("remote.bin", dir / name, false);
    EXPECT_EQ(ReadWholeFile(dir / name), "abc");
}

TEST(FTPLocalFile, ExistingFileWithoutOverwriteSendsNothing)
{
    TTempDir dir;
    WriteWholeFile(dir / "local.bin", "keep");
    TScriptedPeer peer;
    // The script expects no command at all: the check for an existing target comes before the
    // first line to the server.
    peer.Send(Greeting).ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer);
    try {
        ftp.DownloadToFile("remote.bin", dir / "local.bin", false);
        FAIL() << "no exception";
    } catch (const ENyFTPFileAlreadyExists& error) {
        EXPECT_STREQ(error.what(), "Destination file already exists.");
    }
    ftp.CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(peer.Transcript(), "");
    EXPECT_EQ(ReadWholeFile(dir / "local.bin"), "keep");
}

TEST(FTPLocalFile, ReplacedFileKeepsItsPermissions)
{
    TTempDir dir;
    const std::filesystem::path target = dir / "local.bin";
    WriteWholeFile(target, "old");
    // A mode the test chooses itself, so that it has to be carried over from the old file to the
    // one that takes its place.
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    TScriptedPeer peer;
    peer.Send(Greeting);
    OpenData(peer, true, "retr r", 1).Send("fresh").Close().Use(0).Send("226 ok\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer);
    ftp.DownloadToFile("r", target, true);
    EXPECT_EQ(ReadWholeFile(target), "fresh");
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
}

// A new file gets what the umask leaves of 0666, and the umask stays as it was.
TEST(FTPLocalFile, NewFileTakesTheUmask)
{
    // Of 0666 the mask 027 takes away the group's write bit and all bits of the others, which
    // leaves 0640.
    const mode_t saved = ::umask(027);
    TTempDir dir;
    const std::filesystem::path target = dir / "new.bin";
    TScriptedPeer peer;
    peer.Send(Greeting);
    OpenData(peer, true, "retr r", 1).Send("fresh").Close().Use(0).Send("226 ok\r\n").ReadUntilClose();
    TNyFTP ftp(nullptr);
    Connect(ftp, peer);
    ftp.DownloadToFile("r", target, false);
    // umask sets the mask and returns the one before, so this call both restores the saved mask
    // for later tests and reads what the download left.
    const mode_t after = ::umask(saved);
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(after, 027u);
}

}
