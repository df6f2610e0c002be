// nyftp mirror both ways against both real servers of the tests: pyftpdlib
// (MLSD, MFMT) and vsftpd (LIST with SIZE and MDTM, no MFMT, stricter), on a
// tree with nested folders, names with blanks and in UTF-8, and an empty folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BytePattern.h"
#include "FtpServerFixture.h"
#include "NyFtpRunner.h"
#include "TempDir.h"
#include "VsftpdFixture.h"

namespace {
// The test parameter: each test below runs once for either server.
enum class TServerKind { Pyftpdlib, Vsftpd };

struct TTreeFile {
    std::string Path;
    std::string Bytes;
};

// The sizes add up to 6 + 70001 + 10 + 5 + 3 = 70025 bytes, the figure the summary line is checked
// against. The paths imply three folders (a, a/c, b dir); WriteTree adds a fourth, empty. Changing
// this list changes those counts in the tests.
const std::vector<TTreeFile> TreeFiles {
    { "a/x.txt", "hello\n" },
    { "a/c/y.bin", TBytePattern::Bytes(0, 70001) },
    { "b dir/n  m.txt", "two blanks" },
    { "caf\xc3\xa9.txt", "utf-8" },
    { "top.txt", "top" },
};

// Every folder and file below `root`, sorted: "d PATH" and "f PATH=BYTES"; links as "l PATH".
std::string TreeText(const std::filesystem::path& root)
{
    std::vector<std::string> lines;
    // By default this iterator does not descend into linked folders, so a link stays one line and
    // what it points to is not listed.
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string path = std::filesystem::relative(it->path(), root).string();
        // Asked first because is_directory follows a link: a link to a folder would otherwise be
        // listed as a folder.
        if (it->is_symlink())
            lines.push_back("l " + path);
        else if (it->is_directory())
            lines.push_back("d " + path);
        else
            lines.push_back("f " + path + "=" + ReadWholeFile(it->path()));
    }
    // Directory order is unspecified and may differ between the two sides, so two equal trees give
    // equal text only once sorted.
    std::sort(lines.begin(), lines.end());
    std::string text;
    // Keeps failure messages readable: a line over 200 characters is cut and its full length
    // appended. Such a file is compared by its start and its length; for a/c/y.bin that is the
    // first 188 bytes and a line length of 70013.
    for (const std::string& line : lines)
        text += line.size() > 200 ? line.substr(0, 200) + "... (" + std::to_string(line.size()) + ")\n" : line + "\n";
    return text;
}

// For dry-run output, where the tests check which steps are printed and not in what order. A final
// newline does not add an empty line.
std::vector<std::string> SortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Starts a server of its own for each test, so a test may change the remote tree freely. Exactly
// one of FPyftpdlib and FVsftpd is set, by the constructor, and the helpers pick their branch by
// testing FPyftpdlib, which lets the test bodies stay the same for both servers.
class NyFtpMirrorTest : public ::testing::TestWithParam<TServerKind> {
protected:
    NyFtpMirrorTest()
    {
        if (GetParam() == TServerKind::Pyftpdlib)
            FPyftpdlib = std::make_unique<TFtpServerFixture>();
        else
            FVsftpd = std::make_unique<TVsftpdFixture>();
    }

