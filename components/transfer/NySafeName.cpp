/*
 * Tests a name against one rule after another and returns the text of the first it breaks.
 */
#include "NySafeName.h"

#include "NyMessages.h"

std::string TNySafeName::Problem(std::string_view name)
{
    if (name.empty())
        return NyMessages::UnsafeNameEmpty;
    if (name == "." || name == "..")
        return NyMessages::UnsafeNameDots;
    if (name.find('/') != std::string_view::npos)
        return NyMessages::UnsafeNameSlash;
    // The length 3 is needed: without it the view would end at the leading NUL and hold nothing.
    if (name.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
        return NyMessages::UnsafeNameControl;
    return {};
}
