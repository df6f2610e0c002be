// nyftp tries a file again after a transient failure (a dropped control connection, a reset data
// connection, a 4xx reply), going on from where it stopped, and never after a permanent one.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BytePattern.h"
#include "FtpScript.h"
#include "FtpServerFixture.h"
#include "NyFtpRunner.h"
#include "NyFtpServerCase.h"
#include "ScriptedPeer.h"
#include "TempDir.h"
#include "VsftpdFixture.h"

using namespace std::chrono_literals;

namespace {
const std::string Aborted = "426 Connection closed; transfer aborted.\r\n";

std::string Name(int n)
{
    return std::string("f") + (n < 10 ? "0" : "") + std::to_string(n);
}

class NyFtpRetryTest : public ::testing::Test {
protected:
    TScriptedPeer FPeer;
    TTempDir FLocal { "nyftp" };

    std::string Url(const std::string& path) const { return "ftp://127.0.0.1:" + std::to_string(FPeer.Port()) + path; }
    TNyFtpRun Run(std::vector<std::string> arguments, const TNyFtpRunSetup& setup = {}) const
    {
        arguments.insert(arguments.begin(), { "--retry-delay", "0" });
        TNyFtpRunSetup bounded = setup;
        bounded.DeadlineMs = 15000;
        return RunNyFtp(arguments, FLocal.Path(), bounded);
    }
    bool HoldsPattern(const std::string& name, size_t size) const
    {
        return ReadWholeFile(FLocal / name) == TBytePattern::Bytes(0, size);
    }
};
}

// The server closes the control connection after the 5th of 20 files: the 6th logs in again
// and every file comes, each once in the summary.
TEST_F(NyFtpRetryTest, AControlConnectionClosedMidBatchLogsInAgainAndGoesOn)
{
    auto download = [this](int n, size_t control) {
        TFtpScript::Retrieve(FPeer, Name(n), 100 + n).SendPattern(100 + n).Close().Use(control).Send("226 done\r\n");
    };
    TFtpScript::Login(FPeer).ExpectLine("PWD").Send("257 \"/\" is current\r\n");
    for (int n = 1; n <= 5; ++n)
        download(n, 0);
    FPeer.Close().ReadUntilClose();
    // The first control connection and five data connections: the new login is the 7th.
    const size_t again = 6;
    TFtpScript::Login(FPeer.Accept()).ExpectLine("PWD").Send("257 \"/\" is current\r\n");
    for (int n = 6; n <= 20; ++n)
        download(n, again);
    FPeer.ExpectLine("Quit");
    FPeer.Start();
    std::vector<std::string> arguments { "get" };
    for (int n = 1; n <= 20; ++n)
        arguments.push_back(Url("/" + Name(n)));

    const TNyFtpRun run = Run(arguments);

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error();
    EXPECT_EQ(CountOf(run.Err, ": retrying in 0 s (1 of 3)\n"), 1u) << run.Err;
    EXPECT_EQ(run.Err.find("nyftp: get /f06: "), 0u) << run.Err;
    EXPECT_NE(run.Err.find("nyftp: 20 of 20 files, "), std::string::npos) << run.Err;
    for (int n = 1; n <= 20; ++n)
        EXPECT_TRUE(HoldsPattern(Name(n), static_cast<size_t>(100 + n))) << n;
}

