// The nyftp executable against a scripted server that misbehaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "BytePattern.h"
#include "FtpScript.h"
#include "NyFtpErrors.h"
#include "NyFtpRunner.h"
#include "ScriptedPeer.h"
#include "TempDir.h"
#include "UnansweredPort.h"

using namespace std::chrono_literals;

namespace {
std::string UrlOf(const TScriptedPeer& peer, const std::string& path)
{
    return "ftp://127.0.0.1:" + std::to_string(peer.Port()) + path;
}

const std::string Cut = "426 Connection closed; transfer aborted.\r\n";

// SIZE, then a passive retrieve.
TScriptedPeer& StartDownload(TScriptedPeer& peer, const std::string& path, int64_t announced)
{
    TFtpScript::Login(peer).ExpectLine("SIZE " + path).Send("213 " + std::to_string(announced) + "\r\n");
    return TFtpScript::OpenData(peer, true, "retr " + path);
}

// The names in the folder, sorted, joined by blanks.
std::string FolderNames(const TTempDir& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

// True once a file in the folder holds at least `size` bytes.
bool FolderHoldsFileOf(const TTempDir& folder, uintmax_t size)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path(), error))
        if (entry.is_regular_file(error) && entry.file_size(error) >= size)
            return true;
    return false;
}

// The whole lines of `text` that begin "Sent: pass" (a trace's PASS lines, however masked).
std::vector<std::string> PassLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (line.starts_with("Sent: pass"))
            lines.push_back(line);
    return lines;
}

class NyFtpScriptedTest : public ::testing::Test {
protected:
    TScriptedPeer FPeer;
    TTempDir FLocal { "nyftp" };

    std::string Url(const std::string& path) const { return UrlOf(FPeer, path); }
    TNyFtpRun Run(const std::vector<std::string>& arguments) const { return RunNyFtp(arguments, FLocal.Path(), 15000); }
};
}

TEST_F(NyFtpScriptedTest, TheTimeoutEndsADownloadWhoseServerFellSilent)
{
    StartDownload(FPeer, "f", 1000).SendPattern(10).Wait(30000);
    FPeer.Start();
    TNyFtpRun run = Run({ "--timeout", "1", "get", Url("/f") });
    EXPECT_FALSE(run.Killed);
    EXPECT_EQ(run.ExitStatus, 4);
    EXPECT_EQ(run.Err, "nyftp: get /f: timed out: nothing moved for 1 s\n");
    EXPECT_EQ(FolderNames(FLocal), "f.part");
    const std::string partial = ReadWholeFile(FLocal / "f.part");
    EXPECT_EQ(partial.size(), 10u);
    EXPECT_TRUE(TBytePattern::Matches(0, partial.data(), partial.size()));
}

