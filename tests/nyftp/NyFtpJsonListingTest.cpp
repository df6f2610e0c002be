/*
 * Checks how listing entries are turned into JSON, one object to a line. A single table of entries
 * and expected lines serves both tests: the first compares each line by itself, in its plain and
 * its ASCII form, and the second sends the whole table through a pipe and compares the output as
 * one text. The rows cover unknown values, escaping and names that are not valid UTF-8.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <unistd.h>
#include <vector>

#include "NyFtpJsonListing.h"

using namespace std::chrono;

namespace {
// Builds an entry from just the fields a row cares about. The defaults stand for what a server did
// not tell: a size of -1 and a missing time both come out as null, whereas a size of 0 is a real
// size and is printed as 0.
TNyListingEntry Entry(std::string name, TNyListingKind kind, int64_t size = -1,
    std::optional<sys_seconds> modified = std::nullopt, std::string target = "")
{
    TNyListingEntry entry;
    entry.Name = std::move(name);
    entry.Kind = kind;
    entry.Size = size;
    entry.Modified = modified;
    entry.LinkTarget = std::move(target);
    return entry;
}

// Gives a UTC time, matching the Z in the expected lines. Dates before 1970 work too and count as
// negative seconds, as in the 1969 row.
sys_seconds At(int y, unsigned m, unsigned d, int hh, int mm, int ss)
{
    return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}

struct TLineCase {
    const char* Name;
    TNyListingEntry Entry;
    // For a pipe, and with every character outside printable ASCII escaped (a terminal).
    std::string Line;
    std::string AsciiLine;
};

// The table is built on the first call and kept, so the reference stays valid for both tests.
const std::vector<TLineCase>& LineCases()
{
    // U+FFFD in UTF-8, which stands in for each bad sequence.
    const std::string replacement = "\xef\xbf\xbd";
    // The big size is 2 to the power 53 plus 1, which a double cannot hold, so a detour through
    // floating point would change its last digit. A name that is not UTF-8 also gets name_hex with
    // its exact bytes: "a\xc3" prints as a and one U+FFFD, with 61c3 beside it. A bad link target
    // is only replaced and gets no such field. Control \x01 is escaped in both forms, but \x7f and
    // \xc2\x9b only in the ASCII one.
    static const std::vector<TLineCase> cases {
        { "File", Entry("a.txt", TNyListingKind::File, 5, At(2026, 12, 30, 10, 0, 0)),
            R"({"name":"a.txt","type":"file","size":5,"modified":"2026-12-30T10:00:00Z","target":null})",
            R"({"name":"a.txt","type":"file","size":5,"modified":"2026-12-30T10:00:00Z","target":null})" },
        { "DirectoryWithNothingKnown", Entry("sub", TNyListingKind::Directory),
            R"({"name":"sub","type":"dir","size":null,"modified":null,"target":null})",
            R"({"name":"sub","type":"dir","size":null,"modified":null,"target":null})" },
        { "LinkWithItsTarget", Entry("to-file", TNyListingKind::Link, 5, At(2025, 3, 4, 0, 0, 0), "../a.txt"),
            R"({"name":"to-file","type":"link","size":5,"modified":"2025-03-04T00:00:00Z","target":"../a.txt"})",
            R"({"name":"to-file","type":"link","size":5,"modified":"2025-03-04T00:00:00Z","target":"../a.txt"})" },
        { "DeviceOfNoSize", Entry("null", TNyListingKind::Other, -1, At(1969, 7, 20, 20, 17, 40)),
            R"({"name":"null","type":"other","size":null,"modified":"1969-07-20T20:17:40Z","target":null})",
            R"({"name":"null","type":"other","size":null,"modified":"1969-07-20T20:17:40Z","target":null})" },
        { "SizeBeyondExactDoubles", Entry("big", TNyListingKind::File, 9007199254740993),
            R"({"name":"big","type":"file","size":9007199254740993,"modified":null,"target":null})",
            R"({"name":"big","type":"file","size":9007199254740993,"modified":null,"target":null})" },
        { "BlanksKept", Entry("  two  blanks ", TNyListingKind::File, 0),
            R"({"name":"  two  blanks ","type":"file","size":0,"modified":null,"target":null})",
            R"({"name":"  two  blanks ","type":"file","size":0,"modified":null,"target":null})" },
        { "Utf8Name", Entry("caf\xc3\xa9", TNyListingKind::File, 1),
            "{\"name\":\"caf\xc3\xa9\",\"type\":\"file\",\"size\":1,\"modified\":null,\"target\":null}",
            R"({"name":"caf\u00e9","type":"file","size":1,"modified":null,"target":null})" },
        { "QuoteBackslashAndControls", Entry("a\"b\\c\x01\x7f\xc2\x9b", TNyListingKind::File, 1),
            "{\"name\":\"a\\\"b\\\\c\\u0001\x7f\xc2\x9b\",\"type\":\"file\",\"size\":1,\"modified\":null,\"target\":"
            "null}",
            R"({"name":"a\"b\\c\u0001\u007f\u009b","type":"file","size":1,"modified":null,"target":null})" },
        { "Latin1Name", Entry("caf\xe9.txt", TNyListingKind::File, 3),
            "{\"name\":\"caf" + replacement
                + ".txt\",\"name_hex\":\"636166e92e747874\",\"type\":\"file\",\"size\":3,\"modified\":null,"
                  "\"target\":null}",
            R"({"name":"caf\ufffd.txt","name_hex":"636166e92e747874","type":"file","size":3,"modified":null,"target":null})" },
        { "SequenceCutAtTheEnd", Entry("a\xc3", TNyListingKind::File, 1),
            "{\"name\":\"a" + replacement
                + "\",\"name_hex\":\"61c3\",\"type\":\"file\",\"size\":1,\"modified\":null,\"target\":null}",
            R"({"name":"a\ufffd","name_hex":"61c3","type":"file","size":1,"modified":null,"target":null})" },
        // Neither a surrogate nor an overlong form is UTF-8: each of their bytes is one bad sequence.
        { "SurrogateAndOverlong", Entry("\xed\xa0\x80/\xc0\xaf", TNyListingKind::File, 1),
            "{\"name\":\"" + replacement + replacement + replacement + "/" + replacement + replacement
                + "\",\"name_hex\":\"eda0802fc0af\",\"type\":\"file\",\"size\":1,\"modified\":null,\"target\":null}",
            R"({"name":"\ufffd\ufffd\ufffd/\ufffd\ufffd","name_hex":"eda0802fc0af","type":"file","size":1,"modified":null,"target":null})" },
        { "LinkTargetNotUtf8", Entry("l", TNyListingKind::Link, 4, std::nullopt, "x\xff"),
            "{\"name\":\"l\",\"type\":\"link\",\"size\":4,\"modified\":null,\"target\":\"x" + replacement + "\"}",
            R"({"name":"l","type":"link","size":4,"modified":null,"target":"x\ufffd"})" },
    };
    return cases;
}

// Reads until end of file, which comes only after every write end of the pipe is closed. Call it
// with a write end still open and it waits forever. A read error ends the loop as well and returns
// what came so far.
std::string ReadAll(int fd)
{
    std::string text;
    char block[4096];
    // Signed, so that the -1 of a failed read stops the loop.
    ssize_t n;
    while ((n = ::read(fd, block, sizeof block)) > 0)
        text.append(block, static_cast<size_t>(n));
    return text;
}
}

TEST(NyFtpJsonListingTest, EachEntryBecomesItsLine)
{
    for (const TLineCase& row : LineCases()) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TNyFtpJsonListing::Line(row.Entry, false), row.Line);
        EXPECT_EQ(TNyFtpJsonListing::Line(row.Entry, true), row.AsciiLine);
    }
}

// One line per named entry, in the order they came; lines of the listing
// that hold no entry (only RawLine set) are left out.
TEST(NyFtpJsonListingTest, PrintsOneLinePerNamedEntry)
{
    // Index 0 is the end to read from, index 1 the end to write to. Everything is written before
    // the first read, so the whole table has to fit in the pipe's buffer, or the writer would
    // block.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Has no name, only the raw text. It is taken first and last, to show that it leaves no empty
    // line at either end.
    TNyListingEntry total;
    total.RawLine = "total 12";
    {
        // The inner block ends the listing's life before its descriptor is closed.
        TNyFtpJsonListing listing(fds[1], false);
        listing.Take(total);
        for (const TLineCase& row : LineCases())
            listing.Take(row.Entry);
        listing.Take(total);
        listing.Finish();
    }
    ::close(fds[1]);
    // Joined in table order, so lines that change places fail the comparison too.
    std::string expected;
    for (const TLineCase& row : LineCases())
        expected += row.Line + "\n";
    EXPECT_EQ(ReadAll(fds[0]), expected);
    ::close(fds[0]);
}