    // The place on disk behind the server's path, so that a test can prepare and check the remote
    // side without going through FTP.
    std::filesystem::path Remote(const std::string& relative) const
    {
        return FPyftpdlib ? FPyftpdlib->PathOf(relative) : FVsftpd->PathOf(relative);
    }
    void WriteRemote(const std::string& relative, const std::string& bytes) const
    {
        if (FPyftpdlib)
            FPyftpdlib->WriteFile(relative, bytes);
        else
            FVsftpd->WriteFile(relative, bytes);
    }
    // A folder the server may change, empty.
    void MakeRemoteFolder(const std::string& relative) const
    {
        // Goes through the fixture's own WriteFile so that the folder comes into being the same
        // way as those of other remote files, then removes the file to leave it empty.
        WriteRemote(relative + "/made", "");
        std::filesystem::remove(Remote(relative + "/made"));
    }
    void WriteTree() const
    {
        for (const TTreeFile& file : TreeFiles)
            WriteRemote("tree/" + file.Path, file.Bytes);
        // The list holds files only, so a folder without any has to be added separately.
        MakeRemoteFolder("tree/empty");
        // Beside the tree: no mirror of it may touch this.
        WriteRemote("beside.txt", "beside");
    }
    // The path starts with a slash. For pyftpdlib the URL carries user and password, while for
    // vsftpd it names no user at all.
    std::string Url(const std::string& path) const
    {
        if (FPyftpdlib)
            return std::string("ftp://") + TFtpServerFixture::User() + ":" + TFtpServerFixture::Password()
                + "@127.0.0.1:" + std::to_string(FPyftpdlib->Port()) + path;
        return "ftp://127.0.0.1:" + std::to_string(FVsftpd->Port()) + path;
    }
    TNyFtpRun Run(std::vector<std::string> arguments) const
    {
        // The trace is what the tests count commands in, so it is switched on for each run. It
        // goes in front of the command word, as a global option. The vector is taken by value
        // because it is changed here.
        arguments.insert(arguments.begin(), "--trace");
        return RunNyFtp(arguments, FLocal.Path());
    }
    std::filesystem::path Local(const std::string& relative) const { return FLocal / relative; }

    std::unique_ptr<TFtpServerFixture> FPyftpdlib;
    std::unique_ptr<TVsftpdFixture> FVsftpd;
    TTempDir FLocal { "nyftp-mirror" };
};

// Gives each instance a readable suffix in place of an index. GoogleTest wants these names unique
// and made of letters, digits and underscores.
std::string KindName(const ::testing::TestParamInfo<TServerKind>& info)
{
    return info.param == TServerKind::Pyftpdlib ? "pyftpdlib" : "vsftpd";
}
}

// The runs build on one another: the tree comes down, goes up again from the copy, and is compared
// with the source at the end. The early steps use ASSERT because the later ones would mean nothing
// without them.
TEST_P(NyFtpMirrorTest, MirrorsATreeDownAndUpAndASecondRunSendsNothing)
{
    WriteTree();
    const TNyFtpRun down = Run({ "mirror", Url("/tree/"), "down" });
    ASSERT_EQ(down.ExitStatus, 0) << down.Err;
    EXPECT_EQ(TreeText(Local("down")), TreeText(Remote("tree")));
    EXPECT_NE(down.Err.find("\nnyftp: 5 of 5 files, 70025 bytes in "), std::string::npos) << down.Err;
    EXPECT_TRUE(std::filesystem::is_directory(Local("down/empty")));

    // A download compares size and time, so for nothing to be fetched the first run must have left
    // the server's times on the local files.
    const TNyFtpRun again = Run({ "mirror", Url("/tree/"), "down" });
    EXPECT_EQ(again.ExitStatus, 0) << again.Err;
    EXPECT_EQ(CountOf(again.Err, "Sent: retr "), 0u) << again.Err;
    EXPECT_NE(again.Err.find("\nnyftp: 0 of 0 files, 0 bytes in "), std::string::npos) << again.Err;

    // The target folder is made when missing.
    MakeRemoteFolder("back");
    // Only back exists on the server at this point; new is left for the mirror to make.
    const TNyFtpRun up = Run({ "mirror", "--reverse", "down", Url("/back/new/") });
    ASSERT_EQ(up.ExitStatus, 0) << up.Err;
    EXPECT_EQ(TreeText(Remote("back/new")), TreeText(Local("down")));
    EXPECT_EQ(CountOf(up.Err, "Sent: STOR "), 5u) << up.Err;

    // Has to hold on both servers. Where MFMT is lacking the remote files keep their upload time,
    // which is later than the local one, and a newer remote file of the same size counts as the
    // same.
    const TNyFtpRun upAgain = Run({ "mirror", "--reverse", "down", Url("/back/new/") });
    EXPECT_EQ(upAgain.ExitStatus, 0) << upAgain.Err;
    EXPECT_EQ(CountOf(upAgain.Err, "Sent: STOR "), 0u) << upAgain.Err;
    EXPECT_EQ(CountOf(upAgain.Err, "Sent: MKD "), 0u) << upAgain.Err;

    // --all: every file again, both ways.
    const TNyFtpRun all = Run({ "mirror", "--all", Url("/tree/"), "down" });
    EXPECT_EQ(all.ExitStatus, 0) << all.Err;
    EXPECT_EQ(CountOf(all.Err, "Sent: retr "), 5u) << all.Err;
    const TNyFtpRun allUp = Run({ "mirror", "--all", "--reverse", "down", Url("/back/new/") });
    EXPECT_EQ(allUp.ExitStatus, 0) << allUp.Err;
    EXPECT_EQ(CountOf(allUp.Err, "Sent: STOR "), 5u) << allUp.Err;
    // Closes the circle: the tree that went down and up again equals the one it started from,
    // names with blanks and UTF-8 included.
    EXPECT_EQ(TreeText(Remote("back/new")), TreeText(Remote("tree")));
    EXPECT_EQ(ReadWholeFile(Remote("beside.txt")), "beside");
}

