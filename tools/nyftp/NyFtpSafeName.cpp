/*
 * Checks a listed name rule by rule; the first one broken gives the message.
 */
#include "NyFtpSafeName.h"

#include "NyFtpMessages.h"

std::string TNyFtpSafeName::Problem(std::string_view name)
{
    if (name.empty())
        return NyFtpMessages::UnsafeNameEmpty;
    if (name == "." || name == "..")
        return NyFtpMessages::UnsafeNameDots;
    if (name.find('/') != std::string_view::npos)
        return NyFtpMessages::UnsafeNameSlash;
    // The length 3 keeps the NUL in the set, where a plain literal would end at once.
    if (name.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
        return NyFtpMessages::UnsafeNameControl;
    return {};
}
