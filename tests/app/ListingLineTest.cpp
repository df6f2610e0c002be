#include <gtest/gtest.h>

#include "Exception.h"
#include "ListingLine.h"

namespace {
struct TListingCase {
    const char* Line;
    const char* Name;
    bool IsDirectory;
};

const TListingCase ListingCases[] = {
    { "drwxr-xr-x    2 ftp      ftp          4096 Jan 01 12:00 pub", "pub", true },
    { "-rw-r--r--   1 ftp  ftp   512 Mar 05  2004 my file.txt", "my file.txt", false },
    { "lrwxrwxrwx 1 root root 7 Jan 01 12:00 bin -> usr/bin", "bin -> usr/bin", false },
    { "01-05-05  10:12AM       <DIR>          Program Files", "Program Files", true },
    { "01-05-05  10:12AM                  800 data file.bin", "data file.bin", false },
    { "total 12", "12", false },
    { "docs", "docs", true },
    { "readme", "readme", false },
    { "-rw-r--r--   1 1000     1000          512 Mar 05  2004 readme.txt", "1000          512 Mar 05  2004 readme.txt",
        false },
    { "drwxr-xr-x 2 ftp ftp 4096 Jan 01 12:00 two  blanks ", "two  blanks ", true },
};

class ParseListingLineTest : public ::testing::TestWithParam<TListingCase> { };

TEST_P(ParseListingLineTest, GivesNameAndDirectoryFlag)
{
    const TListingCase& row = GetParam();
    TListingEntry entry = ParseListingLine(row.Line);
    EXPECT_EQ(entry.Name, row.Name) << row.Line;
    EXPECT_EQ(entry.IsDirectory, row.IsDirectory) << row.Line;
}

INSTANTIATE_TEST_SUITE_P(Lines, ParseListingLineTest, ::testing::ValuesIn(ListingCases));

class ParseListingLineRangeTest : public ::testing::TestWithParam<const char*> { };

TEST_P(ParseListingLineRangeTest, RaisesRangeCheckError)
{
    try {
        ParseListingLine(GetParam());
        FAIL() << "no range error for '" << GetParam() << "'";
    } catch (const ERangeError& error) {
        EXPECT_STREQ(error.what(), "Range check error");
    }
}

// Empty, or a last field followed by blanks so that the text runs out.
INSTANTIATE_TEST_SUITE_P(Lines, ParseListingLineRangeTest,
    ::testing::Values("", "total 12 ", "word   ", "-rw-r--r-- 1 ftp ftp 5 Jan 01 12:00 "));

struct TBaseNameCase {
    const char* Remote;
    const char* Local;
};

const TBaseNameCase BaseNameCases[] = {
    { "report.txt", "report.txt" },
    { "../../etc/passwd", "passwd" },
    { "/tmp/x", "x" },
    { "dir\\sub\\file.bin", "file.bin" },
    { "..", "" },
    { ".", "" },
    { "a/..", "" },
    { "name with blanks", "name with blanks" },
};

class LocalBaseNameTest : public ::testing::TestWithParam<TBaseNameCase> { };

TEST_P(LocalBaseNameTest, KeepsOnlyTheLastPart)
{
    EXPECT_EQ(LocalBaseName(GetParam().Remote), GetParam().Local) << GetParam().Remote;
}

INSTANTIATE_TEST_SUITE_P(Names, LocalBaseNameTest, ::testing::ValuesIn(BaseNameCases));
}