TEST_P(NyFtpMirrorTest, DeleteRemovesWhatTheSourceLacksInsideTheTargetOnly)
{
    WriteTree();
    ASSERT_EQ(Run({ "mirror", Url("/tree/"), "down" }).ExitStatus, 0);
    // Both directions of difference are set up: the source loses a/c and top.txt, which the target
    // still has, and the target gains a nested folder and a file the source never had.
    std::filesystem::remove_all(Remote("tree/a/c"));
    std::filesystem::remove(Remote("tree/top.txt"));
    std::filesystem::create_directories(Local("down/extra/deep"));
    WriteWholeFile(Local("down/extra/deep/e.txt"), "extra");
    WriteWholeFile(Local("down/stray.txt"), "stray");
    // Lies next to the target folder, not in it, so --delete has no business with it.
    WriteWholeFile(Local("beside.txt"), "beside");

    const TNyFtpRun down = Run({ "mirror", "--delete", Url("/tree/"), "down" });
    EXPECT_EQ(down.ExitStatus, 0) << down.Err;
    EXPECT_EQ(TreeText(Local("down")), TreeText(Remote("tree")));
    EXPECT_EQ(ReadWholeFile(Local("beside.txt")), "beside");

    MakeRemoteFolder("back");
    ASSERT_EQ(Run({ "mirror", "--reverse", "down", Url("/back/") }).ExitStatus, 0);
    // With a/c gone since the first part, removing a/x.txt leaves a as an empty folder. It still
    // exists in the source, so the server must keep it while b dir goes with its content.
    std::filesystem::remove_all(Local("down/b dir"));
    std::filesystem::remove(Local("down/a/x.txt"));
    const TNyFtpRun up = Run({ "mirror", "--reverse", "--delete", "down", Url("/back/") });
    EXPECT_EQ(up.ExitStatus, 0) << up.Err;
    EXPECT_EQ(TreeText(Remote("back")), TreeText(Local("down")));
    EXPECT_EQ(ReadWholeFile(Remote("beside.txt")), "beside");
}

