// The listing formats against lines as real servers send them.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "NyListing.h"
#include "NyListingText.h"
#include "NyMlsdListing.h"

namespace {
using namespace std::chrono;

// Every table reads its dates against the same moment: 2026-12-30 12:00 UTC.
const sys_seconds Now = sys_days(year(2026) / 12 / 30) + hours(12);

// A UTC moment from its calendar fields, midnight when no time is given: At(2026, 12, 30, 10) is
// 10:00:00 on that day. Nothing checks the ranges, so a row has to name a real date.
sys_seconds At(int y, unsigned m, unsigned d, int h = 0, int min = 0, int s = 0)
{
    return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(min) + seconds(s);
}

// One listing line and the fields it must give. Size is -1 where the line states none, as for
// devices and DOS directories. An empty Target is still compared, while an empty Owner leaves
// owner and group unchecked, except in the "ls -lG" row.
struct TLineCase {
    const char* Source;
    std::string Line;
    std::string Name;
    TNyListingKind Kind;
    int64_t Size;
    sys_seconds Modified;
    std::string Target = {};
    std::string Owner = {};
    std::string Group = {};
};

constexpr auto File = TNyListingKind::File;
constexpr auto Dir = TNyListingKind::Directory;
constexpr auto Link = TNyListingKind::Link;
constexpr auto Other = TNyListingKind::Other;

// A date without a year is placed relative to Now. Dec 31 11:59 is 23 hours 59 minutes ahead and
// stays in 2026; Dec 31 23:59 is almost 36 hours ahead and falls in 2025. Two-digit years 26 and
// 05 give 2026 and 2005, and 12:12AM is 00:12. Only the one blank after the date separates the
// name, so further blanks belong to it. An arrow with nothing behind it stays part of the name.
const TLineCase LineCases[] = {
    // Numeric owner and group.
    { "vsftpd", "-rw-r--r--    1 1000     1000            5 Dec 30 10:00 a.txt", "a.txt", File, 5, At(2026, 12, 30, 10),
        "", "1000", "1000" },
    { "vsftpd", "drwxr-xr-x    2 1000     1000         4096 Dec 30 10:00 pub", "pub", Dir, 4096, At(2026, 12, 30, 10),
        "", "1000", "1000" },
    { "vsftpd", "lrwxrwxrwx    1 1000     1000            5 Dec 30 10:00 to-a -> a.txt", "to-a", Link, 5,
        At(2026, 12, 30, 10), "a.txt" },
    { "vsftpd", "lrwxrwxrwx    1 1000     1000            5 Dec 30 10:00 odd -> ", "odd -> ", Link, 5,
        At(2026, 12, 30, 10) },
    { "vsftpd", "-rw-r--r--    1 1000     1000            5 Dec 30 10:00   two leading", "  two leading", File, 5,
        At(2026, 12, 30, 10) },
    { "vsftpd", "-rw-r--r--    1 1000     1000            5 Dec 30 10:00 inner  double", "inner  double", File, 5,
        At(2026, 12, 30, 10) },
    { "vsftpd", "-rw-r--r--    1 1000     1000            5 Dec 30 10:00 trailing ", "trailing ", File, 5,
        At(2026, 12, 30, 10) },
    { "pure-ftpd", "-rw-r--r--    1 owner      group             5 Dec 30 10:00 a.txt", "a.txt", File, 5,
        At(2026, 12, 30, 10), "", "owner", "group" },
    { "pure-ftpd", "drwxr-xr-x    9 owner      group          4096 Jan  2 09:15 Jan 02 09:15 x", "Jan 02 09:15 x", Dir,
        4096, At(2026, 1, 2, 9, 15) },
    { "proftpd", "-rw-r--r--   1 ftp      ftp    5368709120 Mar  5  2004 big file.iso", "big file.iso", File,
        5368709120, At(2004, 3, 5), "", "ftp", "ftp" },
    { "proftpd", "-rw-r--r--   1 ftp      ftp          12 Dec 31 11:59 tomorrow", "tomorrow", File, 12,
        At(2026, 12, 31, 11, 59) },
    // More than a day ahead without a year: last year's date.
    { "proftpd", "-rw-r--r--   1 ftp      ftp          12 Dec 31 23:59 last year", "last year", File, 12,
        At(2025, 12, 31, 23, 59) },
    { "pyftpdlib", "-rw-r--r--   1 root     root            5 Dec 30 10:00 a.txt", "a.txt", File, 5,
        At(2026, 12, 30, 10) },
    { "pyftpdlib", "-rw-r--r--   1 root     root            5 Feb 01  2025 old.txt", "old.txt", File, 5,
        At(2025, 2, 1) },
    { "pyftpdlib", "-rw-r--r--   1 root     root            5 Jun 01 08:00 june", "june", File, 5, At(2026, 6, 1, 8) },
    { "ls -lG", "-rw-r--r--   1 ftp            5 Dec 30 10:00 nogroup.txt", "nogroup.txt", File, 5,
        At(2026, 12, 30, 10), "", "ftp", "" },
    { "ls with ACL", "-rw-r--r--+  1 ftp ftp 7 Dec 30 10:00 acl", "acl", File, 7, At(2026, 12, 30, 10) },
    { "device", "crw-rw-rw-   1 root     root       1,   3 Dec 30 10:00 null", "null", Other, -1, At(2026, 12, 30, 10),
        "", "root", "root" },
    { "device", "brw-rw----   1 root     disk     8,0 Dec 30 10:00 sda", "sda", Other, -1, At(2026, 12, 30, 10) },
    { "IIS", "12-30-26  10:00AM       <DIR>          Program Files", "Program Files", Dir, -1, At(2026, 12, 30, 10) },
    { "IIS", "12-30-26  10:00PM                  800 data file.bin", "data file.bin", File, 800, At(2026, 12, 30, 22) },
    { "IIS", "01-05-05  12:12AM                    1 midnight", "midnight", File, 1, At(2005, 1, 5, 0, 12) },
    { "IIS 4-digit year", "12-30-2026  22:15       <DIR>          pub", "pub", Dir, -1, At(2026, 12, 30, 22, 15) },
    { "DOS 24-hour", "12-30-1999  22:15  5368709120 big", "big", File, 5368709120, At(1999, 12, 30, 22, 15) },
};

class ListingLineTest : public ::testing::TestWithParam<TLineCase> { };

TEST_P(ListingLineTest, GivesEveryField)
{
    const TLineCase& row = GetParam();
    TNyListingEntry entry;
    // A line that was refused leaves no fields worth comparing, so the test stops here and names
    // the server.
    ASSERT_TRUE(TNyListing::ParseLine(row.Line, entry, Now)) << row.Source << ": " << row.Line;
    EXPECT_EQ(entry.Name, row.Name);
    EXPECT_EQ(entry.Kind, row.Kind);
    EXPECT_EQ(entry.Size, row.Size);
    // Must hold before the next line reads the optional.
    ASSERT_TRUE(entry.Modified);
    EXPECT_EQ(*entry.Modified, row.Modified);
    EXPECT_EQ(entry.LinkTarget, row.Target);
    if (!row.Owner.empty())
        EXPECT_EQ(entry.Owner, row.Owner);
    // "ls -lG" prints no group column, so there an empty Group is the expected result and is
    // checked. The std::string makes this a comparison of text rather than of pointers.
    if (!row.Owner.empty() || row.Source == std::string("ls -lG"))
        EXPECT_EQ(entry.Group, row.Group);
    // The raw line is kept whole, blanks at its end included.
    EXPECT_EQ(entry.RawLine, row.Line);
}

// Without a name function the tests are numbered by row, which is why the failure text above gives
// Source and Line.
INSTANTIATE_TEST_SUITE_P(Servers, ListingLineTest, ::testing::ValuesIn(LineCases));

// A line break left on the line is no part of the name.
TEST(ListingLine, CarriageReturnAtTheEndIsDropped)
{
    TNyListingEntry entry;
    ASSERT_TRUE(TNyListing::ParseLine("-rw-r--r-- 1 ftp ftp 5 Dec 30 10:00 a.txt\r", entry, Now));
    EXPECT_EQ(entry.Name, "a.txt");
}

class NoEntryTest : public ::testing::TestWithParam<const char*> { };

TEST_P(NoEntryTest, IsNoEntry)
{
    TNyListingEntry entry;
    // A marker that shows whether a refused line wrote a name into the caller's entry.
    entry.Name = "untouched";
    EXPECT_FALSE(TNyListing::ParseLine(GetParam(), entry, Now));
    EXPECT_EQ(entry.Name, "untouched");
}

// Most lines are a valid one with a single fault: no name, a size in words, an unknown month, Feb
// 30, hour 25, 13:00PM, month 13 or the unknown type letter x. A parser that skipped one of these
// checks would return an entry with a wrong date, size or kind.
INSTANTIATE_TEST_SUITE_P(Lines, NoEntryTest,
    ::testing::Values("", "total 12", "docs", "-rw-r--r-- 1 ftp ftp 5 Dec 30 10:00",
        "-rw-r--r-- 1 ftp ftp 5 Dec 30 10:00 ", "-rw-r--r-- 1 ftp ftp five Dec 30 10:00 a",
        "-rw-r--r-- 1 ftp ftp 5 Foo 30 10:00 a", "-rw-r--r-- 1 ftp ftp 5 Feb 30 10:00 a",
        "-rw-r--r-- 1 ftp ftp 5 Dec 30 25:00 a", "12-30-26  13:00PM  5 a", "13-30-26  10:00AM  5 a",
        "12-30-26  10:00AM  <DIR>", "xrw-r--r-- 1 ftp ftp 5 Dec 30 10:00 a"));

// Modified is optional here because a missing or unreadable time does not spoil the entry. Size is
// -1 when there is no size fact.
struct TMlsdCase {
    std::string Line;
    std::string Name;
    TNyListingKind Kind;
    int64_t Size;
    std::optional<sys_seconds> Modified;
    std::string Permissions;
    std::string Target = {};
};

const TMlsdCase MlsdCases[] = {
    { "type=file;size=5;modify=20261230100000;perm=adfrw;unix.mode=0644; a.txt", "a.txt", File, 5, At(2026, 12, 30, 10),
        "0644" },
    { "Type=dir;Modify=20261230100000.123;Perm=flcdmpe; pub", "pub", Dir, -1, At(2026, 12, 30, 10), "flcdmpe" },
    { "type=OS.unix=slink:/usr/bin;size=8; bin", "bin", Link, 8, std::nullopt, "", "/usr/bin" },
    { "type=OS.unix=chr-1/3; null", "null", Other, -1, std::nullopt, "" },
    { "type=file;size=5368709120;modify=bad; two  blanks ", "two  blanks ", File, 5368709120, std::nullopt, "" },
    { "type=file;size=1;   leading", "  leading", File, 1, std::nullopt, "" },
    // A fact given twice counts as given last.
    { "type=OS.unix=slink:x;type=file; twice", "twice", File, -1, std::nullopt, "" },
};

class MlsdLineTest : public ::testing::TestWithParam<TMlsdCase> { };

TEST_P(MlsdLineTest, GivesTheFacts)
{
    const TMlsdCase& row = GetParam();
    TNyListingEntry entry;
    // Unlike ParseLine, Parse takes no current time, since a modify fact carries its full year.
    ASSERT_TRUE(TNyMlsdListing::Parse(row.Line, entry)) << row.Line;
    EXPECT_EQ(entry.Name, row.Name);
    EXPECT_EQ(entry.Kind, row.Kind);
    EXPECT_EQ(entry.Size, row.Size);
    // Both sides are optionals, so a row with nullopt also checks that no time was made up.
    EXPECT_EQ(entry.Modified, row.Modified);
    EXPECT_EQ(entry.Permissions, row.Permissions);
    EXPECT_EQ(entry.LinkTarget, row.Target);
}

INSTANTIATE_TEST_SUITE_P(Facts, MlsdLineTest, ::testing::ValuesIn(MlsdCases));

TEST(MlsdLine, TheDirectoryItselfItsParentAndLinesWithoutTypeAreNoEntries)
{
    // The last two lines have a type but no name: one lacks the blank after the facts, the other
    // has nothing behind it.
    TNyListingEntry entry;
    for (const char* line :
        { "type=cdir;modify=20261230100000; /pub", "type=pdir; ..", "size=5; a", "type=file;", "type=file; " })
        EXPECT_FALSE(TNyMlsdListing::Parse(line, entry)) << line;
}
}

