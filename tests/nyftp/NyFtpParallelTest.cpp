// nyftp --parallel against real servers (pyftpdlib and vsftpd): several
// sessions move the files side by side, each file byte-exact, a file the
// server refuses its own line, a refused login tried once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BytePattern.h"
#include "FtpServerFixture.h"
#include "NyFtpRunner.h"
#include "TempDir.h"
#include "VsftpdFixture.h"

namespace {
constexpr int Files = 12;

std::string NameOf(int n)
{
    return "p" + std::to_string(n) + ".bin";
}

// Sizes apart, so that no two files are alike and the sessions end at other times.
std::string BytesOf(int n)
{
    return TBytePattern::Bytes(static_cast<uint64_t>(n) * 977, 20000 + static_cast<size_t>(n) * 7919);
}

class NyFtpParallelTest : public ::testing::Test {
protected:
    TFtpServerFixture& FServer = TFtpServerFixture::Shared();
    TTempDir FLocal { "nyftp-parallel" };

    std::string Url(const std::string& path, const std::string& password = TFtpServerFixture::Password()) const
    {
        return std::string("ftp://") + TFtpServerFixture::User() + ":" + password
            + "@127.0.0.1:" + std::to_string(FServer.Port()) + path;
    }
    // The logins the server saw so far.
    size_t Logins() const
    {
        return CountOf(FServer.LogText(), "<- user " + std::string(TFtpServerFixture::User()) + "\n");
    }
};
}

// Four sessions, passive and active: every file arrives whole, and the server sees more than one
// login, yet never more than there are sessions. Each trace line names its session.
TEST_F(NyFtpParallelTest, GetsAndPutsTwelveFilesInFourSessions)
{
    for (int n = 0; n < Files; ++n) {
        FServer.WriteFile("par/get/" + NameOf(n), BytesOf(n));
        WriteWholeFile(FLocal / NameOf(n), BytesOf(n));
    }
    for (const bool active : { false, true }) {
        SCOPED_TRACE(active ? "active" : "passive");
        const std::string mode = active ? "active" : "passive";
        std::vector<std::string> get { "--parallel", "4", "get", "--output-dir", "in-" + mode };
        std::vector<std::string> put { "--trace", "put", "--parallel=4" };
        if (active) {
            get.insert(get.begin(), "--active");
            put.insert(put.begin(), "--active");
        }
        for (int n = 0; n < Files; ++n) {
            get.push_back(Url("/par/get/" + NameOf(n)));
            put.push_back(NameOf(n));
        }
        put.push_back(Url("/par/put-" + mode + "/"));
        std::filesystem::create_directories(FServer.PathOf("par/put-" + mode));
        std::filesystem::create_directory(FLocal / ("in-" + mode));

        for (const bool download : { true, false }) {
            SCOPED_TRACE(download ? "get" : "put");
            const size_t before = Logins();
            const TNyFtpRun run = RunNyFtp(download ? get : put, FLocal.Path());
            ASSERT_EQ(run.ExitStatus, 0) << run.Err;
            const size_t logins = Logins() - before;
            EXPECT_GT(logins, 1u) << FServer.LogText();
            EXPECT_LE(logins, 4u) << FServer.LogText();
            for (int n = 0; n < Files; ++n) {
                SCOPED_TRACE(n);
                const std::string got = ReadWholeFile(download ? FLocal / ("in-" + mode) / NameOf(n)
                                                               : FServer.PathOf("par/put-" + mode + "/" + NameOf(n)));
                EXPECT_TRUE(got == BytesOf(n)) << got.size();
            }
            const size_t summary = run.Err.rfind("nyftp: 12 of 12 files, ");
            ASSERT_NE(summary, std::string::npos) << run.Err;
            EXPECT_EQ(run.Err.find('\n', summary), run.Err.size() - 1) << "the summary is the last line: " << run.Err;
            if (download) {
                EXPECT_EQ(summary, 0u) << "the only line: " << run.Err;
                continue;
            }
            for (size_t line = 0; line < summary; line = run.Err.find('\n', line) + 1) {
                const std::string session = run.Err.substr(line, 4);
                EXPECT_TRUE(session == "[1] " || session == "[2] " || session == "[3] " || session == "[4] ")
                    << run.Err.substr(line, run.Err.find('\n', line) - line);
            }
        }
    }
}