// A 421 to the 6th RETR: the component ends the session, the retry logs in again and takes the
// 6th whole (the same server without retries loses it: NyFtpScriptedTest).
TEST_F(NyFtpRetryTest, A421MidBatchIsTriedAgainInANewSession)
{
    auto download = [this](int n, size_t control) {
        TFtpScript::Retrieve(FPeer, Name(n), 2)
            .Send("f" + std::to_string(n % 10))
            .Close()
            .Use(control)
            .Send("226 done\r\n");
    };
    TFtpScript::Login(FPeer).ExpectLine("PWD").Send("257 \"/\" is current\r\n");
    for (int n = 1; n <= 5; ++n)
        download(n, 0);
    FPeer.ExpectLine("SIZE f06").Send("213 2\r\n");
    TFtpScript::DataPort(FPeer, true).Accept().Use(0);
    FPeer.ExpectLine("retr f06").Send("421 Timeout.\r\n").Close();
    const size_t again = 7;
    TFtpScript::Login(FPeer.Accept()).ExpectLine("PWD").Send("257 \"/\" is current\r\n");
    for (int n = 6; n <= 20; ++n)
        download(n, again);
    FPeer.ExpectLine("Quit");
    FPeer.Start();
    std::vector<std::string> arguments { "get" };
    for (int n = 1; n <= 20; ++n)
        arguments.push_back(Url("/" + Name(n)));

    const TNyFtpRun run = Run(arguments);

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error();
    EXPECT_EQ(
        run.Err.find("nyftp: get /f06: 421 Timeout.: retrying in 0 s (1 of 3)\nnyftp: 20 of 20 files, 40 bytes in "),
        0u)
        << run.Err;
    for (int n = 1; n <= 20; ++n)
        EXPECT_EQ(ReadWholeFile(FLocal / Name(n)), "f" + std::to_string(n % 10)) << n;
}

// One file, each way a try can fail and the next go on: what the failed try left is asked for
// no more (REST at exactly the bytes that came), and the file ends byte-exact.
TEST_F(NyFtpRetryTest, ATransientFailureIsTriedAgainFromWhereItStopped)
{
    struct TCase {
        const char* Name;
        std::function<void(TScriptedPeer&, const std::filesystem::path&)> Script;
        std::string RetryLine;
    };
    const TCase cases[] = {
        // A data connection reset at 40 %: REST 400 in the same session.
        { "DataConnectionReset",
            [](TScriptedPeer& p, const std::filesystem::path& local) {
                TFtpScript::Retrieve(TFtpScript::Login(p), "f", 1000)
                    .SendPattern(400)
                    .Call(TFtpScript::AwaitLocalBytes(local, 400))
                    .Reset();
                p.Use(0).Send(Aborted);
                TFtpScript::RetrieveRest(p, "f", 400, 1000, 2).Send("226 done\r\n");
            },
            "nyftp: get /f: 426 Connection closed; transfer aborted.: retrying in 0 s (1 of 3)\n" },
        // A data connection that closed early and a 226: the short download goes on too.
        { "ShortDownload",
            [](TScriptedPeer& p, const std::filesystem::path&) {
                TFtpScript::Retrieve(TFtpScript::Login(p), "f", 1000)
                    .SendPattern(400)
                    .Close()
                    .Use(0)
                    .Send("226 done\r\n");
                TFtpScript::RetrieveRest(p, "f", 400, 1000, 2).Send("226 done\r\n");
            },
            "nyftp: get /f: Download incomplete: 400 of 1000 bytes, kept as f.part: "
            "retrying in 0 s (1 of 3)\n" },
        // A 450 to the RETR, then the whole file.
        { "Refused450ThenWhole",
            [](TScriptedPeer& p, const std::filesystem::path&) {
                TFtpScript::Login(p).ExpectLine("SIZE f").Send("213 1000\r\n");
                TFtpScript::DataPort(p, true).Accept().Use(0).ExpectLine("retr f").Send("450 busy, try later.\r\n");
                TFtpScript::Retrieve(p, "f", 1000).SendPattern(1000).Close().Use(0).Send("226 done\r\n");
            },
            "nyftp: get /f: 450 busy, try later.: retrying in 0 s (1 of 3)\n" },
        // A 421 to the SIZE: the session is gone, the retry logs in again.
        { "Closing421",
            [](TScriptedPeer& p, const std::filesystem::path&) {
                TFtpScript::Login(p).ExpectLine("SIZE f").Send("421 Timeout.\r\n").Close();
                TFtpScript::Login(p.Accept());
                TFtpScript::Retrieve(p, "f", 1000).SendPattern(1000).Close().Use(1).Send("226 done\r\n");
            },
            "nyftp: get /f: 421 Timeout.: retrying in 0 s (1 of 3)\n" },
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TScriptedPeer peer;
        TTempDir local("nyftp");
        row.Script(peer, local.Path());
        peer.ExpectLine("Quit");
        peer.Start();
        const TNyFtpRun run
            = RunNyFtp({ "--retry-delay", "0", "get", "ftp://127.0.0.1:" + std::to_string(peer.Port()) + "/f" },
                local.Path(), 15000);
        EXPECT_EQ(run.ExitStatus, 0) << run.Err;
        EXPECT_TRUE(peer.Finished()) << peer.Error() << "\n" << peer.Transcript(0);
        EXPECT_EQ(run.Err, row.RetryLine);
        EXPECT_TRUE(ReadWholeFile(local / "f") == TBytePattern::Bytes(0, 1000));
        EXPECT_FALSE(std::filesystem::exists(local / "f.part"));
    }
}

