// Several files in one nyftp call against pyftpdlib: one login per server,
// a failing file that leaves the others going, the summary line.

#include <gtest/gtest.h>

#include <fstream>

#include "BytePattern.h"
#include "FtpServerFixture.h"
#include "NyFtpRunner.h"
#include "TempDir.h"

namespace {
// A file that cannot be opened yields an empty string and no error, so a missing download shows up
// as a mismatch against the expected bytes. Binary mode keeps the bytes as they are on platforms
// that translate line ends.
std::string ReadLocal(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// Pads to two digits, so 7 gives f07.bin and 12 gives f12.bin. The number must print as at most
// two characters: with three, the unsigned 2 - size() would wrap and the string constructor would
// throw.
std::string FileName(int n)
{
    std::string name = std::to_string(n);
    return "f" + std::string(2 - name.size(), '0') + name + ".bin";
}

// Each test gets a fresh temporary folder, but FServer only refers to the server that Shared()
// hands out. The tests therefore keep to different folders on the server (many, shared, manyput,
// putnames, servers, progress), and a new test should pick its own as well.
class NyFtpManyFilesTest : public ::testing::Test {
protected:
    TFtpServerFixture& FServer = TFtpServerFixture::Shared();
    TTempDir FLocal { "nyftp-many" };

    // The path must start with a slash, since it follows the port directly. User and password go
    // in as they are, without percent-encoding.
    std::string Url(const std::string& user, const std::string& path) const
    {
        return "ftp://" + user + ":" + TFtpServerFixture::Password() + "@127.0.0.1:" + std::to_string(FServer.Port())
            + path;
    }
    std::string Url(const std::string& path) const { return Url(TFtpServerFixture::User(), path); }
    // Relative arguments such as "out" or a bare file name are looked up in FLocal, which is where
    // the tests put and check them.
    TNyFtpRun Run(const std::vector<std::string>& arguments) const { return RunNyFtp(arguments, FLocal.Path()); }
};
}

TEST_F(NyFtpManyFilesTest, GetsTwentyFilesOverOneLoginAndGoesOnPastAMissingOne)
{
    // Files in two folders, so that each file's walk starts from the login directory again.
    std::vector<std::string> arguments { "--trace", "get", "--output-dir", "out" };
    for (int n = 0; n < 20; ++n) {
        const std::string folder = n % 2 == 0 ? "many/even/" : "many/odd/";
        // Number 9 is never written, yet its URL is still asked for below. Its folder many/odd is
        // there already from f01, so the 550 is about the file and not the folder.
        if (n != 9)
            FServer.WriteFile(folder + FileName(n), TBytePattern::Bytes(n, 1000 + n * 137));
        arguments.push_back(Url("/" + folder + FileName(n)));
    }
    // Made up front, so the outcome does not rest on whether get would make the output folder
    // itself.
    std::filesystem::create_directory(FLocal.Path() / "out");

    const TNyFtpRun run = Run(arguments);

    EXPECT_EQ(run.ExitStatus, 1) << run.Err;
    EXPECT_EQ(CountOf(run.Err, "Sent: user "), 1u) << run.Err;
    // The leading newline counts only lines that start with the program's name, not a mention
    // inside a trace line.
    EXPECT_EQ(CountOf(run.Err, "\nnyftp: "), 2u) << "one line for the failure, one summary: " << run.Err;
    EXPECT_NE(run.Err.find("\nnyftp: get /many/odd/f09.bin: 550 "), std::string::npos) << run.Err;
    int64_t bytes = 0;
    for (int n = 0; n < 20; ++n) {
        SCOPED_TRACE(n);
        if (n == 9) {
            // The failed get must not leave an empty or partial local file behind either.
            EXPECT_FALSE(std::filesystem::exists(FLocal.Path() / "out" / FileName(n)));
            continue;
        }
        // The sizes differ from file to file (f00 has 1000 bytes, f01 has 1137), so two files
        // stored under each other's names would be caught.
        EXPECT_EQ(ReadLocal(FLocal.Path() / "out" / FileName(n)), TBytePattern::Bytes(n, 1000 + n * 137));
        // Sums what really arrived: 19 * 1000 + 137 * (190 - 9) = 43797 bytes, with f09 left out
        // of both terms.
        bytes += 1000 + n * 137;
    }
    const std::string summary = "\nnyftp: 19 of 20 files, " + std::to_string(bytes) + " bytes in ";
    const size_t at = run.Err.rfind(summary);
    // This has to stop the test, because npos + 1 wraps to 0 and the last check would then search
    // from the start of the output.
    ASSERT_NE(at, std::string::npos) << run.Err;
    EXPECT_TRUE(run.Err.ends_with("/s, 1 failed\n")) << run.Err;
    // Searching from at + 1 steps over the newline that the summary pattern itself begins with.
    // The next newline found must be the final character, which rules out a line after the
    // summary.
    EXPECT_EQ(run.Err.find('\n', at + 1), run.Err.size() - 1) << "the summary is the last line: " << run.Err;
}

// Counts the CWD commands in the trace to tell a kept folder from a repeated walk. Walking anew
// for each of the eight URLs would take 22 of them: 2 for the first, 3 for each of the next six, 2
// for the last.
TEST_F(NyFtpManyFilesTest, WalksOnceIntoTheFolderThatTheFilesShare)
{
    std::vector<std::string> arguments { "--trace", "get", "--output-dir", "out" };
    for (int n = 0; n < 5; ++n) {
        FServer.WriteFile("shared/dir/" + FileName(n), TBytePattern::Bytes(n, 300 + n));
        arguments.push_back(Url("/shared/dir/" + FileName(n)));
    }
    // A missing file, then one more of the same folder and one elsewhere: a failure walks again.
    arguments.push_back(Url("/shared/dir/missing.bin"));
    FServer.WriteFile("shared/dir/last.bin", "last");
    arguments.push_back(Url("/shared/dir/last.bin"));
    FServer.WriteFile("shared/other.bin", "other");
    arguments.push_back(Url("/shared/other.bin"));
    std::filesystem::create_directory(FLocal.Path() / "out");

    const TNyFtpRun run = Run(arguments);

    EXPECT_EQ(run.ExitStatus, 1) << run.Err;
    // shared, dir; after the failure home, shared, dir; home and shared for the last file.
    EXPECT_EQ(CountOf(run.Err, "Sent: CWD "), 7u) << run.Err;
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(ReadLocal(FLocal.Path() / "out" / FileName(n)), TBytePattern::Bytes(n, 300 + n)) << n;
    EXPECT_EQ(ReadLocal(FLocal.Path() / "out" / "last.bin"), "last");
    EXPECT_EQ(ReadLocal(FLocal.Path() / "out" / "other.bin"), "other");
}

TEST_F(NyFtpManyFilesTest, PutsSeveralFilesIntoTheFolderAndGoesOnPastOneThatCannotBeRead)
{
    std::vector<std::string> arguments { "--trace", "put", "--create-dirs" };
    for (int n = 0; n < 5; ++n) {
        // f02.bin is named on the command line but does not exist locally, so the failure happens
        // on this side and not on the server.
        if (n != 2) {
            std::ofstream(FLocal.Path() / FileName(n), std::ios::binary) << TBytePattern::Bytes(n, 5000 + n);
        }
        arguments.push_back(FileName(n));
    }
    // The trailing slash marks a folder, and each remote name is taken from the local one. The
    // test does not make manyput/in on the server, which leaves that to --create-dirs.
    arguments.push_back(Url("/manyput/in/"));

    const TNyFtpRun run = Run(arguments);

    // A local file that cannot be read gives 3, where the missing remote file of the first test
    // gives 1.
    EXPECT_EQ(run.ExitStatus, 3) << run.Err;
    EXPECT_EQ(CountOf(run.Err, "Sent: user "), 1u) << run.Err;
    EXPECT_NE(run.Err.find("\nnyftp: put /manyput/in/f02.bin: "), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("\nnyftp: 4 of 5 files, "), std::string::npos) << run.Err;
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        if (n == 2)
            EXPECT_FALSE(std::filesystem::exists(FServer.PathOf("manyput/in/" + FileName(n))));
        else
            EXPECT_EQ(FServer.ReadFile("manyput/in/" + FileName(n)), TBytePattern::Bytes(n, 5000 + n));
    }
}