// A run that a bound ended says which files it never started: they did not fail.
TEST_F(NyFtpScriptedTest, TheSummaryOfAStoppedRunCountsTheFilesNotStarted)
{
    TFtpScript::Login(FPeer).ExpectLine("PWD").Send("257 \"/\"\r\n").ExpectLine("SIZE f").Send("213 1000\r\n");
    TFtpScript::OpenData(FPeer, true, "retr f").SendPattern(10).Wait(30000);
    FPeer.Start();
    TNyFtpRun run = Run({ "--timeout", "1", "get", Url("/f"), Url("/g"), Url("/h") });
    EXPECT_EQ(run.ExitStatus, 4);
    EXPECT_NE(run.Err.find("nyftp: get /f: timed out: nothing moved for 1 s\n"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("\nnyftp: 0 of 3 files, 10 bytes in "), std::string::npos) << run.Err;
    EXPECT_TRUE(run.Err.ends_with("/s, 1 failed, 2 not started\n")) << run.Err;
}

// In ASCII type the line ends change on the way, so the server's size counts
// other bytes than arrive: a download whole as converted is no short one.
TEST_F(NyFtpScriptedTest, AnAsciiDownloadIsNotCheckedAgainstTheServersSize)
{
    TFtpScript::Login(FPeer, { .Type = "A" }).ExpectLine("SIZE f").Send("213 6\r\n");
    TFtpScript::OpenData(FPeer, true, "retr f")
        .Send("a\r\nb\r\n")
        .Close()
        .Use(0)
        .Send("226 done\r\n")
        .ExpectLine("Quit");
    FPeer.Start();
    TNyFtpRun run = Run({ "--ascii", "get", Url("/f") });
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(ReadWholeFile(FLocal / "f"), "a\nb\n");
}

// With or without --overwrite, a file that was there keeps its bytes: the
// length is checked before the download could take its place.
TEST_F(NyFtpScriptedTest, AShortDownloadIsAFailureThatKeepsThePartialFileBesideTheTarget)
{
    for (const bool existing : { false, true }) {
        SCOPED_TRACE(existing ? "over an existing file with --overwrite" : "a new file");
        TScriptedPeer peer;
        TTempDir local("nyftp");
        if (existing)
            WriteWholeFile(local / "f", "the good old file");
        StartDownload(peer, "f", 1000).SendPattern(400).Close().Use(0).Send("226 done\r\n").ExpectLine("Quit");
        peer.Start();
        // Without retries: the failure a retry would go on from.
        std::vector<std::string> arguments { "--retries", "0", "get", UrlOf(peer, "/f") };
        if (existing)
            arguments.insert(arguments.begin(), "--overwrite");
        TNyFtpRun run = RunNyFtp(arguments, local.Path(), 15000);
        EXPECT_EQ(run.ExitStatus, 4);
        EXPECT_EQ(run.Err, "nyftp: get /f: Download incomplete: 400 of 1000 bytes, kept as f.part\n");
        EXPECT_EQ(FolderNames(local), existing ? "f f.part" : "f.part");
        EXPECT_EQ(ReadIfThere(local / "f"), existing ? "the good old file" : "");
        const std::string partial = ReadWholeFile(local / "f.part");
        EXPECT_EQ(partial.size(), 400u);
        EXPECT_TRUE(TBytePattern::Matches(0, partial.data(), partial.size()));
        EXPECT_TRUE(peer.Finished()) << peer.Error();
    }
}

TEST_F(NyFtpScriptedTest, ControlCharactersFromTheServerAreEscapedInTraceAndErrorLines)
{
    TFtpScript::Login(FPeer)
        .ExpectLine("DELE f")
        .Send("550 a\rb\x07"
              "c\x1b[2J\r\n")
        .ExpectLine("Quit");
    FPeer.Start();
    TNyFtpRun run = Run({ "--trace", "rm", Url("/f") });
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_NE(run.Err.find("Recv: 550 a\\rb\\x07c\\x1b[2J<EOL>\n"), std::string::npos) << run.Err;
    const std::string errorLine = "nyftp: rm /f: 550 a\\rb\\x07c\\x1b[2J\n";
    ASSERT_GE(run.Err.size(), errorLine.size());
    EXPECT_EQ(run.Err.substr(run.Err.size() - errorLine.size()), errorLine);
    for (char c : run.Err)
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << static_cast<int>(c);
    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error();
}

// A server that sent a part and then stalls: the signal ends the run at
// once, with its own exit status, one error line and only NAME.part left.
TEST_F(NyFtpScriptedTest, SigintAndSigtermEndADownloadLeavingOnlyThePartialFile)
{
    struct TSignalCase {
        int Signal;
        const char* Name;
        int ExitStatus;
    };
    for (const TSignalCase& row : { TSignalCase { SIGINT, "SIGINT", 130 }, TSignalCase { SIGTERM, "SIGTERM", 143 } }) {
        SCOPED_TRACE(row.Name);
        TScriptedPeer peer;
        TTempDir local("nyftp");
        StartDownload(peer, "f", 100000).SendPattern(1000).Wait(30000);
        peer.Start();
        TNyFtpRun run = RunNyFtp({ "get", UrlOf(peer, "/f") }, local.Path(),
            { .DeadlineMs = 15000, .Signal = row.Signal, .SignalWhen = [&local] {
                 return FolderHoldsFileOf(local, 1000);
             } });
        EXPECT_FALSE(run.Killed);
        EXPECT_EQ(run.TermSignal, 0);
        EXPECT_EQ(run.ExitStatus, row.ExitStatus);
        EXPECT_EQ(run.Err, std::string("nyftp: get /f: interrupted by ") + row.Name + "\n");
        EXPECT_EQ(FolderNames(local), "f.part");
        const std::string partial = ReadIfThere(local / "f.part");
        EXPECT_EQ(partial.size(), 1000u);
        EXPECT_TRUE(TBytePattern::Matches(0, partial.data(), partial.size()));
    }
}

// Started with a standard descriptor closed, nyftp must not let a socket take
// its number: listing text, downloaded bytes or trace lines would go to the
// server as commands. The server sees exactly the session and its Quit.
TEST_F(NyFtpScriptedTest, ClosedStandardDescriptorsNeverCarryOutputIntoTheConnection)
{
    struct TClosedCase {
        const char* Name;
        int Closed;
        std::vector<std::string> Arguments;
        std::function<void(TScriptedPeer&)> Server;
    };
    const TClosedCase cases[] = {
        { "DownloadWithStandardOutputClosed", STDOUT_FILENO, { "--trace", "get", "/f", "f.bin" },
            [](TScriptedPeer& p) {
                StartDownload(p, "f", 13).Send("RMD /precious").Close().Use(0).Send("226 done\r\n");
            } },
        { "TraceWithStandardErrorClosed", STDERR_FILENO, { "--trace", "size", "/f" },
            [](TScriptedPeer& p) { TFtpScript::Login(p).ExpectLine("SIZE f").Send("213 5\r\n"); } },
        { "UploadWithStandardInputClosed", STDIN_FILENO, { "put", "up.bin", "/f" },
            [](TScriptedPeer& p) {
                TFtpScript::OpenData(TFtpScript::Login(p), true, "STOR f")
                    .ReadUntilClose()
                    .Use(0)
                    .Send("226 stored\r\n");
            } },
    };
    for (const TClosedCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TScriptedPeer peer;
        TTempDir local("nyftp");
        WriteWholeFile(local / "up.bin", "upload");
        row.Server(peer);
        peer.ExpectLine("Quit").ReadUntilClose();
        peer.Start();
        const std::vector<std::string> arguments = WithUrlBase(row.Arguments, UrlOf(peer, ""));
        TNyFtpRun run = RunNyFtp(arguments, local.Path(), { .DeadlineMs = 15000, .Closed = { row.Closed } });
        EXPECT_EQ(run.TermSignal, 0);
        EXPECT_EQ(run.ExitStatus, 0) << run.Err;
        EXPECT_TRUE(peer.Finished()) << peer.Error() << "\n" << peer.Transcript(0);
        if (row.Closed == STDOUT_FILENO) {
            EXPECT_EQ(ReadWholeFile(local / "f.bin"), "RMD /precious");
        }
        if (row.Closed == STDIN_FILENO) {
            EXPECT_EQ(peer.Received(), "upload");
        }
    }
}

// A command that would print to a closed standard output, or read a closed
// standard input, is refused before it connects: its output would be lost
// unseen, its upload would store an empty file.
TEST_F(NyFtpScriptedTest, AClosedStreamTheCommandNeedsIsRefusedBeforeConnecting)
{
    TUnansweredPort unanswered;
    const std::string url = "ftp://127.0.0.1:" + std::to_string(unanswered.Port()) + "/d/f";
    struct TRefusedCase {
        int Closed;
        std::vector<std::string> Arguments;
        std::string Err;
    };
    const TRefusedCase cases[] = {
        { STDOUT_FILENO, { "ls", url }, "nyftp: ls: standard output is closed\n" },
        { STDOUT_FILENO, { "nlst", url }, "nyftp: nlst: standard output is closed\n" },
        { STDOUT_FILENO, { "size", url }, "nyftp: size: standard output is closed\n" },
        { STDOUT_FILENO, { "get", url, "-" }, "nyftp: get: standard output is closed\n" },
        { STDOUT_FILENO, { "mirror", "--dry-run", url + "/", "tree" }, "nyftp: mirror: standard output is closed\n" },
        { STDIN_FILENO, { "put", "-", url }, "nyftp: put: standard input is closed\n" },
    };
    for (const TRefusedCase& row : cases) {
        SCOPED_TRACE(row.Arguments.front());
        const TNyFtpRun run = RunNyFtp(row.Arguments, FLocal.Path(), { .DeadlineMs = 15000, .Closed = { row.Closed } });
        EXPECT_EQ(run.ExitStatus, NyFtpExit::LocalFile) << run.Err;
        EXPECT_EQ(run.Err, row.Err);
    }
}

// --timeout bounds every wait, and --max-time the whole run; each ends the
// run with one line soon after the bound.
TEST_F(NyFtpScriptedTest, TheTimeBoundsEndEveryWait)
{
    TUnansweredPort unanswered;
    const std::string upload = TBytePattern::Bytes(0, 32 * 1024 * 1024);
    WriteWholeFile(FLocal / "up.bin", upload);
    struct TBoundCase {
        const char* Name;
        std::vector<std::string> Arguments;
        std::function<void(TScriptedPeer&)> Server;
        std::string Err;
    };
    const std::string unansweredUrl = "ftp://127.0.0.1:" + std::to_string(unanswered.Port()) + "/f";
    const std::string timedOut = "timed out: nothing moved for 2 s\n";
    const TBoundCase cases[] = {
        { "ControlConnectNeverAnswered", { "--timeout", "2", "size", unansweredUrl }, nullptr,
            "nyftp: connect 127.0.0.1:" + std::to_string(unanswered.Port()) + ": " + timedOut },
        { "PassiveDataPortNeverAccepts", { "--timeout", "2", "get", "/f" },
            [&unanswered](TScriptedPeer& p) {
                TFtpScript::Login(p)
                    .ExpectLine("SIZE f")
                    .Send("213 3\r\n")
                    .ExpectLine("EPSV")
                    .Send(TScriptedPeer::ExtendedPassiveReply(unanswered.Port()))
                    .ReadUntilClose();
            },
            "nyftp: get /f: " + timedOut },
        { "ServerStopsReadingDuringAnUpload", { "--timeout", "2", "put", "up.bin", "/f" },
            [](TScriptedPeer& p) {
                TFtpScript::OpenData(TFtpScript::Login(p), true, "STOR f").ReadBytes(100000).Wait(30000);
            },
            "nyftp: put /f: " + timedOut },
        // Each byte comes in time for the inactivity timeout; the whole run has its own bound.
        { "DownloadTrickleOutlastsMaxTime", { "--timeout", "2", "--max-time", "2", "get", "/f" },
            [](TScriptedPeer& p) { StartDownload(p, "f", 1000).SendInChunks(TBytePattern::Bytes(0, 1000), 1, 50); },
            "nyftp: get /f: time limit ran out: the run took longer than 2 s\n" },
    };
    for (const TBoundCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TScriptedPeer peer;
        if (row.Server)
            row.Server(peer);
        peer.Start();
        const std::vector<std::string> arguments = WithUrlBase(row.Arguments, UrlOf(peer, ""));
        TNyFtpRun run = RunNyFtp(arguments, FLocal.Path(), 20000);
        EXPECT_FALSE(run.Killed);
        EXPECT_EQ(run.ExitStatus, 4);
        EXPECT_EQ(run.Err, row.Err);
        // Less than twice the bound: no wait may get the whole timeout again
        // (a stalled send once took four times it), let alone minutes.
        EXPECT_LT(run.Elapsed, 4s + 1s);
    }
}

// What cannot be sent is refused before a connection is made: no empty
// remote file from a directory, no login for a source that cannot be read.
TEST_F(NyFtpScriptedTest, APutSourceThatCannotBeSentIsRefusedBeforeTheLogin)
{
    std::filesystem::create_directory(FLocal / "folder");
    WriteWholeFile(FLocal / "locked", "secret");
    ::chmod((FLocal / "locked").c_str(), 0);
    // A socket in the file system cannot be opened for reading, not even by root.
    const int unixSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (FLocal / "socket").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(unixSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    struct TRefusedCase {
        const char* Name;
        std::vector<std::string> Arguments;
        std::string Err;
        // 3: the local file; 2: the command line.
        int ExitStatus;
        bool SkipAsRoot = false;
    };
    const TRefusedCase cases[] = {
        { "Directory", { "put", "folder", "/up/" }, "nyftp: put /up/folder: folder is a directory\n", 3 },
        { "Unreadable", { "put", "locked", "/up/" },
            "nyftp: put /up/locked: Cannot open file \"locked\". Permission denied\n", 3, true },
        { "Socket", { "put", "socket", "/up/" },
            "nyftp: put /up/socket: Cannot open file \"socket\". No such device or address\n", 3 },
        { "Missing", { "put", "missing", "/up/" },
            "nyftp: put /up/missing: Cannot open file \"missing\". No such file or directory\n", 3 },
        { "StandardInputToAFolder", { "put", "-", "/up/" },
            "nyftp: put /up/: standard input has no name: the URL must name the remote file\n", 2 },
        { "StandardInputWithoutAPath", { "put", "-", "" },
            "nyftp: put: standard input has no name: the URL must name the remote file\n", 2 },
    };
    for (const TRefusedCase& row : cases) {
        SCOPED_TRACE(row.Name);
        if (row.SkipAsRoot && ::geteuid() == 0)
            continue;
        TScriptedPeer peer;
        peer.Accept().ReadUntilClose();
        peer.Start();
        std::vector<std::string> arguments = row.Arguments;
        arguments.back() = UrlOf(peer, arguments.back());
        TNyFtpRun run = RunNyFtp(arguments, FLocal.Path(), 15000);
        EXPECT_EQ(run.ExitStatus, row.ExitStatus);
        EXPECT_EQ(run.Err, row.Err);
        EXPECT_EQ(peer.ConnectionCount(), 0u);
    }
    ::close(unixSocket);
}

// Each entry as one JSON line, from LIST and from MLSD alike; what holds no
// entry (a "total" line, MLSD's own folder) is left out, and a name that is
// not UTF-8 comes with its bytes.
TEST_F(NyFtpScriptedTest, LsJsonPrintsOneObjectPerEntry)
{
    struct TJsonCase {
        const char* Name;
        std::string Features;
        std::string Command;
        std::string Listing;
        std::string Out;
    };
    const TJsonCase cases[] = {
        { "UnixListing", FtpFeaturesWithoutMlst, "list",
            "total 12\r\n"
            "-rw-r--r--    1 0        0               5 Mar 04  2025 a.txt\r\n"
            "drwxr-xr-x    2 0        0            4096 Mar 04  2025 sub\r\n"
            "lrwxrwxrwx    1 0        0               5 Mar 04  2025 to-a -> a.txt\r\n"
            "-rw-r--r--    1 0        0               3 Mar 04  2025 caf\xe9.txt\r\n"
            "crw-rw-rw-    1 0        0          1,   3 Mar 04  2025 null\r\n"
            "-rw-r--r--    1 0        0               1 Mar 04  2025   two  blanks\r\n"
            "what no format knows\r\n",
            R"({"name":"a.txt","type":"file","size":5,"modified":"2025-03-04T00:00:00Z","target":null})"
            "\n"
            R"({"name":"sub","type":"dir","size":4096,"modified":"2025-03-04T00:00:00Z","target":null})"
            "\n"
            R"({"name":"to-a","type":"link","size":5,"modified":"2025-03-04T00:00:00Z","target":"a.txt"})"
            "\n"
            "{\"name\":\"caf\xef\xbf\xbd.txt\",\"name_hex\":\"636166e92e747874\",\"type\":\"file\",\"size\":3,"
            "\"modified\":\"2025-03-04T00:00:00Z\",\"target\":null}\n"
            R"({"name":"null","type":"other","size":null,"modified":"2025-03-04T00:00:00Z","target":null})"
            "\n"
            R"({"name":"  two  blanks","type":"file","size":1,"modified":"2025-03-04T00:00:00Z","target":null})"
            "\n" },
        { "MachineListing", FtpFeaturesWithMlst, "MLSD",
            "type=cdir;modify=20261230100000; /d\r\n"
            "type=file;size=5;modify=20261230100000; a.txt\r\n"
            "type=dir;modify=20261230100001.5;  sub  dir\r\n"
            "type=OS.unix=slink:../a.txt;size=8; to-a\r\n",
            R"({"name":"a.txt","type":"file","size":5,"modified":"2026-12-30T10:00:00Z","target":null})"
            "\n"
            R"({"name":" sub  dir","type":"dir","size":null,"modified":"2026-12-30T10:00:01Z","target":null})"
            "\n"
            R"({"name":"to-a","type":"link","size":8,"modified":null,"target":"../a.txt"})"
            "\n" },
    };
    for (const TJsonCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TScriptedPeer peer;
        TFtpScript::Login(peer, { .Features = row.Features }).ExpectLine("CWD d").Send("250 ok\r\n");
        TFtpScript::OpenData(peer, true, row.Command)
            .Send(row.Listing)
            .Close()
            .Use(0)
            .Send("226 done\r\n")
            .ExpectLine("Quit");
        peer.Start();
        TNyFtpRun run = RunNyFtp({ "ls", "--json", UrlOf(peer, "/d") }, FLocal.Path(), 15000);
        EXPECT_EQ(run.ExitStatus, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(run.Out, row.Out);
        EXPECT_TRUE(peer.Finished()) << peer.Error() << "\n" << peer.Transcript(0);
    }
}

// Only one line is held at a time, so a listing has no bound of its own
// length; a line that never ends fails at the line limit, whatever the form.
TEST_F(NyFtpScriptedTest, AListingLinePastTheLineLimitFails)
{
    struct TLineCase {
        const char* Name;
        std::vector<std::string> Arguments;
        std::string Features;
        std::string Command;
    };
    const TLineCase cases[] = {
        { "Ls", { "ls" }, "", "list" },
        { "Nlst", { "nlst" }, "", "nlst" },
        { "JsonFromList", { "ls", "--json" }, FtpFeaturesWithoutMlst, "list" },
        { "JsonFromMlsd", { "ls", "--json" }, FtpFeaturesWithMlst, "MLSD" },
    };
    for (const TLineCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TScriptedPeer peer;
        TFtpScript::Login(peer, { .Features = row.Features.empty() ? FtpFeaturesWithoutMlst : row.Features });
        TFtpScript::OpenData(peer, true, row.Command)
            .Send("a line\r\n")
            .SendForever("x")
            .Use(0)
            .Send(Cut)
            .ExpectLine("Quit");
        peer.Start();
        std::vector<std::string> arguments = row.Arguments;
        arguments.push_back(UrlOf(peer, "/"));
        TNyFtpRun run = RunNyFtp(arguments, FLocal.Path(), 60000);
        EXPECT_FALSE(run.Killed);
        EXPECT_EQ(run.ExitStatus, 4);
        EXPECT_EQ(run.Err, "nyftp: " + row.Arguments.front() + " /: Line longer than 16777216 bytes received.\n");
        EXPECT_TRUE(peer.Finished()) << peer.Error();
    }
}

// Some servers refuse the listing of an empty folder with 450 ("no files"):
// nyftp lists nothing and succeeds; a 550 stays a failure. Every form of
// listing alike.
TEST_F(NyFtpScriptedTest, AListingRefusedWith450IsEmptyWhile550Fails)
{
    struct TFormCase {
        const char* Name;
        std::vector<std::string> Arguments;
        std::string Features;
        std::string Command;
    };
    const TFormCase forms[] = {
        { "Ls", { "ls" }, "", "list" },
        { "Nlst", { "nlst" }, "", "nlst" },
        { "JsonFromList", { "ls", "--json" }, FtpFeaturesWithoutMlst, "list" },
        { "JsonFromMlsd", { "ls", "--json" }, FtpFeaturesWithMlst, "MLSD" },
    };
    struct TReplyCase {
        std::string Reply;
        int ExitStatus;
        std::string Err;
    };
    const TReplyCase replies[] = {
        { "450 No files found.", 0, "" },
        { "550 No such directory.", 1, "550 No such directory." },
    };
    for (const TFormCase& form : forms) {
        for (const TReplyCase& reply : replies) {
            SCOPED_TRACE(std::string(form.Name) + " " + reply.Reply);
            TScriptedPeer peer;
            TFtpScript::Login(peer, { .Features = form.Features.empty() ? FtpFeaturesWithoutMlst : form.Features })
                .ExpectLine("CWD d")
                .Send("250 ok\r\n");
            peer.ExpectLine("EPSV").Send(TScriptedPeer::ExtendedPassiveReply(peer.Port())).Accept().Use(0);
            peer.ExpectLine(form.Command).Send(reply.Reply + "\r\n").ExpectLine("Quit");
            peer.Start();
            std::vector<std::string> arguments = form.Arguments;
            arguments.push_back(UrlOf(peer, "/d"));
            TNyFtpRun run = RunNyFtp(arguments, FLocal.Path(), 15000);
            EXPECT_EQ(run.ExitStatus, reply.ExitStatus);
            EXPECT_EQ(run.Out, "");
            EXPECT_EQ(
                run.Err, reply.Err.empty() ? "" : "nyftp: " + form.Arguments.front() + " /d: " + reply.Err + "\n");
            EXPECT_TRUE(peer.Finished()) << peer.Error() << "\n" << peer.Transcript(0);
        }
    }
}

// The URL's ";type=" reaches the server as the transfer type (a: "type A",
// line ends converted) or as a name listing of the path (d), and never as part
// of the name.
TEST_F(NyFtpScriptedTest, TheUrlsTypeChoosesTheTransferTypeOrANameListing)
{
    struct TTypeCase {
        const char* Name;
        std::string Path;
        // The argument of the TYPE after the login.
        std::string Type;
        std::function<void(TScriptedPeer&)> Script;
        std::string Out;
        // A name listing goes to standard output anyway: a LOCAL is refused with it.
        bool ToStandardOutput = true;
    };
    const TTypeCase cases[] = {
        { "Ascii", "/f;type=a", "A",
            [](TScriptedPeer& peer) {
                peer.ExpectLine("SIZE f").Send("213 6\r\n");
                TFtpScript::OpenData(peer, true, "retr f").Send("a\r\nb\r\n").Close().Use(0).Send("226 done\r\n");
            },
            "a\nb\n" },
        { "Image", "/f;type=I", "I",
            [](TScriptedPeer& peer) {
                peer.ExpectLine("SIZE f").Send("213 6\r\n");
                TFtpScript::OpenData(peer, true, "retr f").Send("a\r\nb\r\n").Close().Use(0).Send("226 done\r\n");
            },
            "a\r\nb\r\n" },
        { "NameListing", "/dir;type=d", "I",
            [](TScriptedPeer& peer) {
                peer.ExpectLine("CWD dir").Send("250 ok\r\n");
                TFtpScript::OpenData(peer, true, "nlst").Send("a.txt\r\nb.txt\r\n").Close().Use(0).Send("226 done\r\n");
            },
            "a.txt\nb.txt\n", false },
    };
    for (const TTypeCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TScriptedPeer peer;
        row.Script(TFtpScript::Login(peer, { .Type = row.Type }));
        peer.ExpectLine("Quit");
        peer.Start();
        std::vector<std::string> arguments { "get", UrlOf(peer, row.Path) };
        if (row.ToStandardOutput)
            arguments.push_back("-");
        TNyFtpRun run = RunNyFtp(arguments, FLocal.Path(), 15000);
        EXPECT_EQ(run.ExitStatus, 0) << run.Err;
        EXPECT_EQ(run.Out, row.Out);
        EXPECT_TRUE(peer.Finished()) << peer.Error() << "\n" << peer.Transcript(0);
    }
}

// Bytes of names travel as they are: decoded from the URL, never re-encoded.
TEST_F(NyFtpScriptedTest, PercentEncodedBytesOfTheUrlReachTheServerUnchanged)
{
    const std::string folder = "d\xe9 \xc3\xa9";
    const std::string file = "  caf\xe9  x";
    const std::string encodedFolder = "/d%E9%20%c3%a9";
    {
        SCOPED_TRACE("get");
        TScriptedPeer peer;
        TFtpScript::Login(peer)
            .ExpectLine("CWD " + folder)
            .Send("250 ok\r\n")
            .ExpectLine("SIZE " + file)
            .Send("213 3\r\n");
        TFtpScript::OpenData(peer, true, "retr " + file)
            .Send("abc")
            .Close()
            .Use(0)
            .Send("226 done\r\n")
            .ExpectLine("Quit");
        peer.Start();
        TNyFtpRun run
            = RunNyFtp({ "get", UrlOf(peer, encodedFolder + "/%20%20caf%E9%20%20x"), "-" }, FLocal.Path(), 15000);
        EXPECT_EQ(run.ExitStatus, 0) << run.Err;
        EXPECT_EQ(run.Out, "abc");
        EXPECT_TRUE(peer.Finished()) << peer.Error() << "\n" << peer.Transcript(0);
    }
    {
        SCOPED_TRACE("ls --json");
        TScriptedPeer peer;
        TFtpScript::Login(peer).ExpectLine("CWD " + folder).Send("250 ok\r\n");
        TFtpScript::OpenData(peer, true, "list").Close().Use(0).Send("226 done\r\n").ExpectLine("Quit");
        peer.Start();
        TNyFtpRun run = RunNyFtp({ "ls", "--json", UrlOf(peer, encodedFolder + "/") }, FLocal.Path(), 15000);
        EXPECT_EQ(run.ExitStatus, 0) << run.Err;
        EXPECT_EQ(run.Out, "");
        EXPECT_TRUE(peer.Finished()) << peer.Error() << "\n" << peer.Transcript(0);
    }
}

namespace {
// After the login and SIZE: EPSV, the data connection, "REST offset" and the
// retrieve, the rest of the pattern sent from the offset and the transfer ended.
TScriptedPeer& ResumeDownload(TScriptedPeer& peer, const std::string& path, int64_t offset, int64_t size)
{
    return peer.ExpectLine("EPSV")
        .Send(TScriptedPeer::ExtendedPassiveReply(peer.Port()))
        .Accept()
        .Use(0)
        .ExpectLine("REST " + std::to_string(offset))
        .Send("350 Restarting\r\n")
        .ExpectLine("retr " + path)
        .Send("150 here it comes\r\n")
        .Use(1)
        .Send(TBytePattern::Bytes(offset, static_cast<size_t>(size - offset)))
        .Close()
        .Use(0)
        .Send("226 done\r\n");
}
}

// The partial left by a download that the server cut short is where
// --continue goes on from: only the rest is asked for, and the whole file
// takes the target's name.
TEST_F(NyFtpScriptedTest, GetContinueGoesOnFromThePartialOfACutDownload)
{
    TScriptedPeer cut;
    StartDownload(cut, "f", 1000).SendPattern(400).Close().Use(0).Send("226 done\r\n").ExpectLine("Quit");
    cut.Start();
    TNyFtpRun first = RunNyFtp({ "--retries", "0", "get", UrlOf(cut, "/f") }, FLocal.Path(), 15000);
    ASSERT_EQ(first.ExitStatus, 4) << first.Err;
    ASSERT_EQ(FolderNames(FLocal), "f.part");

    TFtpScript::Login(FPeer).ExpectLine("SIZE f").Send("213 1000\r\n");
    ResumeDownload(FPeer, "f", 400, 1000).ExpectLine("Quit");
    FPeer.Start();
    TNyFtpRun run = Run({ "get", "--continue", Url("/f") });
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error() << "\n" << FPeer.Transcript(0);
    EXPECT_EQ(FolderNames(FLocal), "f");
    EXPECT_TRUE(ReadWholeFile(FLocal / "f") == TBytePattern::Bytes(0, 1000));
}

// NAME.part comes before NAME; a partial as long as the file needs no
// transfer; without a partial the download starts afresh.
TEST_F(NyFtpScriptedTest, GetContinueTakesThePartialThenTheTargetItself)
{
    struct TPartialCase {
        const char* Name;
        std::vector<std::pair<std::string, int64_t>> Files;
        std::vector<std::string> Options;
        // -1: no transfer at all.
        int64_t Offset;
    };
    const TPartialCase cases[] = {
        { "PartFile", { { "f.part", 300 } }, {}, 300 },
        { "TargetItself", { { "f", 700 } }, {}, 700 },
        { "PartFileBeforeTargetWithOverwrite", { { "f", 10 }, { "f.part", 500 } }, { "--overwrite" }, 500 },
        { "WholeAlready", { { "f.part", 1000 } }, {}, -1 },
        { "NoPartial", {}, {}, 0 },
    };
    for (const TPartialCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TScriptedPeer peer;
        TTempDir local("nyftp");
        for (const auto& [name, size] : row.Files)
            WriteWholeFile(local / name, TBytePattern::Bytes(0, static_cast<size_t>(size)));
        TFtpScript::Login(peer).ExpectLine("SIZE f").Send("213 1000\r\n");
        if (row.Offset > 0)
            ResumeDownload(peer, "f", row.Offset, 1000);
        else if (row.Offset == 0)
            TFtpScript::OpenData(peer, true, "retr f").SendPattern(1000).Close().Use(0).Send("226 done\r\n");
        peer.ExpectLine("Quit");
        peer.Start();
        std::vector<std::string> arguments = row.Options;
        arguments.insert(arguments.end(), { "--continue", "get", UrlOf(peer, "/f") });
        TNyFtpRun run = RunNyFtp(arguments, local.Path(), 15000);
        EXPECT_EQ(run.ExitStatus, 0) << run.Err;
        EXPECT_TRUE(peer.Finished()) << peer.Error() << "\n" << peer.Transcript(0);
        EXPECT_EQ(FolderNames(local), "f");
        EXPECT_TRUE(ReadWholeFile(local / "f") == TBytePattern::Bytes(0, 1000));
    }
}

// A server that takes REST with 350 and then sends the file from its start
// gives the partial its own head a second time: what came is longer than SIZE
// said by just the partial's length. That is no whole file; the partial stays
// as it was, so that a plain get can be run.
TEST_F(NyFtpScriptedTest, AServerThatIgnoresRestMakesNoWholeFile)
{
    WriteWholeFile(FLocal / "f.part", TBytePattern::Bytes(0, 400));
    TFtpScript::Login(FPeer).ExpectLine("SIZE f").Send("213 1000\r\n");
    FPeer.ExpectLine("EPSV")
        .Send(TScriptedPeer::ExtendedPassiveReply(FPeer.Port()))
        .Accept()
        .Use(0)
        .ExpectLine("REST 400")
        .Send("350 Restarting\r\n")
        .ExpectLine("retr f")
        .Send("150 here it comes\r\n")
        .Use(1)
        .SendPattern(1000)
        .Close()
        .Use(0)
        .Send("226 done\r\n")
        .ExpectLine("Quit");
    FPeer.Start();
    TNyFtpRun run = Run({ "get", "--continue", Url("/f") });
    EXPECT_EQ(run.ExitStatus, 4) << run.Err;
    EXPECT_TRUE(run.Err.starts_with("nyftp: get /f: ")) << run.Err;
    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error() << "\n" << FPeer.Transcript(0);
    EXPECT_EQ(FolderNames(FLocal), "f.part");
    EXPECT_TRUE(ReadWholeFile(FLocal / "f.part") == TBytePattern::Bytes(0, 400));
}

// A resume that cannot be right changes no file: a partial longer than the
// remote file, a refused REST, a partial that would replace a file unasked.
TEST_F(NyFtpScriptedTest, AGetContinueThatCannotGoOnLeavesEveryFileAsItWas)
{
    struct TRefusalCase {
        const char* Name;
        std::vector<std::pair<std::string, int64_t>> Files;
        // What the server is asked after the login; empty: nyftp does not connect.
        std::function<void(TScriptedPeer&)> Script;
        std::string Err;
        // 3: the local file does not fit; 1: the server refused.
        int ExitStatus;
    };
    const auto tooLarge = [](TScriptedPeer& peer) {
        TFtpScript::Login(peer).ExpectLine("SIZE f").Send("213 1000\r\n").ExpectLine("Quit");
    };
    const auto restRefused = [](TScriptedPeer& peer) {
        TFtpScript::Login(peer).ExpectLine("SIZE f").Send("213 1000\r\n").ExpectLine("EPSV");
        peer.Send(TScriptedPeer::ExtendedPassiveReply(peer.Port())).Accept().Use(0).ExpectLine("REST 400");
        peer.Send("502 REST not implemented.\r\n").ExpectLine("Quit");
    };
    const TRefusalCase cases[] = {
        { "PartialLongerThanTheFile", { { "f.part", 1200 } }, tooLarge,
            "nyftp: get /f: cannot continue: f.part holds 1200 bytes, more than the remote file's 1000\n", 3 },
        { "TargetLongerThanTheFile", { { "f", 1001 } }, tooLarge,
            "nyftp: get /f: cannot continue: f holds 1001 bytes, more than the remote file's 1000\n", 3 },
        { "RestRefusedForThePartFile", { { "f.part", 400 } }, restRefused, "nyftp: get /f: 502 REST not implemented.\n",
            1 },
        { "RestRefusedForTheTarget", { { "f", 400 } }, restRefused, "nyftp: get /f: 502 REST not implemented.\n", 1 },
        { "PartFileWouldReplaceTheTarget", { { "f", 10 }, { "f.part", 400 } }, {},
            "nyftp: get /f: Destination file already exists.\n", 3 },
    };
    for (const TRefusalCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TScriptedPeer peer;
        TTempDir local("nyftp");
        for (const auto& [name, size] : row.Files)
            WriteWholeFile(local / name, TBytePattern::Bytes(0, static_cast<size_t>(size)));
        if (row.Script)
            row.Script(peer);
        else
            peer.Accept().ReadUntilClose();
        peer.Start();
        TNyFtpRun run = RunNyFtp({ "get", "--continue", UrlOf(peer, "/f") }, local.Path(), 15000);
        EXPECT_EQ(run.ExitStatus, row.ExitStatus);
        EXPECT_EQ(run.Err, row.Err);
        if (row.Script)
            EXPECT_TRUE(peer.Finished()) << peer.Error() << "\n" << peer.Transcript(0);
        else
            EXPECT_EQ(peer.ConnectionCount(), 0u);
        std::string names;
        for (const auto& [name, size] : row.Files) {
            names += (names.empty() ? "" : " ") + name;
            EXPECT_TRUE(ReadWholeFile(local / name) == TBytePattern::Bytes(0, static_cast<size_t>(size))) << name;
        }
        EXPECT_EQ(FolderNames(local), names);
    }
}

// put --continue asks the remote file's size and sends only the rest: with
// APPE, or with REST and STOR where the server does not know APPE (500, 502).
TEST_F(NyFtpScriptedTest, PutContinueSendsWhatTheRemoteFileLacks)
{
    struct TUploadCase {
        const char* Name;
        std::string SizeReply;
        std::function<void(TScriptedPeer&)> Script;
        // From where the pattern arrives; -1: nothing is sent.
        int64_t Offset;
    };
    const auto append = [](TScriptedPeer& peer) { TFtpScript::OpenData(peer, true, "APPE f"); };
    const auto restAndStore = [](const std::string& refusal) {
        return [refusal](TScriptedPeer& peer) {
            peer.ExpectLine("EPSV").Send(TScriptedPeer::ExtendedPassiveReply(peer.Port())).Accept().Use(0);
            peer.ExpectLine("APPE f").Send(refusal);
            peer.ExpectLine("EPSV").Send(TScriptedPeer::ExtendedPassiveReply(peer.Port())).Accept().Use(0);
            peer.ExpectLine("REST 400").Send("350 Restarting\r\n").ExpectLine("STOR f").Send("150 go ahead\r\n").Use(2);
        };
    };
    const TUploadCase cases[] = {
        { "Append", "213 400\r\n", append, 400 },
        { "RestAndStoreAfter502", "213 400\r\n", restAndStore("502 APPE not implemented.\r\n"), 400 },
        { "RestAndStoreAfter500", "213 400\r\n", restAndStore("500 Unknown command.\r\n"), 400 },
        { "NoRemoteFile", "550 No such file.\r\n",
            [](TScriptedPeer& peer) { TFtpScript::OpenData(peer, true, "STOR f"); }, 0 },
        { "WholeAlready", "213 1000\r\n", {}, -1 },
    };
    WriteWholeFile(FLocal / "f", TBytePattern::Bytes(0, 1000));
    for (const TUploadCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TScriptedPeer peer;
        TFtpScript::Login(peer).ExpectLine("SIZE f").Send(row.SizeReply);
        if (row.Script) {
            row.Script(peer);
            peer.ReadUntilClose().Use(0).Send("226 stored\r\n");
        }
        peer.ExpectLine("Quit");
        peer.Start();
        TNyFtpRun run = RunNyFtp({ "put", "--continue", "f", UrlOf(peer, "/f") }, FLocal.Path(), 15000);
        EXPECT_EQ(run.ExitStatus, 0) << run.Err;
        EXPECT_TRUE(peer.Finished()) << peer.Error() << "\n" << peer.Transcript(0);
        if (row.Offset < 0) {
            EXPECT_EQ(peer.ConnectionCount(), 1u) << "no data connection";
        } else {
            EXPECT_TRUE(peer.Transcript(peer.ConnectionCount() - 1)
                == TBytePattern::Bytes(row.Offset, static_cast<size_t>(1000 - row.Offset)));
        }
    }
}

// A remote file longer than the local one, a refused REST or any other
// refusal of APPE ends the put with nothing stored.
TEST_F(NyFtpScriptedTest, APutContinueThatCannotGoOnStoresNothing)
{
    struct TRefusalCase {
        const char* Name;
        std::function<void(TScriptedPeer&)> Script;
        std::string Err;
        int ExitStatus;
    };
    const auto refuseAppend = [](const std::string& refusal) {
        return [refusal](TScriptedPeer& peer) {
            peer.Send("213 400\r\n").ExpectLine("EPSV").Send(TScriptedPeer::ExtendedPassiveReply(peer.Port()));
            peer.Accept().Use(0).ExpectLine("APPE f").Send(refusal);
        };
    };
    const TRefusalCase cases[] = {
        { "RemoteLongerThanLocal", [](TScriptedPeer& peer) { peer.Send("213 1001\r\n"); },
            "nyftp: put /f: cannot continue: the remote file holds 1001 bytes, more than the local file's 1000\n", 3 },
        { "RestRefused",
            [&](TScriptedPeer& peer) {
                refuseAppend("502 APPE not implemented.\r\n")(peer);
                peer.ExpectLine("EPSV").Send(TScriptedPeer::ExtendedPassiveReply(peer.Port())).Accept().Use(0);
                peer.ExpectLine("REST 400").Send("502 REST not implemented.\r\n");
            },
            "nyftp: put /f: 502 REST not implemented.\n", 1 },
        { "AppendRefusedOtherwise", refuseAppend("553 Not allowed.\r\n"), "nyftp: put /f: 553 Not allowed.\n", 1 },
    };
    WriteWholeFile(FLocal / "f", TBytePattern::Bytes(0, 1000));
    for (const TRefusalCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TScriptedPeer peer;
        TFtpScript::Login(peer).ExpectLine("SIZE f");
        row.Script(peer);
        peer.ExpectLine("Quit");
        peer.Start();
        TNyFtpRun run = RunNyFtp({ "put", "--continue", "f", UrlOf(peer, "/f") }, FLocal.Path(), 15000);
        EXPECT_EQ(run.ExitStatus, row.ExitStatus);
        EXPECT_EQ(run.Err, row.Err);
        EXPECT_TRUE(peer.Finished()) << peer.Error() << "\n" << peer.Transcript(0);
    }
}

// The URL's path is relative to the login directory: one CWD per folder, each
// decoded on its own, then the command on the last name; "/%2F" at the start
// begins with "CWD /". No command ever carries the path as a whole.
TEST_F(NyFtpScriptedTest, EachCommandWalksTheUrlsFoldersWithOneCwdEach)
{
    WriteWholeFile(FLocal / "up", "up!");
    WriteWholeFile(FLocal / "f.part", "ab");
    const auto cwd = [](TScriptedPeer& p, const std::string& folder) -> TScriptedPeer& {
        return p.ExpectLine("CWD " + folder).Send("250 ok\r\n");
    };
    struct TWalkCase {
        const char* Name;
        std::vector<std::string> Arguments;
        std::function<void(TScriptedPeer&)> Script;
        std::string Out;
    };
    const TWalkCase cases[] = {
        { "GetRelative", { "get", "/a/b/f", "-" },
            [&](TScriptedPeer& p) {
                cwd(cwd(p, "a"), "b").ExpectLine("SIZE f").Send("213 3\r\n");
                TFtpScript::OpenData(p, true, "retr f").Send("abc").Close().Use(0).Send("226 done\r\n");
            },
            "abc" },
        { "GetAbsolute", { "get", "/%2Fetc/x", "-" },
            [&](TScriptedPeer& p) {
                cwd(cwd(p, "/"), "etc").ExpectLine("SIZE x").Send("213 1\r\n");
                TFtpScript::OpenData(p, true, "retr x").Send("x").Close().Use(0).Send("226 done\r\n");
            },
            "x" },
        { "GetContinued", { "get", "--continue", "/a/f" },
            [&](TScriptedPeer& p) {
                cwd(p, "a").ExpectLine("SIZE f").Send("213 4\r\n").ExpectLine("EPSV");
                p.Send(TScriptedPeer::ExtendedPassiveReply(p.Port())).Accept().Use(0).ExpectLine("REST 2");
                p.Send("350 Restarting\r\n").ExpectLine("retr f").Send("150 go\r\n");
                p.Use(1).Send("cd").Close().Use(0).Send("226 done\r\n");
            },
            "" },
        { "EncodedSlashesStayInTheirSegment", { "rm", "/d%2Fe/f%2Fg" },
            [&](TScriptedPeer& p) { cwd(p, "d/e").ExpectLine("DELE f/g").Send("250 deleted\r\n"); }, "" },
        { "DoubledSlashesAddNothing", { "size", "/%2F//a//f" },
            [&](TScriptedPeer& p) { cwd(cwd(p, "/"), "a").ExpectLine("SIZE f").Send("213 5\r\n"); }, "5\n" },
        { "LsOfAFolder", { "ls", "/a/b" },
            [&](TScriptedPeer& p) {
                cwd(cwd(p, "a"), "b");
                TFtpScript::OpenData(p, true, "list").Send("l\r\n").Close().Use(0).Send("226 done\r\n");
            },
            "l\n" },
        { "NlstOfTheRoot", { "nlst", "/%2F" },
            [&](TScriptedPeer& p) {
                cwd(p, "/");
                TFtpScript::OpenData(p, true, "nlst").Send("n\r\n").Close().Use(0).Send("226 done\r\n");
            },
            "n\n" },
        { "NameListingByType", { "get", "/a/b/;type=d" },
            [&](TScriptedPeer& p) {
                cwd(cwd(p, "a"), "b");
                TFtpScript::OpenData(p, true, "nlst").Send("n\r\n").Close().Use(0).Send("226 done\r\n");
            },
            "n\n" },
        { "PutIntoAFolder", { "put", "up", "/a/" },
            [&](TScriptedPeer& p) {
                cwd(p, "a");
                TFtpScript::OpenData(p, true, "STOR up").ReadUntilClose().Use(0).Send("226 stored\r\n");
            },
            "" },
        { "Mkdir", { "mkdir", "/a/b/" },
            [&](TScriptedPeer& p) { cwd(p, "a").ExpectLine("MKD b").Send("257 \"/a/b\" created\r\n"); }, "" },
        { "MkdirParents", { "mkdir", "--parents", "/%2Fa/b/c" },
            [&](TScriptedPeer& p) {
                cwd(cwd(p, "/"), "a").ExpectLine("CWD b").Send("550 No such directory.\r\n");
                p.ExpectLine("MKD b").Send("257 \"/a/b\" created\r\n");
                cwd(p, "b").ExpectLine("CWD c").Send("550 No such directory.\r\n");
                cwd(p.ExpectLine("MKD c").Send("257 \"/a/b/c\" created\r\n"), "c");
            },
            "" },
        { "MkdirParentsOfAnExistingFolder", { "mkdir", "--parents", "/a/" }, [&](TScriptedPeer& p) { cwd(p, "a"); },
            "" },
        { "Rename", { "rename", "/a/f", "g h" },
            [&](TScriptedPeer& p) {
                cwd(p, "a").ExpectLine("RNFR f").Send("350 Ready for destination.\r\n");
                p.ExpectLine("RNTO g h").Send("250 Renamed.\r\n");
            },
            "" },
        { "PutCreatingFolders", { "put", "--create-dirs", "up", "/n/m/" },
            [&](TScriptedPeer& p) {
                p.ExpectLine("CWD n").Send("550 No such directory.\r\n");
                cwd(p.ExpectLine("MKD n").Send("257 \"n\" created\r\n"), "n");
                cwd(p, "m");
                TFtpScript::OpenData(p, true, "STOR up").ReadUntilClose().Use(0).Send("226 stored\r\n");
            },
            "" },
        { "PutContinued", { "put", "--continue", "up", "/%2Fa/g" },
            [&](TScriptedPeer& p) {
                cwd(cwd(p, "/"), "a").ExpectLine("SIZE g").Send("213 1\r\n");
                TFtpScript::OpenData(p, true, "APPE g").ReadUntilClose().Use(0).Send("226 stored\r\n");
            },
            "" },
    };
    for (const TWalkCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TScriptedPeer peer;
        row.Script(TFtpScript::Login(peer));
        peer.ExpectLine("Quit").ReadUntilClose();
        peer.Start();
        const std::vector<std::string> arguments = WithUrlBase(row.Arguments, UrlOf(peer, ""));
        TNyFtpRun run = RunNyFtp(arguments, FLocal.Path(), 15000);
        EXPECT_EQ(run.ExitStatus, 0) << run.Err;
        EXPECT_EQ(run.Out, row.Out);
        EXPECT_TRUE(peer.Finished()) << peer.Error() << "\n" << peer.Transcript(0);
    }
    EXPECT_EQ(ReadWholeFile(FLocal / "f"), "abcd");
}

// A refused MKD or RNFR ends the run: no CWD into a folder that is not
// there, no RNTO after a refused RNFR.
TEST_F(NyFtpScriptedTest, ARefusedMkdirOrRnfrEndsTheRunWithTheServersReply)
{
    struct TRefusalCase {
        const char* Name;
        std::vector<std::string> Arguments;
        std::function<void(TScriptedPeer&)> Script;
        std::string Err;
    };
    const TRefusalCase cases[] = {
        { "MkdirParents", { "mkdir", "--parents", "/a/b" },
            [](TScriptedPeer& p) {
                p.ExpectLine("CWD a").Send("550 No such directory.\r\n");
                p.ExpectLine("MKD a").Send("550 Permission denied.\r\n");
            },
            "nyftp: mkdir /a/b: 550 Permission denied.\n" },
        { "Rename", { "rename", "/f", "g" },
            [](TScriptedPeer& p) { p.ExpectLine("RNFR f").Send("550 No such file.\r\n"); },
            "nyftp: rename /f: 550 No such file.\n" },
    };
    for (const TRefusalCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TScriptedPeer peer;
        row.Script(TFtpScript::Login(peer));
        peer.ExpectLine("Quit").ReadUntilClose();
        peer.Start();
        const std::vector<std::string> arguments = WithUrlBase(row.Arguments, UrlOf(peer, ""));
        TNyFtpRun run = RunNyFtp(arguments, FLocal.Path(), 15000);
        EXPECT_EQ(run.ExitStatus, 1);
        EXPECT_EQ(run.Err, row.Err);
        EXPECT_TRUE(peer.Finished()) << peer.Error() << "\n" << peer.Transcript(0);
    }
}

// A refused CWD ends the walk: nothing of the command follows it.
TEST_F(NyFtpScriptedTest, ARefusedCwdEndsTheRunBeforeTheCommand)
{
    TFtpScript::Login(FPeer)
        .ExpectLine("CWD a")
        .Send("250 ok\r\n")
        .ExpectLine("CWD b")
        .Send("550 No such directory.\r\n");
    FPeer.ExpectLine("Quit").ReadUntilClose();
    FPeer.Start();
    TNyFtpRun run = Run({ "get", Url("/a/b/f"), "-" });
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Err, "nyftp: get /a/b/f: 550 No such directory.\n");
    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error() << "\n" << FPeer.Transcript(0);
}

// A segment that decodes to CR, LF or NUL would end the command line early:
// refused before nyftp connects.
TEST_F(NyFtpScriptedTest, APathSegmentHoldingALineBreakIsRefusedBeforeConnecting)
{
    FPeer.Accept().ReadUntilClose();
    FPeer.Start();
    for (const std::string path : { "/a%0D%0ADELE%20x/f", "/f%0A", "/d%00/;type=d" }) {
        SCOPED_TRACE(path);
        TNyFtpRun run = Run({ "get", Url(path), "-" });
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_EQ(run.Err, "nyftp: usage: the URL's path holds CR, LF or NUL, which cannot go into an FTP command\n");
    }
    EXPECT_EQ(FPeer.ConnectionCount(), 0u);
}

// What a command line puts on the wire, and how the run ends: the password each form of the URL
// and --password-file sends, a SOCKS 5 greeting for a user without a password, the command and
// path of a listing or a removal, the transfer type, and a download to standard output cut short.
// "{peer}" in an argument is the scripted server's host and port (or the proxy's).
TEST_F(NyFtpScriptedTest, EachCommandLineSendsWhatItSays)
{
    WriteWholeFile(FLocal / "pw", "file-secret\n");
    const auto size = [](TFtpLogin login) {
        return [login](TScriptedPeer& p) { TFtpScript::Login(p, login).ExpectLine("SIZE f").Send("213 5\r\n"); };
    };
    const auto shortDownload = [](const std::string& finalReply) {
        return [finalReply](TScriptedPeer& p) {
            TFtpScript::Login(p).ExpectLine("SIZE f").Send("213 1000\r\n");
            TFtpScript::OpenData(p, true, "retr f").SendPattern(400).Close().Use(0).Send(finalReply);
        };
    };
    const std::string proxiedHost = "server.invalid";
    struct TWireCase {
        const char* Name;
        std::vector<std::string> Arguments;
        // Without it, nyftp must not connect at all.
        std::function<void(TScriptedPeer&)> Script;
        int ExitStatus;
        std::string Out;
        // Standard error as a whole; with --trace, the rule for the PASS line is checked instead.
        std::string Err;
        // The bytes the client's side of the connection must begin with; empty: not checked.
        std::string SentFirst {};
    };
    const TWireCase cases[] = {
        { "PasswordOfTheUrl", { "--trace", "size", "ftp://u:url%40secret@{peer}/f" },
            size({ .User = "u", .Password = "url@secret" }), 0, "5\n", "" },
        { "PasswordFileOverTheUrls", { "--trace", "--password-file", "pw", "size", "ftp://u:url-secret@{peer}/f" },
            size({ .User = "u", .Password = "file-secret" }), 0, "5\n", "" },
        // The anonymous password goes with the anonymous user only.
        { "UserWithoutPassword", { "--trace", "size", "ftp://u@{peer}/f" }, size({ .User = "u", .Password = "" }), 0,
            "5\n", "" },
        { "NoUserIsAnonymous", { "--trace", "size", "ftp://{peer}/f" },
            size({ .User = "anonymous", .Password = "nyftp@localhost" }), 0, "5\n", "" },
        // A user without a password still asks for the user-name method, with an empty password.
        { "Socks5UserAlone", { "--socks5", "{peer}", "--socks-user", "u", "size", "ftp://" + proxiedHost + "/f" },
            [&](TScriptedPeer& p) {
                p.ReadBytes(3).Send(std::string { 5, 2 }).ReadBytes(4).Send(std::string { 1, 0 });
                p.ReadBytes(7 + proxiedHost.size()).Send(std::string { 5, 0, 0, 1, 127, 0, 0, 1, 0, 21 });
                size({})(p);
            },
            0, "5\n", "",
            std::string { 5, 1, 2 } + std::string { 1, 1, 'u', 0 } + std::string { 5, 1, 0, 3, 14 } + proxiedHost
                + std::string { 0, 21 } },
        { "LsOfTheLoginDirectory", { "ls", "ftp://{peer}/" },
            [](TScriptedPeer& p) {
                TFtpScript::OpenData(TFtpScript::Login(p), true, "list")
                    .Send("l\r\n")
                    .Close()
                    .Use(0)
                    .Send("226 done\r\n");
            },
            0, "l\n", "" },
        { "RmdirWithTrailingSlash", { "rmdir", "ftp://{peer}/a/b/" },
            [](TScriptedPeer& p) {
                TFtpScript::Login(p).ExpectLine("CWD a").Send("250 ok\r\n").ExpectLine("RMD b").Send("250 removed\r\n");
            },
            0, "", "" },
        { "RmdirWithoutTrailingSlash", { "rmdir", "ftp://{peer}/a/b" },
            [](TScriptedPeer& p) {
                TFtpScript::Login(p).ExpectLine("CWD a").Send("250 ok\r\n").ExpectLine("RMD b").Send("250 removed\r\n");
            },
            0, "", "" },
        { "AsciiOption", { "--ascii", "get", "ftp://{peer}/f", "-" },
            [](TScriptedPeer& p) {
                TFtpScript::Login(p, { .Type = "A" }).ExpectLine("SIZE f").Send("213 6\r\n");
                TFtpScript::OpenData(p, true, "retr f").Send("a\r\nb\r\n").Close().Use(0).Send("226 done\r\n");
            },
            0, "a\nb\n", "" },
        // The local name would be the folder above: refused before a connection is made.
        { "DotDotBaseName", { "get", "ftp://{peer}/d/.." }, nullptr, 2, "",
            "nyftp: get /d/..: no local file name in the URL's path; give LOCAL\n" },
        // Without retries (which go on with REST): the failure as it stands.
        { "ShortDownloadToStandardOutput", { "--retries", "0", "get", "ftp://{peer}/f", "-" },
            shortDownload("226 done\r\n"), 4, TBytePattern::Bytes(0, 400),
            "nyftp: get /f: Download incomplete: 400 of 1000 bytes\n" },
        { "DownloadToStandardOutputEndedWith451", { "--retries", "0", "get", "ftp://{peer}/f", "-" },
            shortDownload("451 Local error in processing.\r\n"), 1, TBytePattern::Bytes(0, 400),
            "nyftp: get /f: 451 Local error in processing.\n" },
    };
    for (const TWireCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TScriptedPeer peer;
        if (row.Script) {
            row.Script(peer);
            peer.ExpectLine("Quit").ReadUntilClose();
        } else {
            peer.Accept().ReadUntilClose();
        }
        peer.Start();
        std::vector<std::string> arguments = row.Arguments;
        bool traced = false;
        for (std::string& argument : arguments) {
            traced = traced || argument == "--trace";
            const size_t at = argument.find("{peer}");
            if (at != std::string::npos)
                argument.replace(at, 6, "127.0.0.1:" + std::to_string(peer.Port()));
        }
        TNyFtpRun run = RunNyFtp(arguments, FLocal.Path(), 15000);
        EXPECT_EQ(run.ExitStatus, row.ExitStatus) << run.Err;
        EXPECT_TRUE(run.Out == row.Out) << run.Out.size() << " bytes on standard output";
        if (traced)
            EXPECT_EQ(PassLines(run.Err), std::vector<std::string> { "Sent: pass ***<EOL>" }) << run.Err;
        else
            EXPECT_EQ(run.Err, row.Err);
        EXPECT_EQ(run.Err.find("secret"), std::string::npos) << run.Err;
        if (row.Script) {
            EXPECT_TRUE(peer.Finished()) << peer.Error() << "\n" << peer.Transcript(0);
            EXPECT_EQ(peer.Transcript(0).substr(0, row.SentFirst.size()), row.SentFirst);
        } else {
            EXPECT_EQ(peer.ConnectionCount(), 0u);
        }
    }
}
// Four servers that each send a part of their file and then stall, so that
// the four sessions are all in the middle of their transfer: a signal or the
// time limit ends every one, each file with its line and its partial kept.
TEST_F(NyFtpScriptedTest, ASignalOrTheTimeLimitEndsEverySessionOfAParallelRun)
{
    constexpr size_t Sessions = 4;
    struct TStopCase {
        const char* Name;
        std::vector<std::string> Options;
        int Signal;
        int ExitStatus;
        std::string Reason;
    };
    const TStopCase cases[] = {
        { "Sigint", {}, SIGINT, 130, "interrupted by SIGINT" },
        { "MaxTime", { "--max-time", "2" }, 0, 4, "time limit ran out: the run took longer than 2 s" },
    };
    for (const TStopCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TTempDir local("nyftp");
        std::vector<std::unique_ptr<TScriptedPeer>> peers;
        std::vector<std::string> arguments = row.Options;
        arguments.insert(arguments.end(), { "--parallel", std::to_string(Sessions), "get" });
        for (size_t n = 0; n < Sessions; ++n) {
            peers.push_back(std::make_unique<TScriptedPeer>());
            const std::string name = "f" + std::to_string(n);
            StartDownload(*peers.back(), name, 100000).SendPattern(1000).Wait(30000);
            peers.back()->Start();
            arguments.push_back(UrlOf(*peers.back(), "/" + name));
        }
        auto allStarted = [&local] {
            size_t started = 0;
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(local.Path(), error))
                if (entry.is_regular_file(error) && entry.file_size(error) >= 1000)
                    ++started;
            return started == Sessions;
        };
        std::function<bool()> signalWhen;
        if (row.Signal != 0)
            signalWhen = allStarted;
        TNyFtpRun run = RunNyFtp(
            arguments, local.Path(), { .DeadlineMs = 15000, .Signal = row.Signal, .SignalWhen = signalWhen });
        EXPECT_FALSE(run.Killed);
        EXPECT_EQ(run.ExitStatus, row.ExitStatus) << run.Err;
        for (size_t n = 0; n < Sessions; ++n)
            EXPECT_NE(run.Err.find("nyftp: get /f" + std::to_string(n) + ": " + row.Reason + "\n"), std::string::npos)
                << run.Err;
        EXPECT_NE(run.Err.find("\nnyftp: 0 of 4 files, 4000 bytes in "), std::string::npos) << run.Err;
        EXPECT_EQ(CountOf(run.Err, "\n"), 5u) << run.Err;
        EXPECT_EQ(FolderNames(local), "f0.part f1.part f2.part f3.part");
    }
}

// A 421 ends the session at once: the server answers the 6th of 20 RETRs
// with it and closes, and without retries the 7th file logs in again rather
// than going down the closing connection; only the 6th is lost.
TEST_F(NyFtpScriptedTest, A421MidBatchLosesOnlyItsFileAndTheNextOneLogsInAgain)
{
    auto name = [](int n) { return std::string("f") + (n < 10 ? "0" : "") + std::to_string(n); };
    auto download = [this, &name](int n, size_t control) {
        FPeer.ExpectLine("SIZE " + name(n)).Send("213 2\r\n");
        TFtpScript::OpenData(FPeer, true, "retr " + name(n)).Send("f" + std::to_string(n % 10)).Close().Use(control);
        FPeer.Send("226 done\r\n");
    };
    TFtpScript::Login(FPeer).ExpectLine("PWD").Send("257 \"/\" is current\r\n");
    for (int n = 1; n <= 5; ++n)
        download(n, 0);
    FPeer.ExpectLine("SIZE f06").Send("213 2\r\n");
    TFtpScript::DataPort(FPeer, true).Accept().Use(0);
    FPeer.ExpectLine("retr f06").Send("421 Timeout.\r\n").Close();
    // The control connection (0), five data connections and the refused one's: the new login is the 8th.
    const size_t again = 7;
    TFtpScript::Login(FPeer.Accept()).ExpectLine("PWD").Send("257 \"/\" is current\r\n");
    for (int n = 7; n <= 20; ++n)
        download(n, again);
    FPeer.ExpectLine("Quit");
    FPeer.Start();
    std::vector<std::string> arguments { "--retries", "0", "get" };
    for (int n = 1; n <= 20; ++n)
        arguments.push_back(Url("/" + name(n)));

    const TNyFtpRun run = Run(arguments);

    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error();
    EXPECT_NE(run.ExitStatus, 0) << run.Err;
    EXPECT_NE(run.Err.find("nyftp: get /f06: 421 Timeout.\n"), std::string::npos) << run.Err;
    EXPECT_EQ(CountOf(run.Err, "nyftp: get "), 1u) << run.Err;
    EXPECT_NE(run.Err.find("nyftp: 19 of 20 files, 38 bytes in "), std::string::npos) << run.Err;
    for (int n = 1; n <= 20; ++n)
        EXPECT_EQ(std::filesystem::exists(FLocal / name(n)), n != 6) << n;
}

// The run's status is the highest of every session's: here the only failure
// is the second session's (f2 refused), while the first session, held in its
// file until then, succeeds.
TEST_F(NyFtpScriptedTest, AParallelRunExitsWithALaterSessionsFailure)
{
    TFtpScript::Login(FPeer).ExpectLine("PWD").Send("257 \"/\" is current\r\n");
    TFtpScript::Login(FPeer.Accept()).ExpectLine("PWD").Send("257 \"/\" is current\r\n");
    FPeer.ExpectLine("SIZE f2").Send("550 f2: no such file.\r\n");
    TFtpScript::DataPort(FPeer, true).Accept().Use(1);
    FPeer.ExpectLine("retr f2").Send("550 f2: no such file.\r\n").ExpectLine("Quit");
    FPeer.Use(0).ExpectLine("SIZE f1").Send("213 2\r\n");
    TFtpScript::OpenData(FPeer, true, "retr f1").Send("f1").Close().Use(0).Send("226 done\r\n").ExpectLine("Quit");
    FPeer.Start();

    const TNyFtpRun run = Run({ "--parallel", "2", "get", Url("/f1"), Url("/f2") });

    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error();
    EXPECT_EQ(run.ExitStatus, 1) << run.Err;
    EXPECT_NE(run.Err.find("nyftp: get /f2: 550 f2: no such file.\n"), std::string::npos) << run.Err;
    EXPECT_EQ(ReadWholeFile(FLocal / "f1"), "f1");
    EXPECT_FALSE(std::filesystem::exists(FLocal / "f2"));
}

// A server that takes one login and refuses the next session's (421 at the
// greeting): that session leaves its file to the one logged in, which moves
// both; a warning says so, and the run succeeds.
TEST_F(NyFtpScriptedTest, ASecondLoginTheServerRefusesLeavesItsFileToTheFirstSession)
{
    // The second session connects once the first has logged in, while the
    // first waits for its PWD's answer.
    TFtpScript::Login(FPeer).Accept().Send("421 Too many connections.\r\n").Close().Use(0);
    FPeer.ExpectLine("PWD").Send("257 \"/\"\r\n").ExpectLine("SIZE a").Send("213 3\r\n");
    TFtpScript::OpenData(FPeer, true, "retr a").Send("aaa").Close().Use(0).Send("226 done\r\n");
    FPeer.ExpectLine("SIZE b").Send("213 2\r\n");
    TFtpScript::OpenData(FPeer, true, "retr b").Send("bb").Close().Use(0).Send("226 done\r\n");
    FPeer.ExpectLine("Quit").ReadUntilClose();
    FPeer.Start();

    TNyFtpRun run = Run({ "--parallel", "2", "get", Url("/a"), Url("/b") });

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error() << "\n" << FPeer.Transcript(0);
    EXPECT_EQ(ReadWholeFile(FLocal / "a"), "aaa");
    EXPECT_EQ(ReadWholeFile(FLocal / "b"), "bb");
    EXPECT_EQ(run.Err.rfind("nyftp: warning: login anonymous@127.0.0.1:" + std::to_string(FPeer.Port())
                      + ": 421 Too many connections.; the sessions logged in there take its files\n"
                        "nyftp: 2 of 2 files, 5 bytes in ",
                  0),
        0u)
        << run.Err;
}

// Four sessions on a server that takes two: the 3rd and 4th logins get 421.
// The first session moves its file and the two handed back while the second
// waits for its PWD, then the second moves its own: every file once, one
// line for the limit, and the run succeeds.
TEST_F(NyFtpScriptedTest, FourSessionsOnAServerRefusingTheThirdLoginMoveEveryFileOnce)
{
    TFtpScript::Login(FPeer).ExpectLine("PWD").Send("257 \"/\"\r\n");
    TFtpScript::Login(FPeer.Accept()).ExpectLine("PWD");
    for (int refused = 0; refused < 2; ++refused)
        FPeer.Accept().Send("421 Too many connections.\r\n").Close();
    const auto download = [this](size_t control) {
        FPeer.Use(control).ExpectLinePrefix("SIZE f").Send("213 2\r\n");
        TFtpScript::DataPort(FPeer, true).ExpectLinePrefix("retr f").Send("150 Opening data connection.\r\n");
        TFtpScript::DataConnection(FPeer, true).Send("xx").Close().Use(control).Send("226 done\r\n");
    };
    for (int file = 0; file < 3; ++file)
        download(0);
    FPeer.ExpectLine("Quit").Use(1).Send("257 \"/\"\r\n");
    download(1);
    FPeer.ExpectLine("Quit");
    FPeer.Start();

    const TNyFtpRun run = Run({ "--parallel", "4", "get", Url("/f1"), Url("/f2"), Url("/f3"), Url("/f4") });

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error();
    const std::string commands = FPeer.Transcript(0) + FPeer.Transcript(1);
    for (const char* name : { "f1", "f2", "f3", "f4" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadWholeFile(FLocal / name), "xx");
        EXPECT_EQ(CountOf(commands, std::string("retr ") + name + "\r\n"), 1u) << commands;
    }
    EXPECT_EQ(run.Err.rfind("nyftp: warning: login anonymous@127.0.0.1:" + std::to_string(FPeer.Port())
                      + ": 421 Too many connections.; the sessions logged in there take its files\n"
                        "nyftp: 4 of 4 files, 8 bytes in ",
                  0),
        0u)
        << run.Err;
    EXPECT_EQ(CountOf(run.Err, "\n"), 2u) << "the limit's line and the summary: " << run.Err;
}

// One session's server falls silent while the other's trickles on: the
// silent one's timeout ends both, the other's line naming why.
TEST_F(NyFtpScriptedTest, OneSessionsTimeoutEndsTheOtherSessionsToo)
{
    TScriptedPeer trickling;
    StartDownload(FPeer, "silent", 1000).SendPattern(10).Wait(30000);
    StartDownload(trickling, "busy", 1000).SendInChunks(TBytePattern::Bytes(0, 1000), 1, 50);
    FPeer.Start();
    trickling.Start();

    TNyFtpRun run = Run({ "--timeout", "2", "--parallel", "2", "get", Url("/silent"), UrlOf(trickling, "/busy") });

    EXPECT_FALSE(run.Killed);
    EXPECT_EQ(run.ExitStatus, 4) << run.Err;
    EXPECT_NE(run.Err.find("nyftp: get /silent: timed out: nothing moved for 2 s\n"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("nyftp: get /busy: stopped: another session timed out (nothing moved for 2 s)\n"),
        std::string::npos)
        << run.Err;
    EXPECT_EQ(CountOf(run.Err, "\n"), 3u) << run.Err;
    EXPECT_EQ(FolderNames(FLocal), "busy.part silent.part");
}

// Names that would leave the local folder come in a listing beside a good
// file: each is refused with its own line, the good file still arrives, and
// nothing is asked for or written outside the folder.
TEST_F(NyFtpScriptedTest, AMirrorRefusesListedNamesThatWouldLeaveTheLocalFolder)
{
    const std::string listing = "-rw-r--r-- 1 u g 4 Dec 30 10:00 good.txt\r\n"
                                "-rw-r--r-- 1 u g 6 Dec 30 10:00 ../x\r\n"
                                "-rw-r--r-- 1 u g 6 Dec 30 10:00 a/b\r\n"
                                "-rw-r--r-- 1 u g 6 Dec 30 10:00 /etc/passwd\r\n"
                                "-rw-r--r-- 1 u g 6 Dec 30 10:00 ..\r\n"
                                "drwxr-xr-x 2 u g 6 Dec 30 10:00 ../up\r\n";
    // The session that walks and plans, then the one that downloads (connections 2 and 3).
    TFtpScript::Login(FPeer).ExpectLine("PWD").Send("257 \"/\" is current\r\n");
    FPeer.ExpectLine("CWD /").Send("250 ok\r\n");
    TFtpScript::OpenData(FPeer, true, "list").Send(listing).Close().Use(0).Send("226 done\r\n").ExpectLine("Quit");
    TFtpScript::Login(FPeer.Accept()).ExpectLine("SIZE good.txt").Send("213 4\r\n");
    TFtpScript::OpenData(FPeer, true, "retr good.txt").Send("good").Close().Use(2).Send("226 done\r\n");
    FPeer.ExpectLine("Quit");
    FPeer.Start();

    const TNyFtpRun run = Run({ "mirror", Url("/"), "in" });

    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error();
    EXPECT_EQ(run.ExitStatus, 1) << run.Err;
    for (const char* name : { "../x", "a/b", "/etc/passwd", "..", "../up" })
        EXPECT_NE(run.Err.find(std::string("nyftp: mirror ") + name + ": refused: "), std::string::npos) << name << "\n"
                                                                                                         << run.Err;
    // The summary comes last, and counts the refused names among the failures.
    EXPECT_NE(run.Err.find("\nnyftp: 1 of 1 files, 4 bytes in "), std::string::npos) << run.Err;
    EXPECT_TRUE(run.Err.ends_with(", 5 failed\n")) << run.Err;
    EXPECT_EQ(FolderNames(FLocal), "in");
    EXPECT_EQ(ReadWholeFile(FLocal / "in/good.txt"), "good");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FLocal / "in"), {}), 1);
}