// Standard output takes no partial file: the retry asks for what it has not had yet.
TEST_F(NyFtpRetryTest, ADownloadToStandardOutputGoesOnAfterWhatItWrote)
{
    TFtpScript::Retrieve(TFtpScript::Login(FPeer), "f", 1000).SendPattern(400).Close().Use(0).Send("226 done\r\n");
    TFtpScript::RetrieveRest(FPeer, "f", 400, 1000, 2).Send("226 done\r\n").ExpectLine("Quit");
    FPeer.Start();

    const TNyFtpRun run = Run({ "get", Url("/f"), "-" });

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error() << "\n" << FPeer.Transcript(0);
    EXPECT_TRUE(run.Out == TBytePattern::Bytes(0, 1000)) << run.Out.size() << " bytes";
    EXPECT_EQ(CountOf(run.Err, "retrying in 0 s (1 of 3)"), 1u) << run.Err;
}

// An upload whose data connection is reset: SIZE tells what came, APPE sends the rest.
TEST_F(NyFtpRetryTest, AnUploadCutShortSendsTheRestWithAppe)
{
    WriteWholeFile(FLocal / "f", TBytePattern::Bytes(0, 1000));
    TFtpScript::OpenData(TFtpScript::Login(FPeer), true, "STOR f").ReadBytes(400).Reset().Use(0).Send(Aborted);
    FPeer.ExpectLine("SIZE f").Send("213 400\r\n");
    TFtpScript::OpenData(FPeer, true, "APPE f").ReadUntilClose().Use(0).Send("226 stored\r\n").ExpectLine("Quit");
    FPeer.Start();

    const TNyFtpRun run = Run({ "put", "f", Url("/f") });

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error() << "\n" << FPeer.Transcript(0);
    EXPECT_EQ(FPeer.Received(), TBytePattern::Bytes(0, 400));
    EXPECT_TRUE(FPeer.Received() == TBytePattern::Bytes(400, 600));
    EXPECT_EQ(run.Err, "nyftp: put /f: 426 Connection closed; transfer aborted.: retrying in 0 s (1 of 3)\n");
}

// A STOR refused before any byte went leaves the server's file as it was, which may be another one
// of the same size: the retry stores the whole file again, never asking what is there.
TEST_F(NyFtpRetryTest, AnUploadRefusedBeforeItsFirstByteIsStoredWholeAgain)
{
    WriteWholeFile(FLocal / "f", TBytePattern::Bytes(0, 1000));
    TFtpScript::DataPort(TFtpScript::Login(FPeer), true).Accept().Use(0).ExpectLine("STOR f").Send("450 busy.\r\n");
    TFtpScript::OpenData(FPeer, true, "STOR f").ReadUntilClose().Use(0).Send("226 stored\r\n").ExpectLine("Quit");
    FPeer.Start();

    const TNyFtpRun run = Run({ "put", "f", Url("/f") });

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error() << "\n" << FPeer.Transcript(0);
    EXPECT_TRUE(FPeer.Received() == TBytePattern::Bytes(0, 1000));
    EXPECT_EQ(run.Err, "nyftp: put /f: 450 busy.: retrying in 0 s (1 of 3)\n");
}

