// The line of each step of a mirror's plan, as a dry run prints it and a failed step's line names it.

#include <gtest/gtest.h>

#include "NyFtpMirror.h"

TEST(NyFtpMirrorDescribeTest, NamesEachStepWithItsPathAndShowsControlsEscaped)
{
    struct TCase {
        TNyMirrorStep Step;
        const char* Path;
        bool Upload;
        const char* Line;
    };
    const TCase cases[] = {
        { TNyMirrorStep::MakeFolder, "a/c", false, "mkdir a/c" },
        { TNyMirrorStep::Transfer, "a/b.txt", false, "get a/b.txt" },
        { TNyMirrorStep::Transfer, "a/b.txt", true, "put a/b.txt" },
        { TNyMirrorStep::RemoveFile, "old.txt", true, "rm old.txt" },
        { TNyMirrorStep::RemoveFolder, "old", false, "rmdir old" },
        { TNyMirrorStep::Transfer, "a\rb", true, "put a\\rb" },
        { TNyMirrorStep::RemoveFile, "x\r\nDELE y", false, "rm x\\r\\nDELE y" },
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TNyFtpMirror::Describe({ c.Step, c.Path, std::nullopt }, c.Upload), c.Line) << c.Line;
}
