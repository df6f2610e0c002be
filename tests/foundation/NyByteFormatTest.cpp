// Amounts of bytes, rates and the time left as both programs show them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "NyByteFormat.h"

namespace {
TEST(NyByteFormatTest, BytesTakeTheLargestUnitBelowTheirAmount)
{
    struct TCase {
        double Bytes;
        const char* Text;
    };
    const TCase cases[] = {
        { 0, "0 B" },
        { 1, "1 B" },
        { 1023, "1023 B" },
        { 1024, "1.0 KiB" },
        { 1536, "1.5 KiB" },
        { 1024 * 1024 - 1, "1024.0 KiB" },
        { 1024 * 1024, "1.0 MiB" },
        { 3.25 * 1024 * 1024, "3.2 MiB" },
        { 1024.0 * 1024 * 1024, "1.0 GiB" },
        { 1024.0 * 1024 * 1024 * 1024, "1.0 TiB" },
        // No unit beyond TiB.
        { 2048.0 * 1024 * 1024 * 1024 * 1024, "2048.0 TiB" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Bytes);
        EXPECT_EQ(TNyByteFormat::Bytes(c.Bytes), c.Text);
    }
}

TEST(NyByteFormatTest, ARateIsBytesPerSecond)
{
    EXPECT_EQ(TNyByteFormat::Rate(0), "0 B/s");
    EXPECT_EQ(TNyByteFormat::Rate(512), "512 B/s");
    EXPECT_EQ(TNyByteFormat::Rate(2.5 * 1024 * 1024), "2.5 MiB/s");
}

TEST(NyByteFormatTest, TheTimeLeftFollowsThePaceSoFar)
{
    struct TCase {
        int64_t Count;
        int64_t Total;
        double Seconds;
        const char* Text;
    };
    const TCase cases[] = {
        // Half in 10 s: 10 s more.
        { 50, 100, 10, "0:10" },
        { 1, 100, 1, "1:39" },
        { 10, 100, 400, "1:00:00" },
        { 1, 1000, 10, "2:46:30" },
        // Nothing to tell: no total, nothing moved, all moved, no time passed.
        { 50, -1, 10, "" },
        { 0, 100, 10, "" },
        { 100, 100, 10, "" },
        { 50, 100, 0, "" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TNyByteFormat::TimeLeft(c.Count, c.Total, c.Seconds), c.Text);
    }
}
}