// One file the server refuses (a missing one to get, a name that is a folder
// to put): the others arrive, and it has its one line.
TEST_F(NyFtpParallelTest, AFileTheServerRefusesHasItsLineAndTheOthersArrive)
{
    const int refused = 5;
    std::vector<std::string> get { "get", "--parallel", "4", "--output-dir", "in" };
    std::vector<std::string> put { "--parallel", "4", "put" };
    for (int n = 0; n < Files; ++n) {
        if (n != refused)
            FServer.WriteFile("refused/get/" + NameOf(n), BytesOf(n));
        get.push_back(Url("/refused/get/" + NameOf(n)));
        WriteWholeFile(FLocal / NameOf(n), BytesOf(n));
        put.push_back(NameOf(n));
    }
    put.push_back(Url("/refused/put/"));
    std::filesystem::create_directories(FServer.PathOf("refused/put/" + NameOf(refused)));
    std::filesystem::create_directory(FLocal / "in");

    for (const bool download : { true, false }) {
        SCOPED_TRACE(download ? "get" : "put");
        const TNyFtpRun run = RunNyFtp(download ? get : put, FLocal.Path());
        EXPECT_EQ(run.ExitStatus, 1) << run.Err;
        const std::string line = std::string(download ? "nyftp: get /refused/get/" : "nyftp: put /refused/put/")
            + NameOf(refused) + ": 550 ";
        EXPECT_EQ(run.Err.rfind(line, 0), 0u) << run.Err;
        EXPECT_EQ(CountOf(run.Err, "\n"), 2u) << "its line and the summary: " << run.Err;
        EXPECT_NE(run.Err.find("\nnyftp: 11 of 12 files, "), std::string::npos) << run.Err;
        EXPECT_TRUE(run.Err.ends_with(", 1 failed\n")) << run.Err;
        for (int n = 0; n < Files; ++n) {
            if (n == refused)
                continue;
            SCOPED_TRACE(n);
            EXPECT_TRUE(ReadWholeFile(download ? FLocal / "in" / NameOf(n) : FServer.PathOf("refused/put/" + NameOf(n)))
                == BytesOf(n));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(FLocal / "in" / NameOf(refused)));
}

// The other sessions wait for the first login: a wrong password is sent once,
// not once a session.
TEST_F(NyFtpParallelTest, ARefusedLoginIsTriedOnceAndEndsTheRun)
{
    std::vector<std::string> arguments { "get", "--parallel", "4", "--output-dir", "in" };
    for (int n = 0; n < Files; ++n)
        arguments.push_back(Url("/login/" + NameOf(n), "wrong"));
    std::filesystem::create_directory(FLocal / "in");
    const size_t before = Logins();

    const TNyFtpRun run = RunNyFtp(arguments, FLocal.Path());

    EXPECT_EQ(run.ExitStatus, 5) << run.Err;
    EXPECT_EQ(Logins() - before, 1u) << FServer.LogText();
    EXPECT_EQ(run.Err.rfind(std::string("nyftp: login ") + TFtpServerFixture::User() + "@127.0.0.1:", 0), 0u)
        << run.Err;
    EXPECT_EQ(CountOf(run.Err, "\n"), 2u) << "its line and the summary: " << run.Err;
    EXPECT_NE(run.Err.find("\nnyftp: 0 of 12 files, 0 bytes in "), std::string::npos) << run.Err;
}

TEST_F(NyFtpParallelTest, ACountOfSessionsOutsideOneToSixteenIsAUsageError)
{
    for (const char* count : { "0", "17", "x", "", "-1", "4x" }) {
        SCOPED_TRACE(count);
        const TNyFtpRun run = RunNyFtp({ "--parallel", count, "get", Url("/x"), Url("/y") }, FLocal.Path());
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_EQ(run.Err,
            std::string("nyftp: usage: bad --parallel (a number of sessions from 1 to 16 expected): ") + count + "\n");
    }
    const TNyFtpRun listing = RunNyFtp({ "--parallel", "2", "ls", Url("/") }, FLocal.Path());
    EXPECT_EQ(listing.ExitStatus, 2);
    EXPECT_EQ(listing.Err, "nyftp: usage: --parallel goes with get, put and mirror only\n");
}

// vsftpd, anonymous: four sessions each way, byte-exact.
TEST(NyFtpParallelVsftpdTest, GetsAndPutsTwelveFilesInFourSessions)
{
    TVsftpdFixture server;
    TTempDir local("nyftp-parallel");
    const std::string url = "ftp://127.0.0.1:" + std::to_string(server.Port());
    std::vector<std::string> put { "--parallel", "4", "put" };
    std::vector<std::string> get { "--parallel", "4", "get", "--output-dir", "in" };
    for (int n = 0; n < Files; ++n) {
        WriteWholeFile(local / NameOf(n), BytesOf(n));
        put.push_back(NameOf(n));
        get.push_back(url + "/up/" + NameOf(n));
    }
    server.WriteFile("up/seed.txt", "seed");
    put.push_back(url + "/up/");
    std::filesystem::create_directory(local / "in");

    const TNyFtpRun stored = RunNyFtp(put, local.Path());
    ASSERT_EQ(stored.ExitStatus, 0) << stored.Err;
    const TNyFtpRun fetched = RunNyFtp(get, local.Path());
    ASSERT_EQ(fetched.ExitStatus, 0) << fetched.Err;
    for (int n = 0; n < Files; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(ReadWholeFile(server.PathOf("up/" + NameOf(n))) == BytesOf(n));
        EXPECT_TRUE(ReadWholeFile(local / "in" / NameOf(n)) == BytesOf(n));
    }
    EXPECT_EQ(fetched.Err.rfind("nyftp: 12 of 12 files, ", 0), 0u) << fetched.Err;
}

// vsftpd taking two sessions at once: of four, two log in and the other two
// are refused (421) and leave their files to them. Every file arrives once
// and whole, one line says the server took no more, and the run succeeds.
TEST(NyFtpParallelVsftpdTest, SessionsBeyondTheServersLimitLeaveTheirFilesToThoseLoggedIn)
{
    TVsftpdFixture server(TVsftpdFixture::Host(), TVsftpdTLS::None, 0, 2);
    TTempDir local("nyftp-parallel");
    const std::string url = "ftp://127.0.0.1:" + std::to_string(server.Port());
    std::vector<std::string> get { "--parallel", "4", "get", "--output-dir", "in" };
    for (int n = 0; n < Files; ++n) {
        server.WriteFile("limit/" + NameOf(n), BytesOf(n));
        get.push_back(url + "/limit/" + NameOf(n));
    }
    std::filesystem::create_directory(local / "in");

    const TNyFtpRun run = RunNyFtp(get, local.Path());

    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    for (int n = 0; n < Files; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(ReadWholeFile(local / "in" / NameOf(n)) == BytesOf(n));
    }
    const std::string warning = "nyftp: warning: login anonymous@127.0.0.1:" + std::to_string(server.Port()) + ": 421 ";
    EXPECT_EQ(run.Err.rfind(warning, 0), 0u) << run.Err;
    EXPECT_NE(run.Err.find("; the sessions logged in there take its files\nnyftp: 12 of 12 files, "), std::string::npos)
        << run.Err;
    EXPECT_EQ(CountOf(run.Err, "\n"), 2u) << "the limit's line and the summary: " << run.Err;
}
