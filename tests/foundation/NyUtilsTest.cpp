/*
 * Checks the helpers for text, numbers, threads and standard descriptors, mostly with tables of
 * inputs and expected results. The search functions count positions from 1 and give 0 when nothing
 * is found. Two tests change the standard descriptors: one points standard error at a pipe and
 * puts it back, the other works in a forked child.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Exception.h"
#include "NyUtils.h"

TEST(NyUtilsTest, CutToken)
{
    struct TCutCase {
        std::string Text;
        const char* Delimiter;
        // When true, the token and its delimiter are cut from the text, or the whole text when
        // there is no delimiter. When false, the text stays as it was.
        bool Remove;
        const char* Token;
        const char* Rest;
    };
    const TCutCase cases[] = {
        { "10.0.0.7", ".", true, "10", "0.0.7" },
        { "abc", ",", true, "abc", "" },
        { "abc", ",", false, "abc", "abc" },
        { ",x", ",", true, "", "x" },
        { "a--b", "--", true, "a", "b" },
        { "a,b", ",", false, "a", "a,b" },
    };
    for (const TCutCase& c : cases) {
        // A copy, because CutToken changes the text it is given.
        std::string text = c.Text;
        EXPECT_EQ(CutToken(text, c.Delimiter, c.Remove), c.Token) << c.Text;
        EXPECT_EQ(text, c.Rest) << c.Text;
    }
}

TEST(NyUtilsTest, CutTokenFourTimesTakesADottedAddressApart)
{
    std::string text = "10.0.0.7";
    std::vector<std::string> parts;
    // The fourth call finds no dot, so it returns the remaining "7" and leaves the text empty.
    for (int i = 0; i < 4; ++i)
        parts.push_back(CutToken(text, ".", true));
    EXPECT_EQ(parts, (std::vector<std::string> { "10", "0", "0", "7" }));
    EXPECT_TRUE(text.empty());
}

TEST(NyUtilsTest, CutTokenAtTheNulCharacter)
{
    // The length is given because a plain literal would end at the NUL: 3 + 1 + 5 = 9 characters.
    std::string text("key\0value", 9);
    EXPECT_EQ(CutToken(text, std::string_view("\0", 1), true), "key");
    EXPECT_EQ(text, "value");
}

TEST(NyUtilsTest, FindLast)
{
    struct TFindCase {
        const char* Sub;
        const char* Text;
        // Where the backward search begins; -1 or a value past the end covers the whole text. From
        // 3, "a" in "banana" is found at 2, not at 4 or 6.
        int32_t Start;
        int32_t Position;
    };
    // The search ignores case: "AB" is found in "xaby" at 2.
    const TFindCase cases[] = {
        { " ", "227 Entering Passive Mode 1,2,3,4,5,6", -1, 26 },
        { "AB", "xaby", -1, 2 },
        { "z", "abc", -1, 0 },
        { "abcd", "abc", -1, 0 },
        { "a", "banana", 3, 2 },
        { "a", "banana", -1, 6 },
        { "na", "banana", 100, 5 },
        { "b", "banana", 1, 1 },
        { "a", "", -1, 0 },
    };
    for (const TFindCase& c : cases)
        EXPECT_EQ(FindLast(c.Sub, c.Text, c.Start), c.Position) << c.Sub << " in " << c.Text;
}

TEST(NyUtilsTest, SameTextNoCase)
{
    EXPECT_TRUE(SameTextNoCase("LocalHost", "localhost"));
    EXPECT_TRUE(SameTextNoCase("", ""));
    EXPECT_FALSE(SameTextNoCase("localhost", "localhost."));
    EXPECT_FALSE(SameTextNoCase("a", "b"));
}

TEST(NyUtilsTest, IsDigitChar)
{
    for (char c : std::string("0123456789"))
        EXPECT_TRUE(IsDigitChar(c)) << c;
    // '/' and ':' are the neighbours of '0' and '9' in ASCII, so a range that is off by one shows
    // here. The last byte is negative where char is signed.
    for (char c : { 'a', ' ', '\0', '/', ':', static_cast<char>(0xB2) })
        EXPECT_FALSE(IsDigitChar(c)) << static_cast<int>(c);
}

TEST(NyUtilsTest, MinInt)
{
    EXPECT_EQ(MinInt(5, 3), 3);
    EXPECT_EQ(MinInt(3, 3), 3);
    EXPECT_EQ(MinInt(-1, 0), -1);
    // A comparison by subtraction would overflow with these two.
    EXPECT_EQ(MinInt(INT32_MIN, INT32_MAX), INT32_MIN);
}

TEST(NyUtilsTest, BytePosFindsTheFirstOccurrence)
{
    EXPECT_EQ(BytePos("an", "banana"), 2);
    EXPECT_EQ(BytePos("x", "banana"), 0);
    EXPECT_EQ(FindSubText("na", "banana"), 3);
}

TEST(NyUtilsTest, IsMainThreadOnlyOnTheThreadThatStartedTheProcess)
{
    EXPECT_TRUE(IsMainThread());
    // Starts as true, so only the answer of the thread can make it false.
    bool other = true;
    std::thread([&other] { other = IsMainThread(); }).join();
    EXPECT_FALSE(other);
}

TEST(NyUtilsTest, WriteDebugTextGoesToStandardErrorUpToTheFirstNul)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // Keeps the real standard error, to be put back right after the call.
    const int savedErr = dup(STDERR_FILENO);
    ASSERT_GE(savedErr, 0);
    dup2(pipeFds[1], STDERR_FILENO);
    // 20 characters, the NUL and the 6 of "hidden" make 27. The text fits the pipe's buffer, so
    // the write does not wait for a reader.
    WriteDebugText(std::string_view("Recv: 220 ready<EOL>\0hidden", 27));
    dup2(savedErr, STDERR_FILENO);
    close(savedErr);
    // The last write end; while one is open, the read loop below would wait instead of seeing the
    // end.
    close(pipeFds[1]);
    std::string written;
    char buffer[64];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
        written.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    EXPECT_EQ(written, "Recv: 220 ready<EOL>");
}

TEST(NyUtilsTest, TrimTextAndIntegers)
{
    EXPECT_EQ(TrimText(" \t 21 \r\n"), "21");
    EXPECT_EQ(TrimText("   "), "");
    int64_t value = 0;
    EXPECT_TRUE(TryParseInt64("21", value));
    EXPECT_EQ(value, 21);
    EXPECT_TRUE(TryParseInt64("-7", value));
    EXPECT_EQ(value, -7);
    // The integer must fill the whole text: blanks are not skipped, so callers trim first. The
    // long one has 20 digits, more than 64 bits can hold.
    for (const char* bad : { "", "+", "1a", " 1", "0x10", "99999999999999999999", "+-1" })
        EXPECT_FALSE(TryParseInt64(bad, value)) << bad;
    EXPECT_EQ(ParseInt64("4294967296"), int64_t(4294967296));
    try {
        ParseInt64("abc");
        ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
    }
}

// Run in a child, whose descriptors the test may close: each closed one of 0-2
// becomes /dev/null and is reported closed, an open one is left as it is.
TEST(NyUtilsTest, ClosedStandardDescriptorsGetDevNull)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A second descriptor for standard error, used below to tell that 2 still refers to the
        // same file.
        const int keep = ::dup(2);
        ::close(0);
        ::close(1);
        const std::array<bool, 3> closed = OpenNullOnClosedStandardDescriptors();
        struct stat null {
        }, in {}, out {}, err {}, kept {};
        ::stat("/dev/null", &null);
        // The result is gathered in a flag because a failed expectation in the child would not
        // reach the parent; the exit status does.
        bool ok = ::fstat(0, &in) == 0 && ::fstat(1, &out) == 0 && ::fstat(2, &err) == 0 && ::fstat(keep, &kept) == 0;
        ok = ok && in.st_rdev == null.st_rdev && out.st_rdev == null.st_rdev && in.st_ino == null.st_ino;
        // Descriptor 0 must be open for reading and 1 for writing, as their users expect.
        ok = ok && err.st_ino == kept.st_ino && (::fcntl(0, F_GETFL) & O_ACCMODE) == O_RDONLY
            && (::fcntl(1, F_GETFL) & O_ACCMODE) == O_WRONLY;
        ok = ok && closed == std::array<bool, 3> { true, true, false };
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal counts as a failure too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
