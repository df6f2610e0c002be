// The remote walk of a mirror through the FTP remote session against a scripted peer: the exact
// commands, what a listing by lines and a machine listing give, what is left out, and which
// failures go to the handler and which pass on.

#include <gtest/gtest.h>

#include "FtpScript.h"
#include "NyFTPRemoteSession.h"
#include "NyRemoteTree.h"
#include "NySafeName.h"

namespace {
using namespace std::chrono;

// The day every time of the scripts falls on; a LIST line with a year gives its midnight.
const sys_seconds Day = sys_days(year(2026) / 12 / 30);

// Each entry as "f path size" (files), "d path" or "l path", with "@" and the seconds past Day when it has a time.
std::vector<std::string> Listed(const std::vector<TNyTreeEntry>& entries)
{
    std::vector<std::string> lines;
    for (const TNyTreeEntry& entry : entries) {
        std::string line = entry.Kind == TNyTreeKind::Folder ? "d " : entry.Kind == TNyTreeKind::Link ? "l " : "f ";
        line += entry.Path;
        if (entry.Kind == TNyTreeKind::File)
            line += " " + std::to_string(entry.Size);
        if (entry.Modified)
            line += " @" + std::to_string((*entry.Modified - Day).count());
        lines.push_back(line);
    }
    return lines;
}

// The data of a listing on its own connection, then the end of the transfer on the control connection.
TScriptedPeer& Listing(TScriptedPeer& peer, const std::string& command, const std::string& data)
{
    return TFtpScript::OpenData(peer, true, command).Send(data).Close().Use(0).Send("226 Transfer complete.\r\n");
}

class NyRemoteTreeTest : public ::testing::Test {
protected:
    // Logs in to the peer, whose script then runs, and walks `root`.
    std::vector<TNyTreeEntry> Walk(const std::string& root)
    {
        FPeer.Start();
        FSession.Ftp().Host = TScriptedPeer::Address();
        FSession.Ftp().Port = FPeer.Port();
        FSession.Ftp().Passive = true;
        FSession.Ftp().User = "anonymous";
        FSession.Ftp().Password = "guest";
        FSession.Open();
        return TNyRemoteTree::Walk(FSession, root, [this](const std::string& path, std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const ENyUnsafeName& error) {
                FFailures.push_back(path + ": " + error.Message());
            } catch (const ENyProtocolReplyError& error) {
                FFailures.push_back(path + ": " + std::to_string(error.ReplyCode));
            }
        });
    }

    TScriptedPeer FPeer;
    TNyFTPRemoteSession FSession;
    std::vector<std::string> FFailures;
};
}

// Without a machine listing each file's time comes from MDTM, which overrides the line's even
// when the server cannot tell; the size comes from the line, so no SIZE is sent.
TEST_F(NyRemoteTreeTest, AListingByLinesTakesEachFileTimeFromMdtm)
{
    TFtpLogin login;
    login.Features = "211-Features:\r\n MDTM\r\n SIZE\r\n211 End\r\n";
    TFtpScript::Login(FPeer, login).ExpectLine("CWD /r").Send("250 ok\r\n");
    Listing(FPeer, "list",
        "total 3\r\n"
        "drwxr-xr-x 3 o g 4096 Dec 30  2026 .\r\n"
        "drwxr-xr-x 3 o g 4096 Dec 30  2026 ..\r\n"
        "-rw-r--r-- 1 o g 5 Dec 30  2026 a b.txt\r\n"
        "drwxr-xr-x 2 o g 4096 Dec 30  2026 sub\r\n"
        "lrwxrwxrwx 1 o g 7 Dec 30  2026 l -> a b.txt\r\n"
        "-rw-r--r-- 1 o g 1 Dec 30  2026 x/y\r\n");
    FPeer.ExpectLine("MDTM a b.txt").Send("213 20261230100007\r\n");
    FPeer.ExpectLine("CWD /r/sub").Send("250 ok\r\n");
    Listing(FPeer, "list", "-rw-r--r-- 1 o g 2 Dec 30  2026 z\r\n");
    FPeer.ExpectLine("MDTM z").Send("550 no time\r\n").ReadUntilClose();

    const auto entries = Walk("/r");
    FSession.Close();

    EXPECT_EQ(Listed(entries), (std::vector<std::string> { "f a b.txt 5 @36007", "d sub @0", "f sub/z 2", "l l @0" }));
    EXPECT_EQ(FFailures, (std::vector<std::string> { "x/y: refused: a name that holds / would be a path of its own" }));
    ASSERT_TRUE(FPeer.Finished()) << FPeer.Error();
    EXPECT_EQ(FPeer.Transcript(),
        "user anonymous\r\npass guest\r\ntype I\r\nsyst\r\nFEAT\r\nCWD /r\r\nEPSV\r\nlist\r\nMDTM a b.txt\r\n"
        "CWD /r/sub\r\nEPSV\r\nlist\r\nMDTM z\r\nQuit\r\n");
}

