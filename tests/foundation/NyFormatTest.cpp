/*
 * Checks how Format puts arguments into %s and %d in order, and what it does with too many, too
 * few or other percent signs.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "NyFormat.h"

TEST(NyFormatTest, PlaceholdersTakeTheArgumentsInOrder)
{
    EXPECT_EQ(Format("Socket Error # %d\r\n%s", { 10061, "Connection refused." }),
        "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(Format("%s could not be loaded.", { "libc.so.6" }), "libc.so.6 could not be loaded.");
    EXPECT_EQ(Format("%d%d", { -1, 2u }), "-12");
    // Beyond 32 bits, so the number must not be narrowed.
    EXPECT_EQ(Format("%d bytes", { int64_t(5000000000) }), "5000000000 bytes");
}

TEST(NyFormatTest, SurplusArgumentsAreIgnoredAndMissingOnesAreEmpty)
{
    EXPECT_EQ(Format("Not connected.", { "10.0.0.7" }), "Not connected.");
    EXPECT_EQ(Format("%s and %s", { "one" }), "one and ");
}

TEST(NyFormatTest, OtherPercentSignsStay)
{
    EXPECT_EQ(Format("100%% done", {}), "100% done");
    // Not a known placeholder, so it is copied as it stands.
    EXPECT_EQ(Format("%x stays", { "unused" }), "%x stays");
    EXPECT_EQ(Format("ends with %", {}), "ends with %");
}
