// nyftp get --continue and put --continue against both real servers the
// tests run, vsftpd and pyftpdlib, in passive and active mode: the partial on
// either side is a copy of the file cut short.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BytePattern.h"
#include "FtpServerFixture.h"
#include "NyFtpRunner.h"
#include "NyFtpServerCase.h"
#include "TempDir.h"
#include "VsftpdFixture.h"

namespace {
const std::string Folder = "tree";
// Not a multiple of any block size, so that a resume at a block's edge would not hide an offset error.
constexpr size_t WholeSize = 300001;
constexpr size_t LocalPartSize = 123457;
constexpr size_t RemotePartSize = 54321;

void CheckServer(const TNyFtpServerCase& server)
{
    SCOPED_TRACE(server.Name);
    const std::string whole = TBytePattern::Bytes(0, WholeSize);
    for (const std::string mode : { "passive", "active" }) {
        SCOPED_TRACE(mode);
        std::vector<std::string> options { "--trace" };
        if (mode == "active")
            options.push_back("--active");
        auto run = [&](const std::vector<std::string>& arguments, const TTempDir& local) {
            std::vector<std::string> line = options;
            line.insert(line.end(), arguments.begin(), arguments.end());
            return RunNyFtp(line, local.Path());
        };
        const std::string folder = Folder + "/" + mode + "/";

        TTempDir local("nyftp");
        server.WriteFile(folder + "down.bin", whole);
        WriteWholeFile(local / "down.bin.part", whole.substr(0, LocalPartSize));
        const TNyFtpRun get = run({ "get", "--continue", server.UrlBase + "/" + folder + "down.bin" }, local);
        ASSERT_EQ(get.ExitStatus, 0) << get.Err;
        EXPECT_NE(get.Err.find("Sent: REST " + std::to_string(LocalPartSize) + "<EOL>"), std::string::npos) << get.Err;
        EXPECT_NE(get.Err.find("Recv: 350 "), std::string::npos) << get.Err;
        EXPECT_FALSE(std::filesystem::exists(local / "down.bin.part"));
        EXPECT_TRUE(ReadWholeFile(local / "down.bin") == whole);

        server.WriteFile(folder + "up.bin", whole.substr(0, RemotePartSize));
        WriteWholeFile(local / "up.bin", whole);
        const TNyFtpRun put = run({ "put", "--continue", "up.bin", server.UrlBase + "/" + folder }, local);
        ASSERT_EQ(put.ExitStatus, 0) << put.Err;
        EXPECT_NE(put.Err.find("Sent: APPE up.bin<EOL>"), std::string::npos) << put.Err;
        EXPECT_TRUE(ReadWholeFile(server.Root / folder / "up.bin") == whole);
    }
}
}

TEST(NyFtpResumeTest, GetAndPutContinueEndByteExactOnVsftpd)
{
    TVsftpdFixture vsftpd;
    CheckServer(TNyFtpServerCase::Of(vsftpd));
}

TEST(NyFtpResumeTest, GetAndPutContinueEndByteExactOnPyftpdlib)
{
    TFtpServerFixture pyftpdlib;
    CheckServer(TNyFtpServerCase::Of(pyftpdlib));
}

// A NAME.part that is a symbolic link is no partial of ours: appending through it would change the
// file it points to, and the rename would leave the link at the target's name. The download goes
// whole, as without a partial, and the link goes with it.
TEST(NyFtpResumeTest, AContinueNeverWritesThroughALinkedPart)
{
    TFtpServerFixture pyftpdlib;
    const TNyFtpServerCase server = TNyFtpServerCase::Of(pyftpdlib);
    const std::string whole = TBytePattern::Bytes(0, WholeSize);
    server.WriteFile(Folder + "/down.bin", whole);
    TTempDir local("nyftp");
    const std::string other = whole.substr(0, LocalPartSize);
    WriteWholeFile(local / "other.bin", other);
    std::filesystem::create_symlink("other.bin", local / "down.bin.part");

    const TNyFtpRun get
        = RunNyFtp({ "--trace", "get", "--continue", server.UrlBase + "/" + Folder + "/down.bin" }, local.Path());
    ASSERT_EQ(get.ExitStatus, 0) << get.Err;
    EXPECT_EQ(get.Err.find("Sent: REST"), std::string::npos) << get.Err;
    EXPECT_TRUE(ReadWholeFile(local / "other.bin") == other);
    EXPECT_FALSE(std::filesystem::is_symlink(local / "down.bin"));
    EXPECT_TRUE(ReadWholeFile(local / "down.bin") == whole);
    EXPECT_FALSE(std::filesystem::is_symlink(local / "down.bin.part"));
}
