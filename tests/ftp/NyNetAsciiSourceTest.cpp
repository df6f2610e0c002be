// The upload side of ASCII type: LF goes out as CR LF, one that has its CR already stays as it
// is, wherever the reads of the upload cut the source.

#include <gtest/gtest.h>

#include <string>

#include "MemoryStream.h"
#include "NyNetAsciiSource.h"

namespace {

// All of `source` through the conversion, read `readSize` bytes at a time.
std::string Converted(const std::string& source, int64_t readSize)
{
    TMemoryStream stream;
    stream.Write(source.data(), static_cast<int64_t>(source.size()));
    stream.SetPosition(0);
    TNyNetAsciiSource ascii(stream);
    std::string sent;
    std::string block(static_cast<size_t>(readSize), '\0');
    while (const int64_t got = ascii.Read(block.data(), readSize))
        sent.append(block.data(), static_cast<size_t>(got));
    EXPECT_EQ(ascii.Position(), static_cast<int64_t>(sent.size()));
    return sent;
}

TEST(NyNetAsciiSource, TurnsLineEndsWhereverTheReadsCutTheSource)
{
    struct TAsciiCase {
        const char* Source;
        const char* Sent;
    };
    const TAsciiCase cases[] = {
        { "a\nb", "a\r\nb" },
        { "a\r\nb", "a\r\nb" },
        { "\n\n", "\r\n\r\n" },
        { "\r\n\r\n", "\r\n\r\n" },
        { "c\r\r\n\n", "c\r\r\n\r\n" },
        { "a\rb\r", "a\rb\r" },
        { "x\ny\r\n\nz\r", "x\r\ny\r\n\r\nz\r" },
    };
    for (const TAsciiCase& c : cases)
        for (int64_t readSize : { 1, 2, 3, 4, 5, 64 }) {
            SCOPED_TRACE(::testing::PrintToString(std::string(c.Source)) + " in reads of " + std::to_string(readSize));
            EXPECT_EQ(Converted(c.Source, readSize), c.Sent);
        }
}

} // namespace
