#pragma once
// printf-style formatting of the message and status texts: each %s or %d takes
// the next argument as text, "%%" is a percent sign, surplus arguments are
// ignored and a placeholder without an argument becomes empty.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class TFormatArg {
public:
    TFormatArg(std::string_view text)
        : FText(text)
    {
    }
    TFormatArg(const std::string& text)
        : FText(text)
    {
    }
    TFormatArg(const char* text)
        : FText(text ? text : "")
    {
    }
    TFormatArg(int value)
        : FText(std::to_string(value))
    {
    }
    TFormatArg(long value)
        : FText(std::to_string(value))
    {
    }
    TFormatArg(long long value)
        : FText(std::to_string(value))
    {
    }
    TFormatArg(unsigned value)
        : FText(std::to_string(value))
    {
    }
    TFormatArg(unsigned long value)
        : FText(std::to_string(value))
    {
    }
    TFormatArg(unsigned long long value)
        : FText(std::to_string(value))
    {
    }
    const std::string& Text() const { return FText; }

private:
    std::string FText;
};

std::string Format(std::string_view pattern, std::initializer_list<TFormatArg> args);