// A server that lists a link to a folder above as a folder: the walk stops
// 64 levels down with one line naming the folder, and the rest still goes.
TEST_F(NyFtpScriptedTest, AMirrorStopsWalkingAFolderLoop)
{
    const std::string loop = "drwxr-xr-x 2 u g 6 Dec 30 10:00 loop\r\n";
    TFtpScript::Login(FPeer).ExpectLine("PWD").Send("257 \"/\" is current\r\n");
    std::string folder = "/";
    for (int depth = 0; depth <= 64; ++depth) {
        FPeer.ExpectLine("CWD " + folder).Send("250 ok\r\n");
        TFtpScript::OpenData(FPeer, true, "list")
            .Send(depth == 0 ? loop + "-rw-r--r-- 1 u g 4 Dec 30 10:00 good.txt\r\n" : loop)
            .Close()
            .Use(0)
            .Send("226 done\r\n");
        folder += depth == 0 ? "loop" : "/loop";
    }
    FPeer.ExpectLine("Quit");
    const size_t transfer = 1 + 65;
    TFtpScript::Login(FPeer.Accept()).ExpectLine("SIZE good.txt").Send("213 4\r\n");
    TFtpScript::OpenData(FPeer, true, "retr good.txt").Send("good").Close().Use(transfer).Send("226 done\r\n");
    FPeer.ExpectLine("Quit");
    FPeer.Start();

    const TNyFtpRun run = Run({ "mirror", Url("/"), "in" });

    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error();
    EXPECT_EQ(run.ExitStatus, 1) << run.Err;
    std::string deepest = "loop";
    for (int depth = 1; depth <= 64; ++depth)
        deepest += "/loop";
    EXPECT_EQ(CountOf(run.Err, "nyftp: mirror "), 1u) << run.Err;
    EXPECT_NE(run.Err.find("nyftp: mirror " + deepest + ": refused: more than 64 folder levels"), std::string::npos)
        << run.Err;
    EXPECT_TRUE(run.Err.ends_with(", 1 failed\n")) << run.Err;
    EXPECT_EQ(ReadWholeFile(FLocal / "in/good.txt"), "good");
    EXPECT_TRUE(std::filesystem::is_directory(FLocal / ("in/" + deepest.substr(0, deepest.size() - 5))));
}

