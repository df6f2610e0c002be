/*
 * Checks the stream that prints a raw listing as it arrives. A helper feeds it a text in pieces of
 * a chosen size and reads the result back through a pipe, so the tests can show that neither line
 * breaks, escaping nor the line limit depend on where one write ends and the next begins.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "NyFTP.h"
#include "NyFtpListingOutput.h"
#include "NyTCPConnection.h"

namespace {
// What the stream writes for `listing` handed over in pieces of `chunk` bytes.
std::string Printed(const std::string& listing, size_t chunk, bool escape, int64_t maxLineLength = 1 << 20)
{
    // The output stays in the pipe until the reading starts below, so it must fit in the pipe's
    // buffer. The longest one here is about 5 KB.
    int fds[2];
    // This text matches no expected output, so the calling test fails and shows it.
    if (::pipe(fds) != 0)
        return "pipe failed";
    {
        TNyFtpListingOutput output(fds[1], escape, maxLineLength);
        // The chunk must not be 0, or the loop would never advance. The last piece may be shorter,
        // and an empty listing goes straight to Finish without a write.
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

// CR LF, a lone CR and a lone LF each end one line, and a last line without a break gets one.
// Written byte by byte, a CR LF must still count once, and the two bytes of \xc2\x9b must still be
// seen as one control character.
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

// The limit bounds each line, whatever the listing's length: a listing of
// any size streams through, while a line past the limit raises, however the
// line breaks and the writes fall.
TEST(NyFtpListingOutputTest, TheLimitBoundsEachLineNotTheListing)
{
    // Exactly as long as the limit of 50 used below, so one more x is the first length that
    // raises.
    const std::string line(50, 'x');
    std::string listing;
    for (int i = 0; i < 100; ++i)
        listing += line + "\r\n";
    std::string printed;
    for (int i = 0; i < 100; ++i)
        printed += line + "\n";
    struct TLimitCase {
        const char* Name;
        std::string Listing;
        bool Escape;
        bool Raises;
    };
    const TLimitCase cases[] = {
        { "ManyLinesAtTheLimit", listing, false, false },
        { "ManyLinesAtTheLimitEscaped", listing, true, false },
        { "LastLineWithoutBreakAtTheLimit", listing + line, false, false },
        { "OneLinePastTheLimit", listing + line + "x\r\n", false, true },
        { "OneLinePastTheLimitEscaped", listing + line + "x\r\n", true, true },
        { "LastLineWithoutBreakPastTheLimit", line + "x", false, true },
    };
    // The sizes run from single bytes, which part every CR from its LF, to one write that holds
    // the entire listing.
    for (const TLimitCase& row : cases)
        for (size_t chunk : { size_t(1), size_t(7), size_t(1000), size_t(100000) }) {
            SCOPED_TRACE(std::string(row.Name) + ", chunk " + std::to_string(chunk));
            if (row.Raises) {
                EXPECT_THROW(Printed(row.Listing, chunk, row.Escape, 50), ENyLineTooLong);
            } else {
                // Only the row with an unfinished last line ends without a break, and it prints
                // one line more than the others.
                const bool lastOpen = row.Listing.back() != '\n';
                EXPECT_EQ(Printed(row.Listing, chunk, row.Escape, 50), printed + (lastOpen ? line + "\n" : ""));
            }
        }
}
