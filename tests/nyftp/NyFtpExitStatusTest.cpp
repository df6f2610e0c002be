// The exit statuses a script can tell failures apart by, one command line
// each, against pyftpdlib and addresses that refuse or never answer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FtpServerFixture.h"
#include "NyFtpRunner.h"
#include "RefusedPort.h"
#include "TempDir.h"
#include "UnansweredPort.h"

// The table shows how the statuses divide: 0 for success, 1 when the server turns down the
// request, 2 for a command line that makes no sense, 3 for trouble with a local file, 4 when no
// working connection comes about, and 5 for a rejected login.
TEST(NyFtpExitStatusTest, EachKindOfFailureHasItsOwnStatus)
{
    TFtpServerFixture& server = TFtpServerFixture::Shared();
    TTempDir local("nyftp");
    TUnansweredPort unanswered;
    server.WriteFile("status/there.txt", "there");
    std::filesystem::create_directories(server.PathOf("status/folder"));
    // Has the same name as the remote file, so that a plain get finds its destination taken and
    // ends with 3.
    WriteWholeFile(local / "there.txt", "local copy");
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.Port());
    const std::string url
        = std::string("ftp://") + TFtpServerFixture::User() + ":" + TFtpServerFixture::Password() + "@" + hostPort;
    // Like the unanswered port, it is declared outside the loop and so lives until the last row
    // has run.
    const TRefusedPort refused;
    const std::string closedPort = refused.HostPort();

    struct TStatusCase {
        const char* Name;
        std::vector<std::string> Arguments;
        int ExitStatus;
    };
    // Each row has just one thing wrong with it. The anonymous put names a local file that exists,
    // so only the server can refuse it, and the proxy row asks for a remote file that exists, so
    // only the proxy can fail. The one-second timeout keeps the unanswered row short.
    const TStatusCase cases[] = {
        { "Success", { "size", url + "/status/there.txt" }, 0 },
        { "MissingRemoteFile", { "get", url + "/status/missing.txt", "-" }, 1 },
        { "MissingFolderOnTheWay", { "size", url + "/status/nowhere/there.txt" }, 1 },
        { "FolderThatExists", { "mkdir", url + "/status/folder/" }, 1 },
        { "RenameOfNothing", { "rename", url + "/status/missing.txt", "other.txt" }, 1 },
        { "AnonymousMayNotWrite", { "put", "there.txt", "ftp://" + hostPort + "/status/" }, 1 },
        { "UnknownOption", { "--no-such-option", "ls", url + "/" }, 2 },
        { "UnknownCommand", { "fetch", url + "/status/there.txt" }, 2 },
        { "NotAnFtpUrl", { "get", "http://" + hostPort + "/x" }, 2 },
        { "BadType", { "get", url + "/status/there.txt;type=x" }, 2 },
        { "ParentsWithoutMkdir", { "--parents", "get", url + "/status/there.txt" }, 2 },
        { "NoRemoteFile", { "get", url + "/status/" }, 2 },
        { "LocalFileExists", { "get", url + "/status/there.txt" }, 3 },
        { "LocalSourceMissing", { "put", "missing.txt", url + "/status/" }, 3 },
        { "PasswordFileMissing", { "--password-file", "missing.pw", "size", url + "/status/there.txt" }, 3 },
        { "ConnectionRefused", { "size", "ftp://" + closedPort + "/x" }, 4 },
        { "ServerNeverAnswers",
            { "--timeout", "1", "size", "ftp://127.0.0.1:" + std::to_string(unanswered.Port()) + "/x" }, 4 },
        { "ProxyRefuses", { "--socks5", closedPort, "size", url + "/status/there.txt" }, 4 },
        { "WrongPassword",
            { "size", std::string("ftp://") + TFtpServerFixture::User() + ":wrong@" + hostPort + "/status/there.txt" },
            5 },
    };
    for (const TStatusCase& row : cases) {
        SCOPED_TRACE(row.Name);
        // Relative names in the arguments, such as there.txt, are looked up in the local folder.
        const TNyFtpRun run = RunNyFtp(row.Arguments, local.Path());
        EXPECT_EQ(run.ExitStatus, row.ExitStatus) << run.Err;
        // Every failure says why in one line.
        EXPECT_EQ(run.Err.empty(), row.ExitStatus == 0) << run.Err;
    }
    // The get that ended with 3 must not have touched the file it found.
    EXPECT_EQ(ReadWholeFile(local / "there.txt"), "local copy");
}
