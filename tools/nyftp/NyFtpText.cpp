/*
 * Makes text printable by turning control characters into visible escapes in one pass over the
 * bytes. The public functions share that pass and differ in whether line breaks and tabs survive,
 * or in joining lines first.
 */
#include "NyFtpText.h"

namespace {
bool IsC0OrDelete(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

void AppendHexEscape(std::string& out, unsigned char c)
{
    // One digit for each half of the byte: 0x1b gives \x1b.
    static constexpr char Digits[] = "0123456789abcdef";
    out += "\\x";
    out += Digits[c >> 4];
    out += Digits[c & 0x0f];
}
}

namespace {
std::string Escape(std::string_view text, bool keepLineBreaks)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // C2 9B is a control and is escaped as a pair, while C2 A9 is a printable character and
        // falls through unchanged, as does a C2 at the very end.
        if (c == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                AppendHexEscape(out, c);
                AppendHexEscape(out, next);
                ++i;
                continue;
            }
        }
        if (!IsC0OrDelete(c) || (keepLineBreaks && (c == '\n' || c == '\t')))
            out += static_cast<char>(c);
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            AppendHexEscape(out, c);
    }
    return out;
}
}

std::string EscapeControlChars(std::string_view text)
{
    return Escape(text, false);
}

std::string EscapeTerminalText(std::string_view text)
{
    return Escape(text, true);
}

std::string OneLineText(std::string_view message)
{
    std::string joined;
    joined.reserve(message.size());
    for (size_t i = 0; i < message.size(); ++i) {
        // Joined before escaping, which would otherwise show the pair as \r\n. A lone CR or LF is
        // kept here and escaped below.
        if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') {
            joined += ' ';
            ++i;
        } else {
            joined += message[i];
        }
    }
    return EscapeControlChars(joined);
}
