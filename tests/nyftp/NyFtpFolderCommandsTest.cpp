// mkdir, rename and put --create-dirs against pyftpdlib and vsftpd (whose
// root is read-only: the work happens in a folder below it).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FtpServerFixture.h"
#include "NyFtpRunner.h"
#include "NyFtpServerCase.h"
#include "TempDir.h"
#include "VsftpdFixture.h"

namespace {
// Runs one chain of commands against a server and then looks at the server's folder directly, so
// that the result does not rest on what the commands report.
void CheckServer(const TNyFtpServerCase& server)
{
    SCOPED_TRACE(server.Name);
    TTempDir local("nyftp");
    WriteWholeFile(local / "up.txt", "uploaded\n");
    server.WriteFile("work/old.txt", "old name\n");
    struct TStepCase {
        std::vector<std::string> Arguments;
        int ExitStatus;
    };
    // The order matters, as each step builds on those before it. The second mkdir of made fails
    // because the first one worked, while with --parents an existing folder is no error. The put
    // into new/er fails until --create-dirs makes both folders. Renaming takes a bare new name and
    // stays in the same folder.
    const TStepCase steps[] = {
        { { "mkdir", "/work/made/" }, 0 },
        { { "mkdir", "/work/made" }, 1 },
        { { "mkdir", "/work/deep/er/est" }, 1 },
        { { "mkdir", "--parents", "/work/deep/er/est" }, 0 },
        { { "mkdir", "--parents", "/work/deep/er/" }, 0 },
        { { "rename", "/work/old.txt", "new name.txt" }, 0 },
        { { "rename", "/work/deep", "shallow" }, 0 },
        { { "put", "up.txt", "/work/new/er/" }, 1 },
        { { "put", "--create-dirs", "up.txt", "/work/new/er/" }, 0 },
        { { "put", "--create-dirs", "up.txt", "/work/made/again.txt" }, 0 },
    };
    for (const TStepCase& step : steps) {
        SCOPED_TRACE(step.Arguments.front() + " " + step.Arguments[step.Arguments.size() - 1]);
        // The steps hold bare paths, which get this server's URL base here, so one table serves
        // both servers.
        const TNyFtpRun run = RunNyFtp(WithUrlBase(step.Arguments, server.UrlBase), local.Path());
        EXPECT_EQ(run.ExitStatus, step.ExitStatus) << run.Err;
    }
    const std::filesystem::path work = server.Root / "work";
    EXPECT_TRUE(std::filesystem::is_directory(work / "made"));
    // The renamed folder kept everything below it.
    EXPECT_TRUE(std::filesystem::is_directory(work / "shallow/er/est"));
    EXPECT_FALSE(std::filesystem::exists(work / "deep"));
    EXPECT_FALSE(std::filesystem::exists(work / "old.txt"));
    EXPECT_EQ(ReadIfThere(work / "new name.txt"), "old name\n");
    // The URL ended in a slash, so the file kept its local name.
    EXPECT_EQ(ReadIfThere(work / "new/er/up.txt"), "uploaded\n");
    EXPECT_EQ(ReadIfThere(work / "made/again.txt"), "uploaded\n");
}
}

TEST(NyFtpFolderCommandsTest, MkdirRenameAndCreateDirsOnVsftpd)
{
    TVsftpdFixture vsftpd;
    CheckServer(TNyFtpServerCase::Of(vsftpd));
}

TEST(NyFtpFolderCommandsTest, MkdirRenameAndCreateDirsOnPyftpdlib)
{
    TFtpServerFixture pyftpdlib;
    CheckServer(TNyFtpServerCase::Of(pyftpdlib));
}