TEST_P(NyFtpMirrorTest, DryRunPrintsEachActionAndChangesNothing)
{
    WriteTree();
    std::filesystem::create_directories(Local("down/a"));
    // 11 bytes against the 6 of the server's file, so the size alone calls for a transfer,
    // whatever the times are.
    WriteWholeFile(Local("down/a/x.txt"), "other bytes");
    WriteWholeFile(Local("down/stray.txt"), "stray");
    const std::string before = TreeText(Local("down"));

    const TNyFtpRun missing = Run({ "mirror", "--dry-run", Url("/tree/"), "missing" });
    EXPECT_EQ(missing.ExitStatus, 0) << missing.Err;
    // Four folders and five files. The target folder itself does not exist either, but gets no
    // line of its own.
    EXPECT_EQ(SortedLines(missing.Out).size(), 9u) << missing.Out;
    // A source that does not exist must fail before the local target is made. The check below
    // covers this run and the dry run before it.
    const TNyFtpRun refused = Run({ "mirror", Url("/no such folder/"), "missing" });
    EXPECT_EQ(refused.ExitStatus, 1) << refused.Err;
    EXPECT_FALSE(std::filesystem::exists(Local("missing")));

    const TNyFtpRun down = Run({ "mirror", "--dry-run", "--delete", Url("/tree/"), "down" });
    EXPECT_EQ(down.ExitStatus, 0) << down.Err;
    // There is no "mkdir a", as that folder is there already, and a/x.txt is listed because its
    // size differs. The stray file is only announced; the tree comparison below shows that it
    // stays.
    EXPECT_EQ(SortedLines(down.Out),
        (std::vector<std::string> { "get a/c/y.bin", "get a/x.txt", "get b dir/n  m.txt", "get caf\xc3\xa9.txt",
            "get top.txt", "mkdir a/c", "mkdir b dir", "mkdir empty", "rm stray.txt" }));
    EXPECT_EQ(TreeText(Local("down")), before);
    EXPECT_EQ(CountOf(down.Err, "Sent: retr "), 0u) << down.Err;

    MakeRemoteFolder("back");
    WriteRemote("back/old.txt", "old");
    const std::string remoteBefore = TreeText(Remote("back"));
    const TNyFtpRun up = Run({ "mirror", "--dry-run", "--reverse", "--delete", "down", Url("/back/") });
    EXPECT_EQ(up.ExitStatus, 0) << up.Err;
    // The upload plans from the local tree as the dry run left it, so the files are still the two
    // written at the start and not those of the server.
    EXPECT_EQ(
        SortedLines(up.Out), (std::vector<std::string> { "mkdir a", "put a/x.txt", "put stray.txt", "rm old.txt" }));
    EXPECT_EQ(TreeText(Remote("back")), remoteBefore);
    // The counts cannot be negative, so a sum of zero means that none of the three commands was
    // sent.
    EXPECT_EQ(CountOf(up.Err, "Sent: STOR ") + CountOf(up.Err, "Sent: MKD ") + CountOf(up.Err, "Sent: DELE "), 0u)
        << up.Err;
}

TEST_P(NyFtpMirrorTest, AnUploadFollowsLocalLinksOnlyWhenAsked)
{
    // The link targets lie outside the mirrored folder, so their content can reach the server only
    // through the links.
    std::filesystem::create_directories(Local("outside/folder"));
    WriteWholeFile(Local("outside/file.txt"), "linked file");
    WriteWholeFile(Local("outside/folder/in.txt"), "in a linked folder");
    std::filesystem::create_directories(Local("up"));
    WriteWholeFile(Local("up/plain.txt"), "plain");
    std::filesystem::create_symlink(Local("outside/file.txt"), Local("up/to-file"));
    std::filesystem::create_directory_symlink(Local("outside/folder"), Local("up/to-folder"));
    MakeRemoteFolder("back");

    const TNyFtpRun plain = Run({ "mirror", "--reverse", "up", Url("/back/") });
    // A skipped link is a note and not a failure: the run still ends with 0, though it prints a
    // line for each link.
    EXPECT_EQ(plain.ExitStatus, 0) << plain.Err;
    EXPECT_EQ(TreeText(Remote("back")), "f plain.txt=plain\n");
    EXPECT_NE(plain.Err.find("nyftp: mirror to-file: skipped: a symbolic link"), std::string::npos) << plain.Err;
    EXPECT_NE(plain.Err.find("nyftp: mirror to-folder: skipped: a symbolic link"), std::string::npos) << plain.Err;

    const TNyFtpRun followed = Run({ "mirror", "--reverse", "--follow-links", "up", Url("/back/") });
    EXPECT_EQ(followed.ExitStatus, 0) << followed.Err;
    EXPECT_EQ(TreeText(Remote("back")),
        "d to-folder\nf plain.txt=plain\nf to-file=linked file\nf to-folder/in.txt=in a linked folder\n");
}

