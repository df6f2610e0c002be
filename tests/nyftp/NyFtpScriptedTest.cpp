// The nyftp executable against a scripted server that misbehaves.

#include <gtest/gtest.h>

#include "BytePattern.h"
#include "NyFtpRunner.h"
#include "ScriptedPeer.h"
#include "TempDir.h"

namespace {
class NyFtpScriptedTest : public ::testing::Test {
protected:
    TScriptedPeer FPeer;
    TTempDir FLocal { "nyftp" };

    std::string Url(const std::string& path) const { return "ftp://127.0.0.1:" + std::to_string(FPeer.Port()) + path; }
    // The anonymous login nyftp performs.
    TScriptedPeer& Login()
    {
        return FPeer.Send("220 scripted\r\n")
            .ExpectLine("user anonymous")
            .Send("331 password\r\n")
            .ExpectLinePrefix("pass ")
            .Send("230 in\r\n")
            .ExpectLine("type I")
            .Send("200 binary\r\n")
            .ExpectLine("syst")
            .Send("215 UNIX\r\n");
    }
    // SIZE, then a passive retrieve whose data connection comes to the peer's own port (connection 1).
    TScriptedPeer& StartDownload(const std::string& path, int64_t announced)
    {
        return Login()
            .ExpectLine("SIZE " + path)
            .Send("213 " + std::to_string(announced) + "\r\n")
            .ExpectLine("PASV")
            .Send(TScriptedPeer::PassiveReply(FPeer.Port()))
            .Accept()
            .Use(0)
            .ExpectLine("retr " + path)
            .Send("150 here it comes\r\n")
            .Use(1);
    }
    TNyFtpRun Run(const std::vector<std::string>& arguments) const { return RunNyFtp(arguments, FLocal.Path(), 15000); }
};
}

TEST_F(NyFtpScriptedTest, TheTimeoutEndsADownloadWhoseServerFellSilent)
{
    StartDownload("/f", 1000).SendPattern(10).Wait(30000);
    FPeer.Start();
    TNyFtpRun run = Run({ "--timeout", "1", "get", Url("/f") });
    EXPECT_FALSE(run.Killed);
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Err, "nyftp: get /f: timed out: nothing moved for 1 s\n");
    EXPECT_TRUE(TBytePattern::Matches(0, ReadWholeFile(FLocal / "f").data(), 10));
}

TEST_F(NyFtpScriptedTest, AShortDownloadIsAFailureThatKeepsThePartialFile)
{
    StartDownload("/f", 1000).SendPattern(400).Close().Use(0).Send("226 done\r\n").ExpectLine("Quit");
    FPeer.Start();
    TNyFtpRun run = Run({ "get", Url("/f") });
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Err, "nyftp: get /f: short download: 400 of 1000 bytes received; the partial file is kept\n");
    const std::string partial = ReadWholeFile(FLocal / "f");
    EXPECT_EQ(partial.size(), 400u);
    EXPECT_TRUE(TBytePattern::Matches(0, partial.data(), partial.size()));
    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error();
}

TEST_F(NyFtpScriptedTest, ControlCharactersFromTheServerAreEscapedInTraceAndErrorLines)
{
    Login()
        .ExpectLine("DELE /f")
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
