/*
 * Checks three ways of making control characters visible: one escapes them all, one leaves line
 * feeds and tabs for terminal output, and one folds a multi-part message into a single line.
 */
#include <gtest/gtest.h>

#include "NyFtpText.h"

namespace {
struct TEscapeCase {
    std::string Text;
    std::string Escaped;
};

// The NUL row passes its length, 3 + 1 + 3 = 7, because a plain literal would end at the NUL.
const TEscapeCase EscapeCases[] = {
    { "226 Transfer complete.", "226 Transfer complete." },
    { "550 bell\a", "550 bell\\x07" },
    { "a\rb\nc\td", "a\\rb\\nc\\td" },
    { std::string("nul\0end", 7), "nul\\x00end" },
    { "\x1b[2J\x7f", "\\x1b[2J\\x7f" },
    // C1 controls in UTF-8 (CSI is U+009B), but not other UTF-8 text.
    { "\xc2\x9b"
      "31m \xc3\xa9t\xc3\xa9",
        "\\xc2\\x9b31m \xc3\xa9t\xc3\xa9" },
    { "Recv: 220 ready<EOL>", "Recv: 220 ready<EOL>" },
};
}

TEST(NyFtpTextTest, EscapesControlCharacters)
{
    for (const TEscapeCase& row : EscapeCases)
        EXPECT_EQ(EscapeControlChars(row.Text), row.Escaped);
}

TEST(NyFtpTextTest, TerminalTextKeepsLineFeedsAndTabsOnly)
{
    EXPECT_EQ(EscapeTerminalText("a\rb\nc\td\x1b[2J\a\x7f\xc2\x9b"), "a\\rb\nc\td\\x1b[2J\\x07\\x7f\\xc2\\x9b");
    EXPECT_EQ(EscapeTerminalText("\xc3\xa9t\xc3\xa9\n"), "\xc3\xa9t\xc3\xa9\n");
}

TEST(NyFtpTextTest, OneLineTextJoinsMessagePartsAndEscapesTheRest)
{
    // A CR LF between two parts becomes one space, but a lone CR or a trailing LF is escaped.
    EXPECT_EQ(OneLineText("Socket Error # 10061\r\nConnection refused."), "Socket Error # 10061 Connection refused.");
    EXPECT_EQ(OneLineText("550 a\rb\n"), "550 a\\rb\\n");
}