TEST_P(NyFtpMirrorTest, ADownloadNeverWritesThroughALocalLink)
{
    WriteTree();
    std::filesystem::create_directories(Local("outside"));
    WriteWholeFile(Local("outside/top.txt"), "outside");
    std::filesystem::create_directories(Local("down"));
    // The server has a/x.txt and a/c/y.bin, so a download that went through this link would put
    // them into outside.
    std::filesystem::create_directory_symlink(Local("outside"), Local("down/a"));
    // The same for a single file: writing through the link would replace "outside" with the
    // server's "top".
    std::filesystem::create_symlink(Local("outside/top.txt"), Local("down/top.txt"));

    const TNyFtpRun run = Run({ "mirror", Url("/tree/"), "down" });
    // The obstacle is in the local tree, hence 3 and not the 1 of a refusal by the server.
    EXPECT_EQ(run.ExitStatus, 3) << run.Err;
    EXPECT_NE(run.Err.find("nyftp: mirror a: refused: a symbolic link in the local tree"), std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("nyftp: mirror top.txt: refused: a symbolic link in the local tree"), std::string::npos)
        << run.Err;
    // The whole folder is compared, which catches a new file as well as a changed one.
    EXPECT_EQ(TreeText(Local("outside")), "f top.txt=outside\n");
    // The refusals stop only their own paths; the rest of the tree still arrives.
    EXPECT_EQ(ReadWholeFile(Local("down/b dir/n  m.txt")), "two blanks");
    EXPECT_EQ(ReadWholeFile(Local("down/caf\xc3\xa9.txt")), "utf-8");
}

// With several sessions every folder stands before a file goes into it, and the removals come after.
TEST_P(NyFtpMirrorTest, ParallelSessionsFindTheirFoldersMadeAndRemoveLast)
{
    WriteTree();
    // Six separate chains of three folders, each with one file at the bottom, so that files going
    // over different sessions depend on different folders. The sizes run from 100 to 105 bytes,
    // short enough for TreeText to compare them in full.
    for (int n = 0; n < 6; ++n)
        WriteRemote("tree/deep" + std::to_string(n) + "/in/er/f.txt", std::string(100 + n, 'x'));
    const TNyFtpRun down = Run({ "mirror", "--parallel", "4", Url("/tree/"), "down" });
    ASSERT_EQ(down.ExitStatus, 0) << down.Err;
    EXPECT_EQ(TreeText(Local("down")), TreeText(Remote("tree")));
    // One login to plan, four to move the eleven files.
    EXPECT_EQ(CountOf(down.Err, "Sent: user "), 5u) << down.Err;

    MakeRemoteFolder("back");
    const TNyFtpRun up = Run({ "mirror", "--reverse", "--parallel", "4", "down", Url("/back/") });
    ASSERT_EQ(up.ExitStatus, 0) << up.Err;
    EXPECT_EQ(TreeText(Remote("back")), TreeText(Local("down")));

    // Leaves the server with whole subtrees to remove, deep3/in/er/f.txt among them, while one new
    // file has to be sent in the same run.
    std::filesystem::remove_all(Local("down/deep3"));
    std::filesystem::remove_all(Local("down/a"));
    WriteWholeFile(Local("down/new.txt"), "new");
    const TNyFtpRun again = Run({ "mirror", "--reverse", "--delete", "--parallel", "3", "down", Url("/back/") });
    EXPECT_EQ(again.ExitStatus, 0) << again.Err;
    // Equal trees mean that the nested folders are gone too, which works only if each was emptied
    // before its own removal.
    EXPECT_EQ(TreeText(Remote("back")), TreeText(Local("down")));
    // Only new.txt is sent; the files that were uploaded before are recognised as the same.
    EXPECT_EQ(CountOf(again.Err, "Sent: STOR "), 1u) << again.Err;
}

