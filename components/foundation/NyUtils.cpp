/*
 * Searches, cuts, trims and converts text, and answers a few questions about the process. CutToken
 * builds on BytePos, whose 1-based result leaves 0 free for "not found"; FindLast compares through
 * SameTextNoCase, and ParseInt64 turns a failed TryParseInt64 into an exception.
 */
#include "NyUtils.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "Exception.h"
#include "NyFormat.h"
#include "NyMessages.h"

int32_t BytePos(std::string_view sub, std::string_view text)
{
    size_t p = text.find(sub);
    return p == std::string_view::npos ? 0 : static_cast<int32_t>(p + 1);
}

const TFindSubText FindSubText = &BytePos;

std::string CutToken(std::string& text, std::string_view delimiter, bool remove)
{
    int32_t p
        = (delimiter.size() == 1 && delimiter[0] == '\0') ? BytePos(delimiter, text) : FindSubText(delimiter, text);
    if (p == 0) {
        std::string token = text;
        if (remove)
            text.clear();
        return token;
    }
    // With "a,b" and "," p is 2: the token is the 1 byte before it, and 1 + 1 bytes are erased,
    // leaving "b".
    std::string token = text.substr(0, static_cast<size_t>(p - 1));
    if (remove)
        text.erase(0, static_cast<size_t>(p - 1) + delimiter.size());
    return token;
}

int32_t FindLast(std::string_view sub, std::string_view text, int32_t start)
{
    const int32_t len = static_cast<int32_t>(sub.size());
    const int32_t textLen = static_cast<int32_t>(text.size());
    if (start == -1)
        start = textLen;
    // The last place where `sub` still fits: 2 bytes in a text of 5 can start at 4 at most. A
    // `sub` longer than the text gives 0 or less, and the loop does not run.
    if (start > textLen - len + 1)
        start = textLen - len + 1;
    for (int32_t i = start; i >= 1; --i)
        if (SameTextNoCase(text.substr(static_cast<size_t>(i - 1), static_cast<size_t>(len)), sub))
            return i;
    return 0;
}

namespace {
// Changes A to Z only, whatever the locale, so the bytes of multi-byte UTF-8 characters must match
// exactly.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}

bool SameTextNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool IsDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

void WriteDebugText(std::string_view text)
{
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so the loop goes on from there; a failure drops
        // the rest silently.
        ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
}

namespace {
// Captured while the process starts, on the thread that runs main.
const std::thread::id GMainThreadId = std::this_thread::get_id();
}

bool IsMainThread()
{
    return std::this_thread::get_id() == GMainThreadId;
}

int32_t MinInt(int32_t a, int32_t b)
{
    return b < a ? b : a;
}

std::string TrimText(std::string_view text)
{
    size_t first = 0;
    size_t last = text.size();
    // Without the cast, UTF-8 bytes from 128 up could be negative as char and be trimmed as
    // blanks.
    while (first < last && static_cast<unsigned char>(text[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32)
        --last;
    return std::string(text.substr(first, last - first));
}

bool TryParseInt64(std::string_view text, int64_t& value)
{
    if (text.empty())
        return false;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars accepts a minus but no plus, so the plus is skipped by hand; "+-5" must then be
    // refused here.
    if (*begin == '+') {
        ++begin;
        if (begin == end || *begin == '-')
            return false;
    }
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // For "12x" the conversion stops at the x and fails here, yet `value` is already 12: use it
    // only after true.
    return ec == std::errc() && ptr == end;
}

int64_t ParseInt64(std::string_view text)
{
    int64_t value = 0;
    if (!TryParseInt64(text, value))
        throw EConvertError(Format(NyMessages::InvalidInteger, { text }));
    return value;
}

std::array<bool, 3> OpenNullOnClosedStandardDescriptors()
{
    std::array<bool, 3> closed {};
    // Going upwards fills the lower numbers first, which the open below relies on.
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        closed[static_cast<size_t>(descriptor)] = true;
        // open gives the lowest free number, which is this one.
        const int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        // A descriptor with another number would serve no purpose and stay open.
        if (opened >= 0 && opened != descriptor)
            ::close(opened);
    }
    return closed;
}
