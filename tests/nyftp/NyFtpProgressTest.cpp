/*
 * Checks the text a transfer's progress display produces, without a real clock or terminal. The
 * fixture hands the progress object two callbacks, one collecting each write and one returning a
 * time the test sets, so redraw timing is exact. The table tests call the static formatters
 * directly; the others move the time, then advance the count.
 */
#include <gtest/gtest.h>

#include "NyFtpProgress.h"

using namespace std::chrono_literals;

namespace {
struct TLineCase {
    int64_t Count;
    // -1 means the size is unknown, which drops the total and the percentage; 0 is a known size
    // and shows 100%.
    int64_t Total;
    double Seconds;
    const char* Line;
};

const TLineCase LineCases[] = {
    { 0, -1, 0, "0 B  0 B/s" },
    { 512, 1024, 1, "512 B / 1.0 KiB  50%  512 B/s" },
    { 3 * 1024 * 1024, 12 * 1024 * 1024, 2, "3.0 MiB / 12.0 MiB  25%  1.5 MiB/s" },
    { 5LL << 30, -1, 4, "5.0 GiB  1.2 GiB/s" },
    { 0, 0, 1, "0 B / 0 B  100%  0 B/s" },
};

class NyFtpProgressTest : public ::testing::Test {
protected:
    // Declared before FProgress, whose callbacks read it and FWrites, so both outlive it.
    TNyFtpProgress::TClock::time_point FNow {};
    std::vector<std::string> FWrites;
    TNyFtpProgress FProgress { [this](std::string_view text) { FWrites.emplace_back(text); }, [this] { return FNow; } };

    void At(std::chrono::milliseconds at) { FNow = TNyFtpProgress::TClock::time_point {} + at; }
};
}

TEST_F(NyFtpProgressTest, FormatsTheTableOfLines)
{
    for (const TLineCase& row : LineCases)
        EXPECT_EQ(TNyFtpProgress::FormatLine(row.Count, row.Total, row.Seconds), row.Line);
}

TEST_F(NyFtpProgressTest, TellsTheTimeLeftOnlyWhileItIsKnown)
{
    struct TEtaCase {
        int64_t Count;
        int64_t Total;
        double Seconds;
        const char* Eta;
    };
    // Time left is the remaining bytes over the average rate: 256 of 1024 in 1 s leaves 768 / 256
    // = 3 s. No bytes yet, no total, no elapsed time or nothing left gives an empty string.
    const TEtaCase cases[] = {
        { 256, 1024, 1, "ETA 0:03" },
        { 1, 100, 1, "ETA 1:39" },
        { 1, 4000, 1, "ETA 1:06:39" },
        { 1024, 1024, 1, "" },
        { 0, 1024, 1, "" },
        { 512, -1, 1, "" },
        { 512, 1024, 0, "" },
    };
    for (const TEtaCase& row : cases)
        EXPECT_EQ(TNyFtpProgress::FormatEta(row.Count, row.Total, row.Seconds), row.Eta)
            << row.Count << " of " << row.Total;
}

TEST_F(NyFtpProgressTest, BeginsEachLineWithTheFilesName)
{
    FProgress.SetLabel("f07.bin");
    FProgress.Begin(100);
    At(500ms);
    FProgress.Advance(50);
    ASSERT_EQ(FWrites.size(), 1u);
    // 50 bytes left at 100 B/s is half a second, shown as 0:00.
    EXPECT_EQ(FWrites[0], "\rf07.bin  50 B / 100 B  50%  100 B/s  ETA 0:00\x1b[K");
}

TEST_F(NyFtpProgressTest, RedrawsAtMostOncePerIntervalWhateverTheBlockCount)
{
    FProgress.Begin(100000);
    for (int block = 1; block <= 1000; ++block) {
        At(std::chrono::milliseconds(block));
        FProgress.Advance(block * 100);
    }
    // 1000 blocks in one second: one line per 250 ms.
    EXPECT_EQ(FWrites.size(), 4u);
    EXPECT_EQ(FWrites.back(), "\r97.7 KiB / 97.7 KiB  100%  97.7 KiB/s\x1b[K");
}

TEST_F(NyFtpProgressTest, TakesTheAnnouncedSizeWhenTheTransferGivesNone)
{
    FProgress.SetExpectedSize(2048);
    FProgress.Begin(0);
    At(1000ms);
    FProgress.Advance(1024);
    FProgress.End();
    ASSERT_EQ(FWrites.size(), 3u);
    EXPECT_EQ(FWrites[0], "\r1.0 KiB / 2.0 KiB  50%  1.0 KiB/s  ETA 0:01\x1b[K");
    EXPECT_EQ(FWrites[2], "\n");
}