// A local name holding CR or LF would end the server's command that names
// it and smuggle in one of its own (MKD x<CR><LF>DELE victim.txt; vsftpd
// ends a line at the LF alone): an upload refuses it with its own line,
// sends nothing of it or below it; the other files still go, and --delete
// removes nothing else. The walk of the server's tree ends in keep, so a
// smuggled command would act there.
TEST_P(NyFtpMirrorTest, AnUploadRefusesLocalNamesThatWouldBreakACommandLine)
{
    struct TNameCase {
        std::string Name;
        const char* Shown;
        bool Folder;
    };
    // Each name is tried once as a folder and once as a file, since an upload would name it in a
    // different command: MKD for the one, STOR for the other.
    const TNameCase names[] = {
        { "x\r\nDELE victim.txt", "x\\r\\nDELE victim.txt", true },
        { "y\nRMD keep", "y\\nRMD keep", true },
        { "x\r\nDELE victim.txt", "x\\r\\nDELE victim.txt", false },
        { "y\nRMD keep", "y\\nRMD keep", false },
    };
    int n = 0;
    for (const TNameCase& name : names) {
        SCOPED_TRACE(name.Shown + std::string(name.Folder ? " folder" : " file"));
        // Each case has its own pair of folders, back0 with up0 and so on, because server and
        // local folder live on through the loop. The increment sits in the second line so that
        // both get the same number.
        const std::string back = "back" + std::to_string(n);
        const std::string up = "up" + std::to_string(n++);
        // A victim stands at the top and another in keep, so a stray DELE would find one in either
        // folder.
        WriteRemote(back + "/victim.txt", "victim");
        WriteRemote(back + "/keep/victim.txt", "victim");
        // The local tree holds keep and both victims as well, so --delete has no proper reason to
        // remove them, and a loss could come only from a split command.
        std::filesystem::create_directories(Local(up + "/keep"));
        std::filesystem::create_directories(Local(up + "/good"));
        WriteWholeFile(Local(up + "/victim.txt"), "victim");
        WriteWholeFile(Local(up + "/keep/victim.txt"), "victim");
        WriteWholeFile(Local(up + "/good/inner.txt"), "inner");
        WriteWholeFile(Local(up + "/good.txt"), "good");
        if (name.Folder) {
            std::filesystem::create_directory(Local(up + "/" + name.Name));
            // Must not be sent, nor be reported on its own: the refusal of the folder covers what
            // is below it.
            WriteWholeFile(Local(up + "/" + name.Name + "/below.txt"), "below");
        } else {
            WriteWholeFile(Local(up + "/" + name.Name), "bad");
        }
        // Puts the same name one level down too, here as a file in each case, so the refusal is
        // also checked for a path with a folder in front.
        WriteWholeFile(Local(up + "/keep/" + name.Name), "local");

        const TNyFtpRun run = Run({ "mirror", "--reverse", "--delete", up, Url("/" + back + "/") });

        EXPECT_EQ(run.ExitStatus, 1) << run.Err;
        for (const std::string& path : { std::string(name.Shown), "keep/" + std::string(name.Shown) })
            EXPECT_NE(run.Err.find("nyftp: mirror " + path + ": refused: a name that holds NUL, CR or LF\n"),
                std::string::npos)
                << run.Err;
        // Two failures in each case, the name at the top and the one in keep. For a folder this
        // also shows that below.txt is not counted as a third.
        EXPECT_TRUE(run.Err.ends_with(", 2 failed\n")) << run.Err;
        // The exact tree, so the good files must have arrived, the victims must still be there,
        // and nothing may exist under a refused name.
        EXPECT_EQ(TreeText(Remote(back)),
            "d good\nd keep\nf good.txt=good\nf good/inner.txt=inner\nf keep/victim.txt=victim\nf victim.txt=victim\n");
    }
}

// Without this the TEST_P bodies would not run. KindName supplies the suffix, so a test can be
// selected by its server's name.
INSTANTIATE_TEST_SUITE_P(
    Servers, NyFtpMirrorTest, ::testing::Values(TServerKind::Pyftpdlib, TServerKind::Vsftpd), KindName);