// A removal the server refuses is its own line before the summary, which
// comes last and counts it among the failures.
TEST_F(NyFtpScriptedTest, AMirrorsRefusedRemovalComesBeforeTheSummary)
{
    std::filesystem::create_directory(FLocal / "up");
    TFtpScript::Login(FPeer).ExpectLine("PWD").Send("257 \"/\" is current\r\n");
    FPeer.ExpectLine("CWD /").Send("250 ok\r\n");
    TFtpScript::OpenData(FPeer, true, "list")
        .Send("-rw-r--r-- 1 u g 3 Dec 30 10:00 old.txt\r\n")
        .Close()
        .Use(0)
        .Send("226 done\r\n")
        .ExpectLine("Quit");
    TFtpScript::Login(FPeer.Accept()).ExpectLine("PWD").Send("257 \"/\" is current\r\n");
    FPeer.ExpectLine("DELE /old.txt").Send("550 not yours\r\n").ExpectLine("Quit");
    FPeer.Start();

    const TNyFtpRun run = Run({ "mirror", "--reverse", "--delete", "up", Url("/") });

    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error() << "\n" << FPeer.Transcript(2);
    EXPECT_EQ(run.ExitStatus, 1) << run.Err;
    const size_t removal = run.Err.find("nyftp: rm old.txt: 550 not yours\n");
    const size_t summary = run.Err.find("nyftp: 0 of 0 files, 0 bytes in ");
    ASSERT_NE(removal, std::string::npos) << run.Err;
    ASSERT_NE(summary, std::string::npos) << run.Err;
    EXPECT_LT(removal, summary) << run.Err;
    EXPECT_TRUE(run.Err.ends_with(", 1 failed\n")) << run.Err;
}

