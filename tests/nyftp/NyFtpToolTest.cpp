// The nyftp executable against a real FTP server (pyftpdlib on 127.0.0.1).

#include <gtest/gtest.h>

#include <algorithm>

#include "BytePattern.h"
#include "FtpServerFixture.h"
#include "NyFtpRunner.h"
#include "TempDir.h"

namespace {
bool IsOneLine(const std::string& text)
{
    return !text.empty() && text.back() == '\n' && std::count(text.begin(), text.end(), '\n') == 1;
}

class NyFtpToolTest : public ::testing::Test {
protected:
    TFtpServerFixture& FServer = TFtpServerFixture::Shared();
    TTempDir FLocal { "nyftp" };

    std::string HostPort() const { return "127.0.0.1:" + std::to_string(FServer.Port()); }
    std::string Url(const std::string& path) const
    {
        return std::string("ftp://") + TFtpServerFixture::User() + ":" + TFtpServerFixture::Password() + "@"
            + HostPort() + path;
    }
    TNyFtpRun Run(const std::vector<std::string>& arguments) const { return RunNyFtp(arguments, FLocal.Path()); }
};
}

TEST_F(NyFtpToolTest, GetPutAndLsAreByteExactInPassiveAndActiveMode)
{
    for (const std::string mode : { "passive", "active" }) {
        SCOPED_TRACE(mode);
        const std::vector<std::string> modeOption
            = mode == "active" ? std::vector<std::string> { "--active" } : std::vector<std::string> {};
        auto run = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin(), modeOption.begin(), modeOption.end());
            return Run(arguments);
        };
        const std::string folder = "/" + mode + "/";
        const std::string download = TBytePattern::Bytes(0, 300001);
        FServer.WriteFile(mode + "/data.bin", download);

        // LOCAL defaults to the base name in the current folder.
        TNyFtpRun get = run({ "get", Url(folder + "data.bin") });
        ASSERT_EQ(get.ExitStatus, 0) << get.Err << FServer.LogText();
        EXPECT_EQ(get.Err, "") << "no progress line when standard error is not a terminal";
        EXPECT_TRUE(ReadWholeFile(FLocal / "data.bin") == download);

        TNyFtpRun toStdout = run({ "get", Url(folder + "data.bin"), "-" });
        ASSERT_EQ(toStdout.ExitStatus, 0) << toStdout.Err;
        EXPECT_TRUE(toStdout.Out == download);

        const std::string upload = TBytePattern::Bytes(0, 200003).substr(7);
        WriteWholeFile(FLocal / "up.bin", upload);
        TNyFtpRun put = run({ "put", "up.bin", Url(folder) });
        ASSERT_EQ(put.ExitStatus, 0) << put.Err << FServer.LogText();
        EXPECT_TRUE(FServer.ReadFile(mode + "/up.bin") == upload);

        TNyFtpRun list = run({ "ls", Url(folder) });
        ASSERT_EQ(list.ExitStatus, 0) << list.Err;
        const std::string dataLine = std::to_string(download.size());
        const std::string upLine = std::to_string(upload.size());
        ASSERT_EQ(std::count(list.Out.begin(), list.Out.end(), '\n'), 2) << list.Out;
        EXPECT_NE(list.Out.find(" " + dataLine + " "), std::string::npos) << list.Out;
        EXPECT_NE(list.Out.find(" data.bin\n"), std::string::npos) << list.Out;
        EXPECT_NE(list.Out.find(" " + upLine + " "), std::string::npos) << list.Out;
        EXPECT_NE(list.Out.find(" up.bin\n"), std::string::npos) << list.Out;

        TNyFtpRun names = run({ "nlst", Url(folder) });
        ASSERT_EQ(names.ExitStatus, 0) << names.Err;
        EXPECT_TRUE(names.Out == "data.bin\nup.bin\n" || names.Out == "up.bin\ndata.bin\n") << names.Out;
        std::filesystem::remove(FLocal / "data.bin");
    }
}

TEST_F(NyFtpToolTest, TraceShowsTheSessionWithThePasswordMasked)
{
    FServer.WriteFile("traced.txt", "12345");
    WriteWholeFile(FLocal / "secret", std::string(TFtpServerFixture::Password()) + "\n");
    const std::string url = std::string("ftp://") + TFtpServerFixture::User() + "@" + HostPort() + "/traced.txt";
    TNyFtpRun run = Run({ "--trace", "--password-file", (FLocal / "secret").string(), "size", url });
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, "5\n");
    EXPECT_NE(run.Err.find("Connecting to 127.0.0.1.\n"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find(std::string("Sent: user ") + TFtpServerFixture::User() + "<EOL>\n"), std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("Sent: pass "), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("Recv: 230 "), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("Sent: SIZE /traced.txt<EOL>\nRecv: 213 5<EOL>\n"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find(TFtpServerFixture::Password()), std::string::npos) << run.Err;
}

TEST_F(NyFtpToolTest, AnExistingLocalFileIsRefusedUnlessOverwriteIsGiven)
{
    FServer.WriteFile("keep.bin", "new content");
    WriteWholeFile(FLocal / "keep.bin", "old");

    TNyFtpRun refused = Run({ "get", Url("/keep.bin") });
    EXPECT_EQ(refused.ExitStatus, 1);
    EXPECT_EQ(refused.Err, "nyftp: get /keep.bin: Destination file already exists.\n");
    EXPECT_EQ(ReadWholeFile(FLocal / "keep.bin"), "old");

    TNyFtpRun replaced = Run({ "--overwrite", "get", Url("/keep.bin") });
    ASSERT_EQ(replaced.ExitStatus, 0) << replaced.Err;
    EXPECT_EQ(ReadWholeFile(FLocal / "keep.bin"), "new content");
}

TEST_F(NyFtpToolTest, AMissingFileAndARefusedLoginEndWithOneErrorLine)
{
    TNyFtpRun missing = Run({ "get", Url("/missing.bin"), "-" });
    EXPECT_EQ(missing.ExitStatus, 1);
    EXPECT_TRUE(IsOneLine(missing.Err)) << missing.Err;
    EXPECT_EQ(missing.Err.rfind("nyftp: get /missing.bin: 550 ", 0), 0u) << missing.Err;
    EXPECT_EQ(missing.Out, "");

    const std::string wrong = std::string("ftp://") + TFtpServerFixture::User() + ":wrong@" + HostPort() + "/";
    TNyFtpRun refused = Run({ "ls", wrong });
    EXPECT_EQ(refused.ExitStatus, 1);
    EXPECT_TRUE(IsOneLine(refused.Err)) << refused.Err;
    EXPECT_EQ(
        refused.Err.rfind(std::string("nyftp: login ") + TFtpServerFixture::User() + "@" + HostPort() + ": 530 ", 0),
        0u)
        << refused.Err;
}