// A local name becomes the remote one: one holding CR or LF, which would end
// the command and smuggle in another, is refused with its own line before it
// is sent, and the other files still go.
TEST_F(NyFtpManyFilesTest, PutRefusesALocalNameThatWouldBreakACommandLine)
{
    // The two things the commands hidden in the names below would act on, if a name were sent
    // unchecked.
    FServer.WriteFile("putnames/victim.txt", "victim");
    FServer.WriteFile("putnames/keep/in.txt", "kept");
    const std::vector<std::string> names { "x\r\nDELE victim.txt", "y\nRMD keep", "good.txt" };
    // Each file's content is the length of its own name in decimal, so good.txt holds "8".
    for (const std::string& name : names)
        std::ofstream(FLocal.Path() / name, std::ios::binary) << name.size();

    std::vector<std::string> arguments { "put" };
    arguments.insert(arguments.end(), names.begin(), names.end());
    arguments.push_back(Url("/putnames/"));
    const TNyFtpRun run = Run(arguments);

    EXPECT_EQ(run.ExitStatus, 1) << run.Err;
    // The doubled backslashes stand for the escaped form in the message: a control character is
    // printed as visible text, which keeps each refusal on one line.
    for (const char* shown : { "x\\r\\nDELE victim.txt", "y\\nRMD keep" })
        EXPECT_NE(
            run.Err.find(std::string("nyftp: put /putnames/") + shown + ": refused: a name that holds NUL, CR or LF\n"),
            std::string::npos)
            << run.Err;
    EXPECT_NE(run.Err.find("\nnyftp: 1 of 3 files, "), std::string::npos) << run.Err;
    EXPECT_EQ(FServer.ReadFile("putnames/good.txt"), "8");
    EXPECT_EQ(FServer.ReadFile("putnames/victim.txt"), "victim");
    EXPECT_EQ(FServer.ReadFile("putnames/keep/in.txt"), "kept");
    // Counts direct entries only: victim.txt, keep and good.txt. A fourth would mean that a
    // refused name had reached the server in some altered form.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FServer.PathOf("putnames")), {}), 3);
}

