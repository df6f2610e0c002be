/*
 * Runs ParseListingLine and LocalBaseName over tables of inputs and expected results. A listing
 * line goes in as text, and the entry that comes back is compared by name, kind, link target and
 * raw text; a second set of lines must end in ERangeError instead. The last table pairs remote
 * paths with the local names they reduce to. Every table row becomes a test of its own, so a new
 * case needs only a new row.
 */
#include <gtest/gtest.h>

#include "Exception.h"
#include "ListingLine.h"

namespace {
struct TListingCase {
    const char* Line;
    const char* Name;
    TNyListingKind Kind;
    // Rows that leave this out expect an empty target, so a target reported for a plain file or
    // folder fails the test.
    const char* LinkTarget = "";
};

constexpr TNyListingKind File = TNyListingKind::File;
constexpr TNyListingKind Directory = TNyListingKind::Directory;

// Lines of a known format are read by the listing parser; the rest by fields split on blanks.
const TListingCase ListingCases[] = {
    { "drwxr-xr-x    2 ftp      ftp          4096 Jan 01 12:00 pub", "pub", Directory },
    { "-rw-r--r--   1 ftp  ftp   512 Mar 05  2004 my file.txt", "my file.txt", File },
    { "lrwxrwxrwx 1 root root 7 Jan 01 12:00 bin -> usr/bin", "bin", TNyListingKind::Link, "usr/bin" },
    { "01-05-05  10:12AM       <DIR>          Program Files", "Program Files", Directory },
    { "01-05-05  10:12AM                  800 data file.bin", "data file.bin", File },
    { "total 12", "12", File },
    { "docs", "docs", Directory },
    { "readme", "readme", File },
    { "-rw-r--r--   1 1000     1000          512 Mar 05  2004 readme.txt", "readme.txt", File },
    { "drwxr-xr-x 2 ftp ftp 4096 Jan 01 12:00 two  blanks ", "two  blanks ", Directory },
    { "-rw-r--r--    1 1000     1000            5 Dec 30 10:00 a.txt", "a.txt", File },
    { "-rw-r--r--    1 0        0              14 Dec 30 10:00   two leading", "  two leading", File },
    { "-rw-r--r-- 1 ftp ftp 12 Dec 30 10:00 inner  double", "inner  double", File },
    { "-rw-r--r-- 1 ftp 12 Dec 30 10:00 no group", "no group", File },
    { "crw-rw-rw- 1 0 0 1, 3 Dec 30 10:00 null", "null", TNyListingKind::Other },
    { "lrwxrwxrwx    1 0        0               3 Dec 30 10:00 to-dir -> dir", "to-dir", TNyListingKind::Link, "dir" },
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TListingCase.
void PrintTo(const TListingCase& row, std::ostream* out)
{
    *out << row.Line;
}

class ParseListingLineTest : public ::testing::TestWithParam<TListingCase> { };

TEST_P(ParseListingLineTest, GivesNameKindAndLinkTarget)
{
    const TListingCase& row = GetParam();
    TNyListingEntry entry = ParseListingLine(row.Line);
    // Blanks belong to the name: of the three after 10:00 in the "two leading" row, one separates
    // and two are kept.
    EXPECT_EQ(entry.Name, row.Name);
    EXPECT_EQ(entry.Kind, row.Kind);
    EXPECT_EQ(entry.LinkTarget, row.LinkTarget);
    EXPECT_EQ(entry.RawLine, row.Line);
}

INSTANTIATE_TEST_SUITE_P(Lines, ParseListingLineTest, ::testing::ValuesIn(ListingCases));

class ParseListingLineRangeTest : public ::testing::TestWithParam<const char*> { };

TEST_P(ParseListingLineRangeTest, RaisesRangeCheckError)
{
    try {
        ParseListingLine(GetParam());
        // Reached only when the parser returns normally; an exception of another type passes the
        // handler and GoogleTest reports it as a failure.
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

// Both slash and backslash separate parts, and a last part of "." or ".." gives an empty name:
// "a/.." yields "", not "a".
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