// With --delete, what the source's walk could not see stays on the target:
// a remote folder refused with 550 keeps its local copy, and a local link
// that leads nowhere keeps its remote counterpart; the rest still goes.
TEST_F(NyFtpScriptedTest, AMirrorsDeleteSparesWhatTheWalkCouldNotSee)
{
    std::filesystem::create_directories(FLocal / "in/locked/sub");
    WriteWholeFile(FLocal / "in/locked/sub/mine.txt", "mine");
    WriteWholeFile(FLocal / "in/stray.txt", "stray");
    std::filesystem::create_directory(FLocal / "up");
    std::filesystem::create_symlink(FLocal / "nowhere", FLocal / "up/dangling");
    // The download's walk (connections 0 and 1), then the upload's walk (2 and 3) and removals (4).
    TFtpScript::Login(FPeer).ExpectLine("PWD").Send("257 \"/\" is current\r\n");
    FPeer.ExpectLine("CWD /").Send("250 ok\r\n");
    TFtpScript::OpenData(FPeer, true, "list")
        .Send("drwxr-xr-x 2 u g 6 Dec 30 10:00 locked\r\n")
        .Close()
        .Use(0)
        .Send("226 done\r\n");
    FPeer.ExpectLine("CWD /locked").Send("550 permission denied\r\n").ExpectLine("Quit");
    TFtpScript::Login(FPeer.Accept()).ExpectLine("PWD").Send("257 \"/\" is current\r\n");
    FPeer.ExpectLine("CWD /").Send("250 ok\r\n");
    TFtpScript::OpenData(FPeer, true, "list")
        .Send("-rw-r--r-- 1 u g 3 Dec 30 10:00 dangling\r\n-rw-r--r-- 1 u g 3 Dec 30 10:00 old.txt\r\n")
        .Close()
        .Use(2)
        .Send("226 done\r\n")
        .ExpectLine("Quit");
    TFtpScript::Login(FPeer.Accept()).ExpectLine("PWD").Send("257 \"/\" is current\r\n");
    FPeer.ExpectLine("DELE /old.txt").Send("250 gone\r\n").ExpectLine("Quit");
    FPeer.Start();

    const TNyFtpRun down = Run({ "mirror", "--delete", Url("/"), "in" });
    EXPECT_EQ(down.ExitStatus, 1) << down.Err;
    EXPECT_NE(down.Err.find("nyftp: mirror locked: 550 permission denied\n"), std::string::npos) << down.Err;
    EXPECT_TRUE(std::filesystem::exists(FLocal / "in/locked/sub/mine.txt"));
    EXPECT_FALSE(std::filesystem::exists(FLocal / "in/stray.txt"));

    const TNyFtpRun up = Run({ "mirror", "--reverse", "--follow-links", "--delete", "up", Url("/") });
    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error() << "\n" << FPeer.Transcript(4);
    EXPECT_EQ(up.ExitStatus, 3) << up.Err;
    EXPECT_NE(up.Err.find("nyftp: mirror dangling: "), std::string::npos) << up.Err;
    EXPECT_TRUE(up.Err.ends_with(", 1 failed\n")) << up.Err;
}

