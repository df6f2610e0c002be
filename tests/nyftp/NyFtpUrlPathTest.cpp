// The URL's path against a real server (pyftpdlib) whose login directory is
// not "/": relative paths start there, "/%2F" at the root.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FtpServerFixture.h"
#include "NyFtpRunner.h"
#include "TempDir.h"

namespace {
class NyFtpUrlPathTest : public ::testing::Test {
protected:
    TFtpServerFixture& FServer = TFtpServerFixture::Shared();
    TTempDir FLocal { "nyftp" };
    const std::string FHome = std::string(TFtpServerFixture::HomedDir()).substr(1) + "/";

    void SetUp() override
    {
        FServer.WriteFile("top.txt", "at the root\n");
        FServer.WriteFile(FHome + "rel.txt", "relative\n");
        FServer.WriteFile(FHome + "sub/in-sub.txt", "in sub\n");
        FServer.WriteFile(FHome + "text/lines.txt", "x\ny\n");
        WriteWholeFile(FLocal / "up.txt", "sent up\n");
    }
    std::string Url(const std::string& path) const
    {
        return std::string("ftp://") + TFtpServerFixture::HomedUser() + ":" + TFtpServerFixture::Password()
            + "@127.0.0.1:" + std::to_string(FServer.Port()) + path;
    }
};
}

TEST_F(NyFtpUrlPathTest, RelativeAbsoluteTypedAndEncodedPathsReachTheirFiles)
{
    struct TPathCase {
        std::vector<std::string> Arguments;
        std::string Out;
    };
    const TPathCase cases[] = {
        { { "get", "/rel.txt", "-" }, "relative\n" },
        { { "get", "/sub/in-sub.txt", "-" }, "in sub\n" },
        // One segment holding "/": the server walks it, not nyftp.
        { { "get", "/sub%2Fin-sub.txt", "-" }, "in sub\n" },
        { { "get", "/%2Ftop.txt", "-" }, "at the root\n" },
        { { "get", "/%2Fhome/homed/sub/in-sub.txt", "-" }, "in sub\n" },
        { { "get", "/%2Fhome%2Fhomed/rel.txt", "-" }, "relative\n" },
        { { "get", "/text/lines.txt;type=i", "-" }, "x\ny\n" },
        // The server sends each line end as CR LF, nyftp writes LF again.
        { { "get", "/text/lines.txt;type=a", "-" }, "x\ny\n" },
        { { "get", "/sub;type=d" }, "in-sub.txt\n" },
        { { "nlst", "/sub/" }, "in-sub.txt\n" },
        { { "nlst", "/%2Fhome" }, "homed\n" },
        { { "size", "/rel.txt" }, "9\n" },
        { { "size", "/%2Ftop.txt" }, "12\n" },
    };
    for (const TPathCase& row : cases) {
        std::vector<std::string> arguments = row.Arguments;
        arguments[1] = Url(arguments[1]);
        SCOPED_TRACE(arguments[1]);
        const TNyFtpRun run = RunNyFtp(arguments, FLocal.Path());
        EXPECT_EQ(run.ExitStatus, 0) << run.Err << FServer.LogText();
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(run.Out, row.Out);
    }
}

// A file at the root is not in the login directory: only "/%2F" reaches it.
TEST_F(NyFtpUrlPathTest, ARelativePathNeverFallsBackToTheRoot)
{
    const TNyFtpRun run = RunNyFtp({ "get", Url("/top.txt"), "-" }, FLocal.Path());
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err.rfind("nyftp: get /top.txt: 550 ", 0), 0u) << run.Err;
}

TEST_F(NyFtpUrlPathTest, PutRmAndRmdirWorkWhereThePathSays)
{
    struct TChangeCase {
        std::vector<std::string> Arguments;
        std::string Created;
        std::string Removed;
    };
    std::filesystem::create_directories(FServer.PathOf(FHome + "sub/gone"));
    std::filesystem::create_directories(FServer.PathOf("home/gone-too"));
    const TChangeCase cases[] = {
        { { "put", "up.txt", "/sub/" }, FHome + "sub/up.txt", "" },
        { { "put", "up.txt", "/%2Fhome/up-at-home.txt" }, "home/up-at-home.txt", "" },
        { { "put", "up.txt", "/sub%2Fnamed.txt" }, FHome + "sub/named.txt", "" },
        { { "rm", "/sub/up.txt" }, "", FHome + "sub/up.txt" },
        { { "rm", "/%2Fhome/up-at-home.txt" }, "", "home/up-at-home.txt" },
        { { "rmdir", "/sub/gone/" }, "", FHome + "sub/gone" },
        { { "rmdir", "/%2Fhome/gone-too" }, "", "home/gone-too" },
    };
    for (const TChangeCase& row : cases) {
        std::vector<std::string> arguments = row.Arguments;
        arguments.back() = Url(arguments.back());
        SCOPED_TRACE(arguments.back());
        const TNyFtpRun run = RunNyFtp(arguments, FLocal.Path());
        EXPECT_EQ(run.ExitStatus, 0) << run.Err << FServer.LogText();
        if (!row.Created.empty()) {
            EXPECT_EQ(ReadIfThere(FServer.PathOf(row.Created)), "sent up\n");
        }
        if (!row.Removed.empty()) {
            EXPECT_FALSE(std::filesystem::exists(FServer.PathOf(row.Removed)));
        }
    }
}
