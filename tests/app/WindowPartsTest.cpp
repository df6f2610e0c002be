// The window's helpers on their own: the INI file, the speed text, the
// progress scaling and the Qt message pump.

#include <chrono>
#include <climits>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "IniFile.h"
#include "NyQtMessagePump.h"
#include "ProgressScale.h"
#include "TempDir.h"
#include "TransferSpeed.h"
#include "WindowTestSupport.h"

namespace {
using namespace std::chrono_literals;

TEST(IniFileTest, MissingFileOrKeyGivesTheDefault)
{
    TTempDir dir;
    TIniFile ini((dir / "FtpHost.ini").string());
    // No file exists yet, so the read falls back to the default without raising.
    EXPECT_EQ(ini.ReadString("Server", "FTPHOST", "FTPHOST"), "FTPHOST");
    // The same object reads again with the key present under another section. A lookup that
    // ignored sections would return "elsewhere".
    WriteWholeFile(dir / "FtpHost.ini", "[Other]\nFTPHOST=elsewhere\n");
    EXPECT_EQ(ini.ReadString("Server", "FTPHOST", "FTPHOST"), "FTPHOST");
}

TEST(IniFileTest, NewFileHoldsTheSectionAndTheKey)
{
    TTempDir dir;
    TIniFile ini((dir / "FtpHost.ini").string());
    ini.WriteString("Server", "FTPHOST", "ftp.example.org");
    EXPECT_EQ(ReadWholeFile(dir / "FtpHost.ini"), "[Server]\nFTPHOST=ftp.example.org\n");
    EXPECT_EQ(ini.ReadString("Server", "FTPHOST", "FTPHOST"), "ftp.example.org");
}

TEST(IniFileTest, RewritingKeepsOtherLinesAndReplacesTheKey)
{
    TTempDir dir;
    // The input mixes what a hand-edited file may hold: CRLF line ends, a comment, a blank line,
    // names in lower case and spaces around the equals sign.
    WriteWholeFile(dir / "FtpHost.ini", "; note\r\n[server]\r\nftphost = old\r\nOther=1\r\n\r\n[Next]\r\nA=b\r\n");
    TIniFile ini((dir / "FtpHost.ini").string());
    // Section and key match regardless of case, and the spaces around the value are dropped.
    EXPECT_EQ(ini.ReadString("Server", "FTPHOST", "FTPHOST"), "old");
    ini.WriteString("Server", "FTPHOST", "new");
    // The section line keeps its own spelling while the key line is written anew in the caller's,
    // without spaces. Every line end becomes a plain LF.
    EXPECT_EQ(ReadWholeFile(dir / "FtpHost.ini"), "; note\n[server]\nFTPHOST=new\nOther=1\n\n[Next]\nA=b\n");
    // A key that its section lacks is added after that section's last line, leaving the others in
    // place.
    ini.WriteString("Next", "C", "d");
    EXPECT_EQ(ReadWholeFile(dir / "FtpHost.ini"), "; note\n[server]\nFTPHOST=new\nOther=1\n\n[Next]\nA=b\nC=d\n");
}

// Each row: the average before, the bytes moved since work-begin and the time
// since then, and the average after.
TEST(TransferSpeedTest, AverageMovesHalfWayToTheSampleOfTheTimeElapsedToTheMillisecond)
{
    struct TSpeedCase {
        const char* Name;
        double Average;
        int64_t TotalBytes;
        std::chrono::steady_clock::duration Elapsed;
        double Expected;
    };
    constexpr int64_t MiB = 1024 * 1024;
    const TSpeedCase cases[] = {
        // 10 240 bytes after 2 s: 10 KB / 2 s = 5, averaged with 0.
        { "WorkedExample", 0.0, 10240, 2s, 2.5 },
        { "WorkedExampleAgain", 2.5, 10240, 2s, 3.75 },
        // Whole kilobytes only: 2047 bytes are 1 KB.
        { "WholeKilobytes", 0.0, 2047, 1s, 0.5 },
        // 1 GB/s: half a GiB after half a second is 1 048 576 KB/s, not nothing.
        { "SubSecond", 0.0, 512 * MiB, 500ms, 524288.0 },
        { "FirstMillisecond", 0.0, 1 * MiB, 1ms, 512000.0 },
        // 40 MiB/s steady, 1.9 s in: the sample is the rate, not 1.9 times it.
        { "AFewSecondsIn", 40960.0, 76 * MiB, 1900ms, 40960.0 },
        { "SecondsAndMilliseconds", 0.0, 100 * 1024, 2500ms, 20.0 },
        // Less than a millisecond: no sample yet.
        { "NoMillisecondYet", 7.0, 1 * MiB, 999us, 7.0 },
        { "NoTimeYet", 7.0, 1 * MiB, 0ms, 7.0 },
        // The time of day in the elapsed time: whole days are dropped.
        { "WholeDaysDropped", 0.0, 10240, 24h + 2s, 2.5 },
    };
    for (const TSpeedCase& row : cases) {
        SCOPED_TRACE(row.Name);
        // The result is (average + KB / seconds) / 2. For SecondsAndMilliseconds, 100 KB / 2.5 s =
        // 40, and halfway from 0 to 40 is 20. For AFewSecondsIn, 76 MiB is 77824 KB, which over
        // 1.9 s gives 40960, so the average stays put. Under one millisecond the old average comes
        // back unchanged, as there is no time to divide by.
        EXPECT_DOUBLE_EQ(NextAverageSpeed(row.Average, row.TotalBytes, row.Elapsed), row.Expected);
    }
}

TEST(TransferSpeedTest, SpeedTextHasTwoDecimalsAndNoGrouping)
{
    EXPECT_EQ(FormatSpeed(0.0, QLocale::c()), QStringLiteral("0.00 KB/s"));
    EXPECT_EQ(FormatSpeed(2.5, QLocale::c()), QStringLiteral("2.50 KB/s"));
    // Rounds up at the second decimal instead of cutting off, which would give 0.00.
    EXPECT_EQ(FormatSpeed(0.005, QLocale::c()), QStringLiteral("0.01 KB/s"));
    EXPECT_EQ(FormatSpeed(123456.789, QLocale(QLocale::English)), QStringLiteral("123456.79 KB/s"));
    // The locale picks the decimal sign, but a thousands separator is left out even where the
    // language has one.
    EXPECT_EQ(FormatSpeed(1234.5, QLocale(QLocale::German)), QStringLiteral("1234,50 KB/s"));
}

TEST(ProgressScaleTest, UnknownSizeHasNoMaximum)
{
    TProgressScale scale;
    // Zero and a negative size both count as unknown, and then a position of 12345 must not move
    // the bar.
    for (int64_t maximum : { int64_t { 0 }, int64_t { -1 } }) {
        scale.SetMaximum(maximum);
        EXPECT_FALSE(scale.Known());
        EXPECT_EQ(scale.BarMaximum(), 0);
        EXPECT_EQ(scale.BarPosition(12345), 0);
    }
}

TEST(ProgressScaleTest, SizesWithinIntAreUnscaled)
{
    TProgressScale scale;
    scale.SetMaximum(INT_MAX);
    EXPECT_EQ(scale.BarMaximum(), INT_MAX);
    EXPECT_EQ(scale.BarPosition(1000), 1000);
    // A position past the maximum is held at the maximum. The sum is made in 64 bits, since in int
    // it would overflow.
    EXPECT_EQ(scale.BarPosition(int64_t { INT_MAX } + 10), INT_MAX);
}

TEST(ProgressScaleTest, SizesPastIntAreScaledToFit)
{
    TProgressScale scale;
    const int64_t fiveGiB = int64_t { 5 } << 30;
    scale.SetMaximum(fiveGiB);
    ASSERT_TRUE(scale.Known());
    // The scale may not be coarser than needed. 5 GiB is 5368709120: a quarter of it, 1342177280,
    // fits an int and passes, while an eighth, 671088640, falls below half of INT_MAX and fails.
    EXPECT_GT(scale.BarMaximum(), INT_MAX / 2);
    EXPECT_EQ(scale.BarPosition(fiveGiB), scale.BarMaximum());
    // Integer division may round the two sides differently, hence the tolerance of one step.
    EXPECT_NEAR(scale.BarPosition(fiveGiB / 2), scale.BarMaximum() / 2, 1);
    EXPECT_EQ(scale.BarPosition(0), 0);
    EXPECT_EQ(scale.BarPosition(fiveGiB * 2), scale.BarMaximum());
}

TEST(NyQtMessagePumpTest, SeesAndHandlesPostedEvents)
{
    TestApplication();
    TNyQtMessagePump pump;
    // Clears events left from before, so that the checks below speak only of this test's timer.
    QCoreApplication::processEvents();
    int delivered = 0;
    QTimer::singleShot(0, [&delivered] { ++delivered; });
    EXPECT_TRUE(pump.HasPendingMessage());
    // Asking whether something is pending must not deliver it.
    EXPECT_EQ(delivered, 0);
    // One call may handle some other event first, so a few are allowed. The bound makes a lost
    // timer fail the test instead of hanging it.
    for (int i = 0; i < 10 && delivered == 0; ++i)
        pump.HandleOneMessage();
    EXPECT_EQ(delivered, 1);
    EXPECT_FALSE(pump.HasPendingMessage());

    QTimer::singleShot(0, [&delivered] { ++delivered; });
    // Unlike the loop above, a single call has to deliver the timer here.
    pump.ProcessAllPending();
    EXPECT_EQ(delivered, 2);
}
}
