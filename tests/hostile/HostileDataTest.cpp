// Hostile servers around the data connection: PASV replies, active-mode
// connections that do not come or come from elsewhere, connections cut in
// the middle, SIZE replies, a listing without end or refused and aborts. Each row runs
// against the FTP component and against nyftp (aborts: the component only).
// Related cases elsewhere, not repeated here: a stranger connecting before the
// server in active mode (FTPSafety.ActiveDataIsAcceptedOnlyFromTheControlPeer)
// and a download aborted and answered with 426 then 226
// (ModeTest.AbortFromAWorkEvent), both in tests/ftp/NyFTPScriptedTest.cpp.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BytePattern.h"
#include "HostileRun.h"

namespace {
// With RemotePath "f" these read "retr f" and "STOR f", and the scripts name them as the line the
// server waits for after the data connection's setup.
const std::string Retrieve = "retr " + RemotePath;
const std::string Store = "STOR " + RemotePath;
// Both replies carry their own line end, so scripts can join them into one Send, as Cut + Complete
// does for two replies in a row.
const std::string Complete = "226 Transfer complete.\r\n";
const std::string Cut = "426 Connection closed; transfer aborted.\r\n";

// Plays the login and then the SIZE that comes before a get. The reply must bring its own CRLF.
// The peer is returned so that the row can go on with the same script.
TScriptedPeer& SizeReply(TScriptedPeer& p, const std::string& reply)
{
    return Login(p).ExpectLine("SIZE " + RemotePath).Send(reply);
}

// Becomes the end of a test name, which keeps the two runs of one row apart: ZeroByteFilePassive
// and ZeroByteFileActive.
const char* ModeName(bool passive)
{
    return passive ? "Passive" : "Active";
}

// The rows that run in both modes, named with the mode.
// The bare list nyftp's ls sends, refused with `reply` once the data connection is set up.
TScriptedPeer& RefuseListing(TScriptedPeer& p, bool passive, const std::string& reply)
{
    // Settles the port without transferring anything. In passive mode the client connects before
    // it sends its command, so the script accepts first and then turns back to connection 0, the
    // control connection, to read "list". In active mode a server that refuses does not connect,
    // so there is nothing to accept.
    TFtpScript::DataPort(Login(p), passive);
    if (passive)
        p.Accept().Use(0);
    return p.ExpectLine("list").Send(reply);
}

// The scripts run long after this function has returned, which is why the lambdas capture passive
// by value.
std::vector<THostileRow> RowsInMode(bool passive)
{
    // Fields a row leaves out keep the defaults of THostileRow: a get, a usable control connection
    // and, where ToolError is set, exit status 4. The initializers must stay in the order of the
    // struct's fields.
    std::vector<THostileRow> rows = {
        { .Name = "PreliminaryAndFinalReplyInOneSegment",
            .Server =
                [passive](TScriptedPeer& p) {
                    // The announced 3 bytes match "abc", so the size check passes and the order of
                    // the replies is what the row tests.
                    SizeReply(p, "213 3\r\n");
                    // The 226 is on the control connection before a byte of data is sent. The
                    // client must keep it for the end of the transfer and still read the data
                    // connection until it closes.
                    TFtpScript::OpenData(p, passive, Retrieve, "150 Opening data connection.\r\n" + Complete)
                        .Send("abc")
                        .Close();
                },
            .Component = "ok",
            .LocalFile = "abc" },
        { .Name = "ZeroByteFile",
            .Server =
                [passive](TScriptedPeer& p) {
                    // Size 0 and a data connection closed without a byte are a success. The empty
                    // LocalFile therefore demands that f exists with no content, where nullopt
                    // would demand that it does not exist.
                    SizeReply(p, "213 0\r\n");
                    TFtpScript::OpenData(p, passive, Retrieve).Close().Use(0).Send(Complete);
                },
            .Component = "ok",
            .LocalFile = "" },
        { .Name = "DownloadShorterThanTheSize",
            .Server =
                [passive](TScriptedPeer& p) {
                    // The server claims success with 226, so the size from the SIZE reply is what
                    // gives the loss away: 3 bytes came where 10 were announced.
                    SizeReply(p, "213 10\r\n");
                    TFtpScript::OpenData(p, passive, Retrieve).Send("abc").Close().Use(0).Send(Complete);
                },
            .Component = "ENyFTPIncompleteDownload: Download incomplete: 3 of 10 bytes, kept as f.part",
            .ToolError = "Download incomplete: 3 of 10 bytes, kept as f.part",
            .LocalFile = "abc" },
        { .Name = "DownloadCutWith426",
            .Server =
                [passive](TScriptedPeer& p) {
                    // Here too bytes are missing, 2 of 100, but the server says so itself. The
                    // outcome must carry its 426 and not the client's own message about an
                    // incomplete download, and a 4xx reply makes nyftp's exit status 1.
                    SizeReply(p, "213 100\r\n");
                    TFtpScript::OpenData(p, passive, Retrieve).Send("ab").Close().Use(0).Send(Cut);
                },
            .Component = "ENyProtocolReplyError: 426 Connection closed; transfer aborted.",
            .ToolError = "426 Connection closed; transfer aborted.",
            .ToolStatus = 1,
            .LocalFile = "ab" },
        { .Name = "ControlClosedInTheMiddleOfADownload",
            .Server =
                [passive](TScriptedPeer& p) {
                    // Connection 0 closes after the first 100000 bytes, then connection 1 delivers
                    // the other 100000 from offset 100000 of the pattern. The full 200000 bytes
                    // arrive, but no final reply can, so the run fails and the whole content stays
                    // in f.part.
                    SizeReply(p, "213 200000\r\n");
                    TFtpScript::OpenData(p, passive, Retrieve).Send(TBytePattern::Bytes(0, 100000)).Use(0).Close();
                    p.Use(1).Send(TBytePattern::Bytes(100000, 100000)).Close();
                },
            .Control = TControlAfter::Closed,
            .Component = "ENyConnClosedGracefully: Connection Closed Gracefully.",
            .ToolError = "Connection Closed Gracefully.",
            .LocalFile = TBytePattern::Bytes(0, 200000) },
        { .Name = "DataClosedInTheMiddleOfAnUpload",
            .Command = THostileCommand::Put,
            .Server =
                [passive](TScriptedPeer& p) {
                    // A put sends no SIZE, so the script goes straight from the login to the
                    // transfer.
                    Login(p);
                    // The reset comes after 100000 of the 16777216 bytes of the upload, while the
                    // client is still sending. The client must then read the control connection
                    // and report the 426 found there, not the broken data connection.
                    TFtpScript::OpenData(p, passive, Store).ReadBytes(100000).Reset().Use(0).Send(Cut);
                },
            .Component = "ENyProtocolReplyError: 426 Connection closed; transfer aborted.",
            .ToolError = "426 Connection closed; transfer aborted.",
            .ToolStatus = 1 },
        // Some servers answer the listing of an empty folder with 450: nyftp lists nothing, the
        // component passes the refusal on; 550 stays a failure for both.
        { .Name = "ListingRefusedWith450",
            .Command = THostileCommand::List,
            .Server = [passive](TScriptedPeer& p) { RefuseListing(p, passive, "450 No files found.\r\n"); },
            .Component = "ENyFTPTransferRefused: 450 No files found.",
            .ToolOutput = "" },
        { .Name = "ListingRefusedWith550",
            .Command = THostileCommand::List,
            .Server = [passive](TScriptedPeer& p) { RefuseListing(p, passive, "550 No such directory.\r\n"); },
            .Component = "ENyFTPTransferRefused: 550 No such directory.",
            .ToolError = "550 No such directory.",
            .ToolStatus = 1,
            .ToolOutput = "" },
        // Aborts from the component's work event.
        { .Name = "AbortedDownloadAnsweredWith226Only",
            .Server =
                [passive](TScriptedPeer& p) {
                    // The announced size is far more than the run transfers before the abort, so
                    // the file cannot be complete by then.
                    SizeReply(p, "213 1000000000\r\n");
                    // SendForever ends when the client drops the data connection, and the script
                    // then waits for ABOR. One 226 is the whole answer: a client that waited for a
                    // second reply would hang, and the runner's NOOP afterwards shows that it did
                    // not.
                    TFtpScript::OpenData(p, passive, Retrieve).SendForever().Use(0).ExpectLine("ABOR").Send(Complete);
                },
            // Cut short by the abort: no whole file, what came kept beside it.
            .Component = "ENyFTPIncompleteDownload: Download incomplete: N of 1000000000 bytes, kept as f.part",
            .LocalFile = "",
            .Abort = true },
        { .Name = "AbortedDownloadWhoseAbortIsIgnored",
            .Server =
                [passive](TScriptedPeer& p) {
                    // The 426 ends the transfer, but ABOR itself gets no reply and the server just
                    // reads on. The script can finish only when the client closes the control
                    // connection, hence TControlAfter::Closed and no NOOP.
                    SizeReply(p, "213 1000000000\r\n");
                    TFtpScript::OpenData(p, passive, Retrieve)
                        .SendForever()
                        .Use(0)
                        .ExpectLine("ABOR")
                        .Send(Cut)
                        .ReadUntilClose();
                },
            .Control = TControlAfter::Closed,
            .Component = "ENyConnClosedGracefully: Connection Closed Gracefully.",
            .LocalFile = "",
            .Abort = true },
        { .Name = "AbortedUploadAnsweredWith426Then226",
            .Command = THostileCommand::Put,
            .Server =
                [passive](TScriptedPeer& p) {
                    // The server drains the upload until the client closes the data connection,
                    // then sends both replies at once. The client has to consume the two of them;
                    // with the 226 left unread, the runner's NOOP would be answered by it and be
                    // out of step.
                    Login(p);
                    TFtpScript::OpenData(p, passive, Store)
                        .ReadUntilClose()
                        .Use(0)
                        .ExpectLine("ABOR")
                        .Send(Cut + Complete);
                },
            .Component = "ENyConnClosedGracefully: Connection Closed Gracefully.",
            .Abort = true },
        { .Name = "AbortedUploadAnsweredWith226Only",
            .Command = THostileCommand::Put,
            .Server =
                [passive](TScriptedPeer& p) {
                    // The same abort with a single reply must end with the same outcome and leave
                    // the control connection just as usable.
                    Login(p);
                    TFtpScript::OpenData(p, passive, Store).ReadUntilClose().Use(0).ExpectLine("ABOR").Send(Complete);
                },
            .Component = "ENyConnClosedGracefully: Connection Closed Gracefully.",
            .Abort = true },
    };
    // Passive must agree with the value the scripts captured above. Otherwise the client would ask
    // for one kind of data connection while the server's script waits for the other.
    for (THostileRow& row : rows) {
        row.Name += ModeName(passive);
        row.Passive = passive;
    }
    return rows;
}

std::vector<THostileRow> ActiveRows()
{
    // The 500 ms is ComponentDataConnectionTimeout in HostileRun.cpp; if that constant changes,
    // this text must change with it.
    const std::string noDataConnection
        = "ENyFTPDataConnectionFailed: No data connection came from the server within 500 ms.";
    // With --timeout 1, nyftp's inactivity bound and its wait for the data connection both last
    // one second. Either may end the run first, so the rows accept this text or the next one
    // through ToolErrorOr.
    const std::string timedOut = "timed out: nothing moved for 1 s";
    const std::string toolNoDataConnection = "No data connection came from the server within 1000 ms.";
    // Kept without CRLF because the expected error texts use it too; the scripts add the line end.
    const std::string cannotConnect = "425 Can't open data connection.";
    // The return type is spelled out because a deduced one would be a copy of the peer, and the
    // steps chained after the call would then go to that copy. PORT is matched by its prefix, as
    // the two port numbers at its end differ from run to run.
    auto upToPreliminary = [](TScriptedPeer& p, const std::string& preliminary) -> TScriptedPeer& {
        return SizeReply(p, "213 3\r\n")
            .ExpectLinePrefix("PORT 127,0,0,1,")
            .Send("200 PORT command successful.\r\n")
            .ExpectLine(Retrieve)
            .Send(preliminary);
    };
    return {
        { .Name = "ActiveDataConnectionNeverComes",
            .Passive = false,
            .Server
            = [upToPreliminary](
                  TScriptedPeer& p) { upToPreliminary(p, "150 Opening data connection.\r\n").ReadUntilClose(); },
            .Control = TControlAfter::Closed,
            .Component = noDataConnection,
            .ToolError = timedOut,
            .ToolErrorOr = toolNoDataConnection },
        { .Name = "ActiveDataConnectionOnlyFromAnotherAddress",
            .Passive = false,
            .Server =
                [upToPreliminary](TScriptedPeer& p) {
                    // The stranger reaches the announced port from another loopback address. The
                    // client must close that connection, on which the first ReadUntilClose ends,
                    // and keep waiting for the real server until its bound runs out and it closes
                    // the control connection too.
                    upToPreliminary(p, "150 Opening data connection.\r\n")
                        .ConnectToAnnounced("127.0.0.2")
                        .ReadUntilClose()
                        .Use(0)
                        .ReadUntilClose();
                },
            .Control = TControlAfter::Closed,
            .Component = noDataConnection,
            .ToolError = timedOut,
            .ToolErrorOr = toolNoDataConnection },
        { .Name = "Active150Then425",
            .Passive = false,
            .Server =
                [upToPreliminary, cannotConnect](TScriptedPeer& p) {
                    // 200 ms is well inside both bounds, 500 ms for the component and 1000 ms for
                    // nyftp. The 425 thus arrives while the client waits for the connection and
                    // must end that wait with the server's reason instead of a timeout.
                    upToPreliminary(p, "150 Opening data connection.\r\n").Wait(200).Send(cannotConnect + "\r\n");
                },
            .Component = "ENyProtocolReplyError: " + cannotConnect,
            .ToolError = cannotConnect,
            .ToolStatus = 1 },
        { .Name = "Active150And425InOneSegment",
            .Passive = false,
            .Server =
                [upToPreliminary, cannotConnect](TScriptedPeer& p) {
                    // The client may already have read the 425 together with the 150 when it
                    // begins to wait. Watching the socket for new bytes would not show it then, so
                    // replies already received have to be looked at as well.
                    upToPreliminary(p, "150 Opening data connection.\r\n" + cannotConnect + "\r\n");
                },
            .Component = "ENyProtocolReplyError: " + cannotConnect,
            .ToolError = cannotConnect,
            .ToolStatus = 1 },
    };
}

// A passive retrieve whose EPSV reply (or, with `pasv`, whose PASV reply
// after a refused EPSV) is `reply`, answered fully when the client connects;
// a client that refuses the reply sends nothing more.
void PassiveWithReply(TScriptedPeer& p, const std::string& reply, bool refused, bool pasv = true)
{
    // The reply must end in CRLF. EPSV is expected first in both cases, and pasv decides whether
    // the reply answers it or the PASV that follows its refusal.
    SizeReply(p, "213 3\r\n").ExpectLine("EPSV");
    if (pasv)
        p.Send("500 EPSV not understood.\r\n").ExpectLine("PASV");
    p.Send(reply);
    // For a refused reply the script stops here, and the runner's NOOP or Quit must be the next
    // line to arrive. Otherwise the client connects before it sends its command, so Accept has to
    // come before the wait for Retrieve.
    if (!refused)
        p.Accept()
            .Use(0)
            .ExpectLine(Retrieve)
            .Send("150 Opening.\r\n")
            .Use(1)
            .Send("abc")
            .Close()
            .Use(0)
            .Send(Complete);
}

std::vector<THostileRow> PassiveRows()
{
    // Builds a row from the reply alone. The expected error repeats the reply without its line
    // end, which the script adds when it sends it.
    auto refusedRow = [](std::string name, std::string reply) {
        // The reply code picks the script: a text starting with "227 " is sent after EPSV was
        // refused, and another, here the 229 ones, answers EPSV directly.
        const bool pasv = reply.compare(0, 4, "227 ") == 0;
        const std::string badReply = pasv ? "Invalid reply to PASV: " : "Invalid reply to EPSV: ";
        return THostileRow { .Name = name,
            .Server = [reply, pasv](TScriptedPeer& p) { PassiveWithReply(p, reply + "\r\n", true, pasv); },
            .Component = "EConvertError: " + badReply + reply,
            .ToolError = badReply + reply };
    };
    // In a 227 reply the port is the fifth number times 256 plus the sixth. So 256,1 gives 65537,
    // just over the limit of 65535, and -1,80 gives -176.
    return {
        // The data goes to the control connection's server whatever the reply names.
        { .Name = "PasvHostOctetsOver255",
            .Server =
                [](TScriptedPeer& p) {
                    // The port is the peer's real one and only the host is nonsense. The transfer
                    // can succeed only if the client ignores the host, even one whose numbers are
                    // no valid octets.
                    PassiveWithReply(p, TScriptedPeer::PassiveReply(p.Port(), "300,400,500,600"), false);
                },
            .Component = "ok",
            .LocalFile = "abc" },
        { .Name = "PasvHostOfAnotherServer",
            .Server
            = [](TScriptedPeer& p) { PassiveWithReply(p, TScriptedPeer::PassiveReply(p.Port(), "10,1,2,3"), false); },
            .Component = "ok",
            .LocalFile = "abc" },
        refusedRow("PasvFewerThanSixNumbers", "227 Entering Passive Mode (127,0,0,1,4)."),
        refusedRow("PasvPortOver65535", "227 Entering Passive Mode (127,0,0,1,256,1)."),
        refusedRow("PasvNegativePortPart", "227 Entering Passive Mode (127,0,0,1,-1,80)."),
        // An EPSV reply names a port only: one that names a host as well, or no port, is refused.
        refusedRow("EpsvNamesAnotherHost", "229 Entering Extended Passive Mode (|1|10.1.2.3|2121|)"),
        refusedRow("EpsvPortZero", "229 Entering Extended Passive Mode (|||0|)"),
        refusedRow("EpsvPortOver65535", "229 Entering Extended Passive Mode (|||70000|)"),
        // A listing may be as long as it likes, one line of it may not.
        { .Name = "ListingLineNeverEnds",
            .Command = THostileCommand::List,
            .Server =
                [](TScriptedPeer& p) {
                    // The bytes sent hold no line break, so the client must give up at 16777216
                    // bytes, which is 16 * 1024 * 1024, rather than gather them without end. Its
                    // closing of the data connection ends SendForever. The 426 that follows must
                    // still be consumed, since the control connection is expected to stay usable.
                    Login(p);
                    TFtpScript::OpenData(p, true, "list").SendForever("x").Use(0).Send(Cut);
                },
            .Component = "ENyLineTooLong: Line longer than 16777216 bytes received.",
            .ToolError = "Line longer than 16777216 bytes received." },
    };
}

std::vector<THostileRow> SizeRows()
{
    // 9999999999 does not fit into 32 bits, whose largest value is 4294967295, and the twenty
    // nines exceed the 64-bit limit of 9223372036854775807. For a number it cannot read the
    // component returns -1 without an error, while nyftp fails and shows the reply.
    return {
        { .Name = "SizeOf9999999999",
            .Command = THostileCommand::Size,
            .Server = [](TScriptedPeer& p) { SizeReply(p, "213 9999999999\r\n"); },
            .Component = "ok: 9999999999",
            .ToolOutput = "9999999999\n" },
        { .Name = "SizeWithJunk",
            .Command = THostileCommand::Size,
            .Server = [](TScriptedPeer& p) { SizeReply(p, "213 12abc\r\n"); },
            .Component = "ok: -1",
            .ToolError = "213 12abc" },
        { .Name = "SizePastSixtyFourBits",
            .Command = THostileCommand::Size,
            .Server = [](TScriptedPeer& p) { SizeReply(p, "213 99999999999999999999\r\n"); },
            .Component = "ok: -1",
            .ToolError = "213 99999999999999999999" },
        // An unknown size: the download is taken as it comes.
        { .Name = "SizeWithJunkBeforeADownload",
            .Server =
                [](TScriptedPeer& p) {
                    // The 3 inside the text must not be taken for the size. QueryFileSize gives -1
                    // for such junk, and a download started with that has no length to be checked
                    // against.
                    SizeReply(p, "213 about 3 bytes\r\n");
                    TFtpScript::OpenData(p, true, Retrieve).Send("abc").Close().Use(0).Send(Complete);
                },
            .Component = "ok",
            .LocalFile = "abc" },
    };
}

std::vector<THostileRow> Rows()
{
    std::vector<THostileRow> rows;
    // These three tables take no argument and set Passive per row where needed, so one array of
    // function pointers serves them. The rows are moved out of a temporary vector that lives until
    // the inner loop ends.
    for (auto* table : { &ActiveRows, &PassiveRows, &SizeRows })
        for (THostileRow& row : (*table)())
            rows.push_back(std::move(row));
    // The mode tables come twice. Names must stay unique over the joined list, since gtest names
    // the tests by them.
    for (bool passive : { true, false })
        for (THostileRow& row : RowsInMode(passive))
            rows.push_back(std::move(row));
    return rows;
}

// The parameter is a whole row, scripts included. PrintTo in HostileRun.cpp keeps gtest from
// dumping its bytes when a test fails.
class HostileData : public ::testing::TestWithParam<THostileRow> { };

TEST_P(HostileData, EndsAsAUserExpects)
{
    CheckHostileRow(GetParam());
}

// gtest accepts letters, digits and underscores in these names, so a row's Name may hold nothing
// else. A full name reads Table/HostileData.EndsAsAUserExpects/ZeroByteFilePassive, which is also
// what a test filter takes.
INSTANTIATE_TEST_SUITE_P(Table, HostileData, ::testing::ValuesIn(Rows()),
    [](const ::testing::TestParamInfo<THostileRow>& info) { return info.param.Name; });
}