// A machine listing's facts stand as they are; a folder that cannot be entered or listed (450 too)
// goes to the handler and the walk goes on; entries of no known kind are left out.
TEST_F(NyRemoteTreeTest, AMachineListingNeedsNoMoreCommandsAndAFolderNotSeenIsReported)
{
    TFtpLogin login;
    login.Features = FtpFeaturesWithMlst;
    TFtpScript::Login(FPeer, login).ExpectLine("CWD /").Send("250 ok\r\n");
    Listing(FPeer, "MLSD",
        "type=cdir; .\r\n"
        "type=file;size=5;modify=20261230100003; a\r\n"
        "type=dir;modify=20261230100000; locked\r\n"
        "type=dir; open\r\n"
        "type=OS.unix=symlink:/etc; l\r\n"
        "type=OS.other; odd\r\n");
    FPeer.ExpectLine("CWD /locked").Send("550 permission denied\r\n");
    FPeer.ExpectLine("CWD /open").Send("250 ok\r\n");
    TFtpScript::DataPort(FPeer, true).ExpectLine("MLSD").Send("450 busy\r\n").ReadUntilClose();

    const auto entries = Walk("/");
    FSession.Close();

    EXPECT_EQ(Listed(entries), (std::vector<std::string> { "f a 5 @36003", "d locked @36000", "d open", "l l" }));
    EXPECT_EQ(FFailures, (std::vector<std::string> { "locked: 550", "open: 450" }));
    ASSERT_TRUE(FPeer.Finished()) << FPeer.Error();
    EXPECT_EQ(FPeer.Transcript(),
        "user anonymous\r\npass guest\r\ntype I\r\nsyst\r\nFEAT\r\nCWD /\r\nEPSV\r\nMLSD\r\nCWD /locked\r\n"
        "CWD /open\r\nEPSV\r\nMLSD\r\nQuit\r\n");
}

// With the connection gone nothing more of the tree can be seen: the failure ends the walk.
TEST_F(NyRemoteTreeTest, AFailureThatClosedTheConnectionPassesOn)
{
    TFtpScript::Login(FPeer).ExpectLine("CWD /r").Close();

    EXPECT_THROW(Walk("/r"), ENyException);
    EXPECT_TRUE(FFailures.empty());
    EXPECT_FALSE(FSession.IsConnected());
    EXPECT_TRUE(FPeer.Finished()) << FPeer.Error();
}

TEST(NyRemoteTreePathTest, JoinsARelativePathBelowTheRoot)
{
    EXPECT_EQ(TNyRemoteTree::PathOf("/r", ""), "/r");
    EXPECT_EQ(TNyRemoteTree::PathOf("/r", "a/b"), "/r/a/b");
    EXPECT_EQ(TNyRemoteTree::PathOf("/", "a"), "/a");
}
