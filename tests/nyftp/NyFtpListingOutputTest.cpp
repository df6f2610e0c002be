#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "NyFTP.h"
#include "NyFtpListingOutput.h"

namespace {
// What the stream writes for `listing` handed over in pieces of `chunk` bytes.
std::string Printed(const std::string& listing, size_t chunk, bool escape, int64_t limit = 1 << 20)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    {
        TNyFtpListingOutput output(fds[1], escape, limit);
        for (size_t at = 0; at < listing.size(); at += chunk)
            output.Write(listing.data() + at, static_cast<int64_t>(std::min(chunk, listing.size() - at)));
        output.Finish();
    }
    ::close(fds[1]);
    std::string printed;
    char block[4096];
    ssize_t n;
    while ((n = ::read(fds[0], block, sizeof block)) > 0)
        printed.append(block, static_cast<size_t>(n));
    ::close(fds[0]);
    return printed;
}

struct TListingCase {
    const char* Name;
    std::string Listing;
    bool Escape;
    std::string Printed;
};

const TListingCase ListingCases[] = {
    { "CrLf", "a\r\nb\r\n", false, "a\nb\n" },
    { "LoneBreaks", "a\rb\nc", false, "a\nb\nc\n" },
    { "EmptyLinesKept", "a\r\n\r\nb\r\n", false, "a\n\nb\n" },
    { "Empty", "", false, "" },
    { "EscapedOnATerminal", "ok\r\nbell\a\x1b[2J\r\n", true, "ok\nbell\\x07\\x1b[2J\n" },
    { "SplitC1SequenceStillEscaped", "x\xc2\x9by\r\n", true, "x\\xc2\\x9by\n" },
};
}

// Every cut of the listing into writes prints the same lines.
TEST(NyFtpListingOutputTest, PrintsEachLineOnceWhateverTheWrites)
{
    for (const TListingCase& row : ListingCases)
        for (size_t chunk : { size_t(1), size_t(2), size_t(3), size_t(1000) })
            EXPECT_EQ(Printed(row.Listing, chunk, row.Escape), row.Printed) << row.Name << ", chunk " << chunk;
}

TEST(NyFtpListingOutputTest, ListingPastTheLimitRaises)
{
    EXPECT_THROW(Printed(std::string(100, 'x'), 10, false, 50), ENyFTPListingTooLong);
    EXPECT_EQ(Printed(std::string(50, 'x'), 10, false, 50), std::string(50, 'x') + "\n");
}
