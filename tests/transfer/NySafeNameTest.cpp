// Names from a server's listing that may or may not become a local path component.

#include <gtest/gtest.h>

#include "NySafeName.h"

TEST(NySafeNameTest, RefusesEveryNameThatCouldLeaveItsFolder)
{
    const std::string refused[]
        = { "", ".", "..", "../x", "a/b", "/etc/passwd", "x/", std::string("a\0b", 3), "a\rb", "a\n", "\n" };
    for (const std::string& name : refused)
        EXPECT_FALSE(TNySafeName::Problem(name).empty()) << "taken: " << name;
}

TEST(NySafeNameTest, TakesBlanksDotsInsideAndUtf8)
{
    const std::string taken[]
        = { "a b.txt", "  two leading", "...", ".hidden", "..x", "x..", "caf\xc3\xa9.txt", "back\\slash", "tab\there" };
    for (const std::string& name : taken)
        EXPECT_EQ(TNySafeName::Problem(name), "") << name;
}
