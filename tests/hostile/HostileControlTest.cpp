// Hostile servers on the control connection: greetings, replies and reply
// codes, each row run against the FTP component and against nyftp. Replies
// that grow without end are cut off at the connection's limits
// (MaxLineLength, MaxReplyLines, MaxReplySize) with the defaults, so these
// rows also show that memory stays bounded. The escaping of \r, BEL and ESC in
// nyftp's lines is in tests/nyftp/NyFtpScriptedTest.cpp.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostileRun.h"

namespace {
using namespace std::string_literals;

// A reply sent one byte at a time.
TScriptedPeer& Trickle(TScriptedPeer& peer, const std::string& reply)
{
    // Splits the reply so that even its CR and LF come apart, and hands the peer back so the
    // caller can chain the line it expects next.
    return peer.SendInChunks(reply, 1, 1);
}

// Builds one row per server script, with the end expected of the component and of nyftp. Component
// holds "ok: " and the result, or the exception's class and message; ToolError holds the message
// without the class. The two may differ for one script: SIZE answered with 999 gives the component
// -1, while nyftp reports the reply as an error. Fields a row leaves out keep the defaults of
// THostileRow, and designated initializers must follow the order of its declaration.
std::vector<THostileRow> Rows()
{
    // Expected where the greeting never comes: there the component reports a closed connection,
    // while nyftp reports its own timeout.
    const std::string closed = "ENyConnClosedGracefully: Connection Closed Gracefully.";
    const std::string timedOut = "timed out: nothing moved for 1 s";
    // 16777216 is 16 * 1024 * 1024. These texts spell out the default limits, so a changed default
    // has to be changed here too, and in the row for long lines, which writes the size out itself.
    const std::string lineTooLong = "Line longer than 16777216 bytes received.";
    // The endless "220-and more" line is 14 bytes with its CR LF, so 10000 of them come to about
    // 140000 bytes: the line count stops the reply long before its size could.
    const std::string tooManyLines = "Reply longer than 10000 lines received.";
    return {
        { .Name = "Greeting421",
            .Command = THostileCommand::Size,
            .Server = [](TScriptedPeer& p) { p.Send("421 Too many users, try again later.\r\n").Close(); },
            .Control = TControlAfter::Closed,
            .Component = "ENyProtocolReplyError: 421 Too many users, try again later.",
            .ToolError = "421 Too many users, try again later.",
            .ToolStatus = 5,
            .Step = TToolStep::Login },
        { .Name = "GreetingIsAnHttpBanner",
            .Command = THostileCommand::Size,
            .Server =
                [](TScriptedPeer& p) {
                    // The first line has no three-digit code in front, so the login fails on it,
                    // and the error shows that line alone, without the headers or the body.
                    p.Send("HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nContent-Length: 11\r\n\r\n"
                           "Bad request");
                },
            .Control = TControlAfter::Closed,
            .Component = "ENyProtocolReplyError: HTTP/1.1 400 Bad Request",
            .ToolError = "HTTP/1.1 400 Bad Request",
            .Step = TToolStep::Login },
        { .Name = "GreetingNeverComes",
            .Command = THostileCommand::Size,
            .Server = [](TScriptedPeer& p) { p.Accept().ReadUntilClose(); },
            .Control = TControlAfter::Closed,
            .Component = closed,
            .ToolError = timedOut,
            .Step = TToolStep::Login },
        { .Name = "GreetingLineNeverEnds",
            .Command = THostileCommand::Size,
            .Server = [](TScriptedPeer& p) { p.Send("220 ").SendForever("x"); },
            .Control = TControlAfter::Closed,
            .Component = "ENyLineTooLong: " + lineTooLong,
            .ToolError = lineTooLong,
            .Step = TToolStep::Login },
        { .Name = "MultiLineGreetingNeverEnds",
            .Command = THostileCommand::Size,
            .Server = [](TScriptedPeer& p) { p.Send("220-Welcome\r\n").SendForever("220-and more\r\n"); },
            .Control = TControlAfter::Closed,
            .Component = "ENyReplyTooLong: " + tooManyLines,
            .ToolError = tooManyLines,
            .Step = TToolStep::Login },
        { .Name = "BlankLinesNeverEnd",
            .Command = THostileCommand::Size,
            .Server = [](TScriptedPeer& p) { p.SendForever(" \r\n"); },
            .Control = TControlAfter::Closed,
            .Component = "ENyReplyTooLong: " + tooManyLines,
            .ToolError = tooManyLines,
            .Step = TToolStep::Login },
        { .Name = "MultiLineGreetingOfLongLinesNeverEnds",
            .Command = THostileCommand::Size,
            .Server =
                [](TScriptedPeer& p) {
                    // Each line is 65542 bytes with its code and CR LF, far below the line limit,
                    // and about 256 of them pass 16777216 bytes, far below 10000 lines. So only
                    // the limit on the whole reply can end this one.
                    p.Send("220-Welcome\r\n").SendForever("220-" + std::string(65536, 'x') + "\r\n");
                },
            .Control = TControlAfter::Closed,
            .Component = "ENyReplyTooLong: Reply larger than 16777216 bytes received.",
            .ToolError = "Reply larger than 16777216 bytes received.",
            .Step = TToolStep::Login },
        { .Name = "ReplyLineNeverEndsAfterLogin",
            .Command = THostileCommand::Size,
            .Server = [](TScriptedPeer& p) { Login(p).ExpectLine("SIZE " + RemotePath).Send("213 ").SendForever("9"); },
            .Control = TControlAfter::Closed,
            .Component = "ENyLineTooLong: " + lineTooLong,
            .ToolError = lineTooLong },
        { .Name = "RepliesOneByteAtATime",
            .Command = THostileCommand::Size,
            .Server =
                [](TScriptedPeer& p) {
                    // The login is written out here because each of its replies has to go through
                    // Trickle. Every reply is sent whole before the next command is expected, so a
                    // client that acted on half a reply would fall out of step with the script.
                    Trickle(p, "220-Hostile\r\n220 slow server\r\n").ExpectLine("user anonymous");
                    Trickle(p, "331 Password required.\r\n").ExpectLine("pass nyftp@localhost");
                    Trickle(p, "230 Logged in.\r\n").ExpectLine("type I");
                    Trickle(p, "200 Type set.\r\n").ExpectLine("syst");
                    Trickle(p, "215 UNIX Type: L8\r\n").ExpectLine("FEAT");
                    Trickle(p, "211-Features:\r\n SIZE\r\n211 End\r\n").ExpectLine("SIZE " + RemotePath);
                    // Taken before its line end, this reply could read as 213 4; the expected 42
                    // shows that the client waits for the whole line.
                    Trickle(p, "213 42\r\n");
                },
            .Component = "ok: 42",
            .ToolOutput = "42\n" },
        { .Name = "ControlBytesInReplies",
            .Command = THostileCommand::Remove,
            .Server =
                [](TScriptedPeer& p) {
                    // The control bytes in the greeting must not stop the login. Those in the 550
                    // reply reach the component's message unchanged, while nyftp prints them as
                    // \x01 and \x1b. A hex escape takes in every hex digit after it, so a letter
                    // from a to f right behind one would change the byte.
                    Login(p, "220 hello\x01\x7f world\r\n"s)
                        .ExpectLine("DELE " + RemotePath)
                        .Send("550 no\x01such\x1b[2J file\r\n"s);
                },
            .Component = "ENyProtocolReplyError: 550 no\x01such\x1b[2J file"s,
            .ToolError = "550 no\\x01such\\x1b[2J file",
            .ToolStatus = 1 },
        // No FTP reply may hold a NUL: what follows cannot be trusted to be in step.
        { .Name = "NulInAReplyEndsTheSession",
            .Command = THostileCommand::Remove,
            .Server =
                [](TScriptedPeer& p) {
                    // The s suffix is needed: as a plain C string the reply would end at the NUL
                    // and go out as "550 no", without its line end.
                    Login(p).ExpectLine("DELE " + RemotePath).Send("550 no\0such file\r\n"s).ReadUntilClose();
                },
            .Control = TControlAfter::Closed,
            .Component = "ENyFTPBadReply: The server's reply holds a NUL byte.",
            .ToolError = "The server's reply holds a NUL byte." },
        // A multi-line reply ends at its own code and a blank; every other line
        // between is text, however it looks.
        { .Name = "MultiLineGreetingWithContinuationsOfAnyForm",
            .Command = THostileCommand::Size,
            .Server =
                [](TScriptedPeer& p) {
                    // Each line between tests one wrong way to find the end: "230 not the end" has
                    // another code, " 220 indented" starts with a blank, and "220-dash" has the
                    // right code but a hyphen. Only "220 ready" ends the greeting. A client that
                    // stopped earlier would take the rest as replies to its login commands and not
                    // arrive at 42.
                    Login(p,
                        "220-Welcome\r\n* star\r\n---\r\n\r\n230 not the end\r\n 220 indented\r\n220-dash\r\n220 "
                        "ready\r\n")
                        .ExpectLine("SIZE " + RemotePath)
                        .Send("213 42\r\n");
                },
            .Component = "ok: 42",
            .ToolOutput = "42\n" },
        { .Name = "MultiLineErrorEndsAtItsOwnCode",
            .Command = THostileCommand::Remove,
            .Server =
                [](TScriptedPeer& p) {
                    // Ending at "250 inside" would turn the failed delete into a success and leave
                    // two lines over for the next command. The error expected is the text of the
                    // last line only.
                    Login(p)
                        .ExpectLine("DELE " + RemotePath)
                        .Send("550-No such file\r\n250 inside\r\n550-\r\n550 gone\r\n");
                },
            .Component = "ENyProtocolReplyError: 550 gone",
            .ToolError = "550 gone",
            .ToolStatus = 1 },
        { .Name = "GreetingCodeBelow100",
            .Command = THostileCommand::Size,
            .Server = [](TScriptedPeer& p) { p.Send("099 not ready\r\n").ReadUntilClose(); },
            .Control = TControlAfter::Closed,
            .Component = "ENyProtocolReplyError: 099 not ready",
            .ToolError = "099 not ready",
            .Step = TToolStep::Login },
        { .Name = "GreetingCodeAbove599",
            .Command = THostileCommand::Size,
            .Server = [](TScriptedPeer& p) { p.Send("600 beyond\r\n").ReadUntilClose(); },
            .Control = TControlAfter::Closed,
            .Component = "ENyProtocolReplyError: 600 beyond",
            .ToolError = "600 beyond",
            .Step = TToolStep::Login },
        { .Name = "SizeAnsweredWithCode999",
            .Command = THostileCommand::Size,
            .Server = [](TScriptedPeer& p) { Login(p).ExpectLine("SIZE " + RemotePath).Send("999 12\r\n"); },
            .Component = "ok: -1",
            .ToolError = "999 12" },
        { .Name = "FinalReplyCode000",
            .Server =
                [](TScriptedPeer& p) {
                    // The size announced matches the three bytes of "abc" sent below, so the
                    // download is whole and only its final reply is wrong.
                    Login(p).ExpectLine("SIZE " + RemotePath).Send("213 3\r\n");
                    // The data connection is closed first, then Use(0) turns the script back to
                    // the control connection for the final reply. The code 000 fails the command
                    // although all the data came, and the local file is still expected to hold
                    // "abc".
                    TFtpScript::OpenData(p, true, "retr " + RemotePath).Send("abc").Close().Use(0).Send("000 done\r\n");
                },
            .Component = "ENyProtocolReplyError: 000 done",
            .ToolError = "000 done",
            .LocalFile = "abc" },
    };
}

// Holds no state of its own; all that a test needs is in its row.
class HostileControl : public ::testing::TestWithParam<THostileRow> { };

TEST_P(HostileControl, EndsAsAUserExpects)
{
    // The row carries both the script and the expected ends, so a new case needs only a new entry
    // in Rows.
    CheckHostileRow(GetParam());
}

// The row's Name becomes part of the test's name, so it must be unique in the table and keep to
// letters and digits, or GoogleTest refuses it.
INSTANTIATE_TEST_SUITE_P(Table, HostileControl, ::testing::ValuesIn(Rows()),
    [](const ::testing::TestParamInfo<THostileRow>& info) { return info.param.Name; });
}