// What a retry cannot change is tried once: a 550, a refused login; and --retries 0 tries
// nothing again, failing as a transient failure always did.
TEST_F(NyFtpRetryTest, APermanentFailureOrRetriesZeroIsTriedOnce)
{
    struct TCase {
        const char* Name;
        std::vector<std::string> Options;
        std::function<void(TScriptedPeer&)> Script;
        int ExitStatus;
        std::string Err;
    };
    const TCase cases[] = {
        { "Refused550", {},
            [](TScriptedPeer& p) {
                TFtpScript::Login(p).ExpectLine("SIZE f").Send("550 no such file.\r\n");
                TFtpScript::DataPort(p, true).Accept().Use(0).ExpectLine("retr f").Send("550 no such file.\r\n");
            },
            1, "nyftp: get /f: 550 no such file.\n" },
        { "LoginRefused", {},
            [](TScriptedPeer& p) {
                p.Send("220 scripted\r\n").ExpectLine("user anonymous").Send("331 more\r\n");
                p.ExpectLinePrefix("pass ").Send("421 Too many users.\r\n");
            },
            5, "nyftp: login anonymous@127.0.0.1:{port}: 421 Too many users.\n" },
        { "TransientWithoutRetries", { "--retries", "0" },
            [](TScriptedPeer& p) {
                TFtpScript::Login(p).ExpectLine("SIZE f").Send("213 1000\r\n");
                TFtpScript::DataPort(p, true).Accept().Use(0).ExpectLine("retr f").Send("450 busy, try later.\r\n");
            },
            1, "nyftp: get /f: 450 busy, try later.\n" },
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TScriptedPeer peer;
        TTempDir local("nyftp");
        row.Script(peer);
        peer.ReadUntilClose();
        peer.Start();
        std::vector<std::string> arguments = row.Options;
        arguments.insert(arguments.end(), { "get", "ftp://127.0.0.1:" + std::to_string(peer.Port()) + "/f" });
        const TNyFtpRun run = RunNyFtp(arguments, local.Path(), 15000);
        EXPECT_EQ(run.ExitStatus, row.ExitStatus) << run.Err;
        EXPECT_TRUE(peer.Finished()) << peer.Error() << "\n" << peer.Transcript(0);
        EXPECT_EQ(peer.ConnectionCount(), row.Name == std::string("LoginRefused") ? 1u : 2u);
        std::string err = row.Err;
        if (const size_t at = err.find("{port}"); at != std::string::npos)
            err.replace(at, 6, std::to_string(peer.Port()));
        EXPECT_EQ(run.Err, err);
        EXPECT_FALSE(std::filesystem::exists(local / "f"));
    }
}

// The wait before a retry is no shelter from a signal or the run's time limit: either ends the
// run there, as it ends a transfer.
TEST_F(NyFtpRetryTest, ASignalOrTheTimeLimitEndsTheWaitBeforeARetry)
{
    for (const bool signal : { true, false }) {
        SCOPED_TRACE(signal ? "SIGINT" : "--max-time");
        TScriptedPeer peer;
        TTempDir local("nyftp");
        std::atomic<bool> refused = false;
        TFtpScript::Login(peer).ExpectLine("SIZE f").Send("213 1000\r\n");
        TFtpScript::DataPort(peer, true).Accept().Use(0).ExpectLine("retr f").Send("450 busy, try later.\r\n");
        peer.Wait(200).Call([&refused] { refused = true; }).ReadUntilClose();
        peer.Start();
        TNyFtpRunSetup setup;
        setup.DeadlineMs = 15000;
        if (signal) {
            setup.Signal = SIGINT;
            setup.SignalWhen = [&refused] { return refused.load(); };
        }
        std::vector<std::string> arguments { "--retry-delay", "600", "get",
            "ftp://127.0.0.1:" + std::to_string(peer.Port()) + "/f" };
        if (!signal)
            arguments.insert(arguments.begin(), { "--max-time", "1" });
        const TNyFtpRun run = RunNyFtp(arguments, local.Path(), setup);
        EXPECT_FALSE(run.Killed);
        EXPECT_EQ(run.ExitStatus, signal ? 128 + SIGINT : 4) << run.Err;
        EXPECT_EQ(CountOf(run.Err, "nyftp: get /f: 450 busy, try later.: retrying in 600 s (1 of 3)\n"), 1u) << run.Err;
        EXPECT_EQ(CountOf(run.Err, "\n"), 2u) << run.Err;
        EXPECT_TRUE(peer.Finished()) << peer.Error();
        EXPECT_FALSE(std::filesystem::exists(local / "f"));
    }
}