TEST_F(NyFtpManyFilesTest, OpensOneSessionPerServerInTheOrderOfItsFirstFile)
{
    // Another user is another session, as another host would be; the homed
    // user's paths are relative to its own login directory.
    const std::string homed = TFtpServerFixture::HomedUser();
    // Drops the first character of the login directory, so that the path can be handed to
    // WriteFile like the relative ones beside it.
    const std::string home = std::string(TFtpServerFixture::HomedDir()).substr(1) + "/";
    FServer.WriteFile("servers/a.txt", "first");
    FServer.WriteFile(home + "servers/b.txt", "second");
    FServer.WriteFile("servers/c.txt", "third");

    // The homed user's file stands between two of the default user's, so keeping to the order
    // given would need three logins. Without --output-dir the files land in the folder the program
    // runs in.
    const TNyFtpRun run
        = Run({ "--trace", "get", Url("/servers/a.txt"), Url(homed, "/servers/b.txt"), Url("/servers/c.txt") });

    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    // The closing <EOL> makes the whole user name match, not just a name that begins the same way.
    const size_t firstUser = run.Err.find(std::string("Sent: user ") + TFtpServerFixture::User() + "<EOL>");
    const size_t secondUser = run.Err.find("Sent: user " + homed + "<EOL>");
    ASSERT_NE(firstUser, std::string::npos) << run.Err;
    // A missing second login has to end the test here: npos is larger than any position, so the
    // order check below would pass without proving anything.
    ASSERT_NE(secondUser, std::string::npos) << run.Err;
    EXPECT_EQ(CountOf(run.Err, "Sent: user "), 2u) << run.Err;
    // c.txt went in the first session, before the second login.
    EXPECT_LT(run.Err.find("retr c.txt"), secondUser) << run.Err;
    EXPECT_EQ(ReadLocal(FLocal.Path() / "a.txt"), "first");
    EXPECT_EQ(ReadLocal(FLocal.Path() / "b.txt"), "second");
    EXPECT_EQ(ReadLocal(FLocal.Path() / "c.txt"), "third");
    // "first", "second" and "third" are 5 + 6 + 5 = 16 bytes, and the summary covers both sessions
    // together.
    EXPECT_NE(run.Err.find("\nnyftp: 3 of 3 files, 16 bytes in "), std::string::npos) << run.Err;
}

TEST_F(NyFtpManyFilesTest, ShowsEachFilesProgressOnAPipeOnlyWhenAsked)
{
    FServer.WriteFile("progress/p1.bin", TBytePattern::Bytes(1, 3000));
    FServer.WriteFile("progress/p2.bin", TBytePattern::Bytes(2, 4000));
    const std::vector<std::string> urls { Url("/progress/p1.bin"), Url("/progress/p2.bin") };

    std::vector<std::string> asked { "get", "--progress", "--output-dir", "asked" };
    asked.insert(asked.end(), urls.begin(), urls.end());
    // Each of the two runs has its own output folder, so the second does not meet files left by
    // the first.
    std::filesystem::create_directory(FLocal.Path() / "asked");
    const TNyFtpRun withProgress = Run(asked);
    ASSERT_EQ(withProgress.ExitStatus, 0) << withProgress.Err;
    // 3000 / 1024 is 2.93, shown as 2.9, and 4000 / 1024 is 3.91, shown as 3.9. The carriage
    // return is what redraws the line in place.
    EXPECT_NE(withProgress.Err.find("\rp1.bin  2.9 KiB / 2.9 KiB  100%  "), std::string::npos) << withProgress.Err;
    EXPECT_NE(withProgress.Err.find("\rp2.bin  3.9 KiB / 3.9 KiB  100%  "), std::string::npos) << withProgress.Err;

    std::vector<std::string> plain { "get", "--output-dir", "plain" };
    plain.insert(plain.end(), urls.begin(), urls.end());
    std::filesystem::create_directory(FLocal.Path() / "plain");
    const TNyFtpRun without = Run(plain);
    ASSERT_EQ(without.ExitStatus, 0) << without.Err;
    EXPECT_EQ(without.Err.find('\r'), std::string::npos) << without.Err;
    // rfind with position 0 can only match at the start, so this asks that the summary be the
    // first thing on stderr. The run has no --trace, and nothing else may come before it.
    EXPECT_EQ(without.Err.rfind("nyftp: 2 of 2 files, 7000 bytes in ", 0), 0u) << without.Err;
}