// A listing refused with 450 is a folder the mirror's walk did not see, as
// one refused with 550 is (only ls reads 450 as an empty folder): with
// --delete nothing below it goes, its line names it, and the status is a
// refusal's; what the walk did see still has its removals.
TEST_F(NyFtpScriptedTest, AMirrorsWalkTakesAListing450ForAFolderNotSeen)
{
    struct TFormCase {
        const char* Name;
        std::string Features;
        std::string Command;
        std::string SubFolderLine;
    };
    const TFormCase forms[] = {
        { "List", FtpFeaturesWithoutMlst, "list", "drwxr-xr-x 2 u g 6 Dec 30 10:00 sub\r\n" },
        { "Mlsd", FtpFeaturesWithMlst, "MLSD", "type=dir;modify=20261230100000; sub\r\n" },
    };
    for (const TFormCase& form : forms) {
        for (const bool root : { true, false }) {
            for (const std::string reply : { "450 No files found.", "550 No such directory." }) {
                SCOPED_TRACE(std::string(form.Name) + (root ? " root " : " sub ") + reply);
                TTempDir local("nyftp");
                std::filesystem::create_directories(local / "in/sub");
                WriteWholeFile(local / "in/sub/mine.txt", "mine");
                WriteWholeFile(local / "in/stray.txt", "stray");
                TScriptedPeer peer;
                TFtpScript::Login(peer, { .Features = form.Features })
                    .ExpectLine("PWD")
                    .Send("257 \"/\" is current\r\n");
                peer.ExpectLine("CWD /").Send("250 ok\r\n");
                if (!root) {
                    TFtpScript::OpenData(peer, true, form.Command)
                        .Send(form.SubFolderLine)
                        .Close()
                        .Use(0)
                        .Send("226 done\r\n");
                    peer.ExpectLine("CWD /sub").Send("250 ok\r\n");
                }
                TFtpScript::DataPort(peer, true).Accept().Use(0);
                peer.ExpectLine(form.Command).Send(reply + "\r\n").ExpectLine("Quit");
                peer.Start();

                const TNyFtpRun run = RunNyFtp({ "mirror", "--delete", UrlOf(peer, "/"), "in" }, local.Path(), 15000);

                EXPECT_TRUE(peer.Finished()) << peer.Error();
                EXPECT_EQ(run.ExitStatus, 1) << run.Err;
                EXPECT_NE(run.Err.find("nyftp: mirror " + std::string(root ? "." : "sub") + ": " + reply + "\n"),
                    std::string::npos)
                    << run.Err;
                EXPECT_TRUE(run.Err.ends_with(", 1 failed\n")) << run.Err;
                EXPECT_EQ(ReadWholeFile(local / "in/sub/mine.txt"), "mine");
                EXPECT_EQ(std::filesystem::exists(local / "in/stray.txt"), root);
            }
        }
    }
}

