// The local walk of a mirror: order, sizes and times, links as links or followed, loops.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "Exception.h"
#include "NyLocalTree.h"
#include "TempDir.h"

namespace {
// Lays out a small folder tree in a temporary directory, walks its root and compares the entries,
// written as lines, with the expected ones. The fixture puts the pieces beside an empty root; each
// test moves, links or writes what it needs into root before it calls Walk, so it sees only what
// it put there. Entries come back as the result, while failures reach a handler that gathers them
// as text in the fixture. A file's line carries its size, as in "f a b.txt 5"; folders and links
// show only kind and path.
std::vector<std::string> Listed(const std::vector<TNyTreeEntry>& entries)
{
    std::vector<std::string> lines;
    for (const TNyTreeEntry& entry : entries) {
        const char* kind = entry.Kind == TNyTreeKind::Folder ? "d " : entry.Kind == TNyTreeKind::Link ? "l " : "f ";
        lines.push_back(kind + entry.Path + (entry.Kind == TNyTreeKind::File ? " " + std::to_string(entry.Size) : ""));
    }
    return lines;
}

class NyLocalTreeTest : public ::testing::Test {
protected:
    NyLocalTreeTest()
    {
        std::filesystem::create_directories(FDir / "b/sub");
        std::filesystem::create_directories(FDir / "empty");
        WriteWholeFile(FDir / "a b.txt", "12345");
        WriteWholeFile(FDir / "b/sub/z", "xy");
        WriteWholeFile(FDir / "outside", "123");
        std::filesystem::create_directory(FDir / "root");
    }

    std::vector<TNyTreeEntry> Walk(bool follow)
    {
        // The handler gets the failure as an exception_ptr, which can only be read by throwing it
        // again. Only an Exception is turned into text; another type would leave the handler.
        return TNyLocalTree::Walk(FDir / "root", follow, [this](const std::string& path, std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const Exception& error) {
                FFailures.push_back(path + ": " + error.Message());
            }
        });
    }

    TTempDir FDir { "nyftp-localtree" };
    // Grows over all walks of one test and is never cleared, so a test that walks twice checks it
    // after each walk.
    std::vector<std::string> FFailures;
};
}

TEST_F(NyLocalTreeTest, ListsFoldersBeforeTheirContentsWithSizesAndTimes)
{
    std::filesystem::rename(FDir / "b", FDir / "root/b");
    std::filesystem::rename(FDir / "empty", FDir / "root/empty");
    std::filesystem::rename(FDir / "a b.txt", FDir / "root/a b.txt");
    // Only the modification time is set, with 0.7 s on top of the whole second. The check below
    // expects the bare second, so the fraction must be cut off, not rounded up.
    const timespec times[2] = { { 0, UTIME_OMIT }, { 1798624800, 700000000 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, (FDir / "root/a b.txt").c_str(), times, 0), 0);

    const auto entries = Walk(false);

    // Neighbours come by name and a folder's whole content follows it directly, so "b/sub/z"
    // stands before "empty".
    EXPECT_EQ(
        Listed(entries), (std::vector<std::string> { "f a b.txt 5", "d b", "d b/sub", "f b/sub/z 2", "d empty" }));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].Modified->time_since_epoch().count(), 1798624800);
    EXPECT_TRUE(FFailures.empty());
}

TEST_F(NyLocalTreeTest, LinksStayLinksUnlessFollowedAndALoopIsLeftOut)
{
    std::filesystem::create_symlink(FDir / "outside", FDir / "root/to-file");
    std::filesystem::create_symlink(FDir / "b", FDir / "root/to-dir");
    // Followed, root/to-dir leads to b and b/loop leads back to root, where the walk began.
    std::filesystem::create_symlink(FDir / "root", FDir / "b/loop");

    // A link that is not followed is not entered either, so the loop below to-dir is never met and
    // no failure is told.
    EXPECT_EQ(Listed(Walk(false)), (std::vector<std::string> { "l to-dir", "l to-file" }));
    EXPECT_TRUE(FFailures.empty());

    // What lies behind a link is listed under the link's own name, and to-file shows the 3 bytes
    // of its target.
    EXPECT_EQ(Listed(Walk(true)),
        (std::vector<std::string> { "d to-dir", "d to-dir/sub", "f to-dir/sub/z 2", "f to-file 3" }));
    EXPECT_EQ(FFailures,
        (std::vector<std::string> { "to-dir/loop: left out: a folder already on the way down (a loop of links)" }));
}

// A name that would end the server's command that carries it is refused with
// what lies below it; its neighbours are still walked.
TEST_F(NyLocalTreeTest, ANameHoldingCrOrLfIsRefusedWithWhatLiesBelowIt)
{
    std::filesystem::create_directories(FDir / "root/x\r\nDELE victim.txt/below");
    WriteWholeFile(FDir / "root/x\r\nDELE victim.txt/below/f", "1");
    WriteWholeFile(FDir / "root/y\nRMD keep", "12");
    WriteWholeFile(FDir / "root/z\rRMD keep", "123");
    WriteWholeFile(FDir / "root/good", "1234");

    EXPECT_EQ(Listed(Walk(false)), (std::vector<std::string> { "f good 4" }));
    // The folder is told once, with no failure of their own for "below" and the file in it.
    EXPECT_EQ(FFailures,
        (std::vector<std::string> { "x\r\nDELE victim.txt: refused: a name that holds NUL, CR or LF",
            "y\nRMD keep: refused: a name that holds NUL, CR or LF",
            "z\rRMD keep: refused: a name that holds NUL, CR or LF" }));
}