namespace {
// MFMT's form is what an MDTM reply and MLSD's modify fact give back.
TEST(ListingText, MachineTimeTextIsWhatMachineTimeReads)
{
    // The rows cover a time with single-digit fields, the epoch itself, the last second of a year,
    // a leap day and a year before 1000, which must be padded to 0987 to keep the text at 14
    // digits.
    const struct {
        sys_seconds Time;
        const char* Text;
    } rows[] = {
        { At(2026, 1, 2, 3, 4, 5), "20260102030405" },
        { At(1970, 1, 1), "19700101000000" },
        { At(1999, 12, 31, 23, 59, 59), "19991231235959" },
        { At(2024, 2, 29, 12), "20240229120000" },
        { At(987, 6, 5, 4, 3, 2), "09870605040302" },
    };
    // Each row is checked in both directions, so writer and reader cannot drift apart.
    for (const auto& row : rows) {
        EXPECT_EQ(TNyListingText::MachineTimeText(row.Time), row.Text);
        EXPECT_EQ(TNyListingText::MachineTime(row.Text), row.Time) << row.Text;
    }
    // The format receives year, month, day, hour, minute and second in this order; month and day
    // are unsigned, hence %u for those two and %d for the rest.
    EXPECT_EQ(
        TNyListingText::UtcTimeText(At(2026, 12, 30, 10), "%04d-%02u-%02uT%02d:%02d:%02dZ"), "2026-12-30T10:00:00Z");
}
}