// --max-time bounds the whole mirror: the walk took most of it, and the
// download, short enough on its own, runs out of what is left; the run,
// stopped, removes nothing.
TEST_F(NyFtpScriptedTest, AMirrorsMaxTimeCountsTheWalkAndTheTransfersTogether)
{
    std::filesystem::create_directory(FLocal / "in");
    WriteWholeFile(FLocal / "in/stray.txt", "stray");
    TFtpScript::Login(FPeer).ExpectLine("PWD").Send("257 \"/\" is current\r\n");
    FPeer.ExpectLine("CWD /").Send("250 ok\r\n");
    TFtpScript::OpenData(FPeer, true, "list")
        .Wait(2000)
        .Send("-rw-r--r-- 1 u g 1000 Dec 30 10:00 slow.bin\r\n")
        .Close()
        .Use(0)
        .Send("226 done\r\n")
        .ExpectLine("Quit");
    TFtpScript::Login(FPeer.Accept()).ExpectLine("SIZE slow.bin").Send("213 1000\r\n");
    TFtpScript::OpenData(FPeer, true, "retr slow.bin")
        .SendInChunks(TBytePattern::Bytes(0, 1000), 25, 50)
        .Close()
        .Use(2)
        .Send("226 done\r\n");
    FPeer.Start();

    const TNyFtpRun run = Run({ "--timeout", "10", "--max-time", "3", "mirror", "--delete", Url("/"), "in" });

    EXPECT_EQ(run.ExitStatus, 4) << run.Err;
    EXPECT_NE(run.Err.find(": time limit ran out: the run took longer than 3 s\n"), std::string::npos) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(FLocal / "in/slow.bin"));
    EXPECT_EQ(ReadWholeFile(FLocal / "in/stray.txt"), "stray");
}