// A mirror's file goes the same way: its data connection reset, the retry goes on with REST, and
// the whole file takes its place and the server's time.
TEST_F(NyFtpRetryTest, AMirrorsFileCutShortGoesOnFromItsPartial)
{
    TFtpScript::Login(FPeer).ExpectLine("PWD").Send("257 \"/\" is current\r\n");
    FPeer.ExpectLine("CWD /").Send("250 ok\r\n");
    TFtpScript::OpenData(FPeer, true, "list")
        .Send("-rw-r--r-- 1 u g 1000 Dec 30 10:00 a.bin\r\n")
        .Close()
        .Use(0)
        .Send("226 done\r\n");
    FPeer.ExpectLine("Quit");
    TFtpScript::Login(FPeer.Accept());
    TFtpScript::Retrieve(FPeer, "a.bin", 1000)
        .SendPattern(400)
        .Call(TFtpScript::AwaitLocalBytes(FLocal / "down", 400))
        .Reset();
    FPeer.Use(2).Send(Aborted);
    TFtpScript::RetrieveRest(FPeer, "a.bin", 400, 1000, 4, 2).Send("226 done\r\n").ExpectLine("Quit");
    FPeer.Start();

    const TNyFtpRun run = Run({ "mirror", Url("/"), "down" });

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error() << "\n" << FPeer.Transcript(2);
    EXPECT_EQ(run.Err.find("nyftp: get /a.bin: 426 Connection closed; transfer aborted.: retrying in 0 s (1 of 3)\n"
                           "nyftp: 1 of 1 files, 1000 bytes in "),
        0u)
        << run.Err;
    EXPECT_TRUE(ReadWholeFile(FLocal / "down" / "a.bin") == TBytePattern::Bytes(0, 1000));
    EXPECT_FALSE(std::filesystem::exists(FLocal / "down" / "a.bin.part"));
    EXPECT_EQ(std::filesystem::last_write_time(FLocal / "down" / "a.bin"),
        std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::sys_days(2026y / 12 / 30) + 10h)));
}

namespace {
// A real server's refusal of a missing file (550) is final: the file is tried once, with the
// retries left at their default, and the files around it come whole.
void CheckRefusalIsFinal(const TNyFtpServerCase& server)
{
    SCOPED_TRACE(server.Name);
    TTempDir local("nyftp");
    server.WriteFile("a.bin", TBytePattern::Bytes(0, 100000));
    server.WriteFile("c.bin", TBytePattern::Bytes(7, 3000));
    const TNyFtpRun run
        = RunNyFtp(WithUrlBase({ "get", "/a.bin", "/missing.bin", "/c.bin" }, server.UrlBase), local.Path(), 30000);
    EXPECT_EQ(run.ExitStatus, 1) << run.Err;
    EXPECT_EQ(run.Err.find("nyftp: get /missing.bin: 550 "), 0u) << run.Err;
    EXPECT_EQ(CountOf(run.Err, "nyftp: get "), 1u) << run.Err;
    EXPECT_EQ(CountOf(run.Err, "retrying"), 0u) << run.Err;
    EXPECT_NE(run.Err.find("nyftp: 2 of 3 files, 103000 bytes in "), std::string::npos) << run.Err;
    EXPECT_TRUE(ReadWholeFile(local / "a.bin") == TBytePattern::Bytes(0, 100000));
    EXPECT_TRUE(ReadWholeFile(local / "c.bin") == TBytePattern::Bytes(7, 3000));
    EXPECT_FALSE(std::filesystem::exists(local / "missing.bin"));
}
}

TEST(NyFtpRetryServerTest, ARefusalOfVsftpdIsTriedOnce)
{
    TVsftpdFixture vsftpd;
    CheckRefusalIsFinal(TNyFtpServerCase::Of(vsftpd));
}

TEST(NyFtpRetryServerTest, ARefusalOfPyftpdlibIsTriedOnce)
{
    TFtpServerFixture pyftpdlib;
    CheckRefusalIsFinal(TNyFtpServerCase::Of(pyftpdlib));
}
