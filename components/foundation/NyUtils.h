#pragma once
// Small text and process helpers shared by the components and the window.
// Positions in texts are 1-based; 0 means not found.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Plain byte-wise search for the first occurrence of `sub` in `text`.
int32_t BytePos(std::string_view sub, std::string_view text);

// The substring search of CutToken. Texts are UTF-8, whose encoding never lets
// a match start inside a multi-byte character, so this is BytePos.
using TFindSubText = int32_t (*)(std::string_view sub, std::string_view text);
extern const TFindSubText FindSubText;

// Cuts the text before the first `delimiter` off `text` and returns it; with
// `remove` the token and the delimiter are taken out of `text`. Without a
// delimiter the token is the whole text.
std::string CutToken(std::string& text, std::string_view delimiter, bool remove);

// Last occurrence of `sub` in `text` at or before position `start`
// (-1: from the end), letter case ignored.
int32_t FindLast(std::string_view sub, std::string_view text, int32_t start = -1);

bool SameTextNoCase(std::string_view a, std::string_view b);
bool IsDigitChar(char c);
// The debugger output of this system is standard error; the text ends at its first NUL.
void WriteDebugText(std::string_view text);
bool IsMainThread();
int32_t MinInt(int32_t a, int32_t b);

// Removes the bytes 0 to 32 from both ends.
std::string TrimText(std::string_view text);
// Strict decimal conversion with an optional sign; false when `text` is not one.
bool TryParseInt64(std::string_view text, int64_t& value);
// As TryParseInt64, but raises EConvertError "'%s' is not a valid integer value".
int64_t ParseInt64(std::string_view text);

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed. Run
// first thing in a program: a socket opened later would otherwise take such a
// number, and output meant for the terminal would go to the peer. Returns, for
// 0, 1 and 2, whether it was closed, so that a program can refuse to read or
// write a stream it was not given.
std::array<bool, 3> OpenNullOnClosedStandardDescriptors();
