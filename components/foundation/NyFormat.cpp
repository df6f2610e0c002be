/*
 * Builds the text in one left-to-right pass over the pattern, while one iterator walks the
 * arguments in step.
 */
#include "NyFormat.h"

std::string Format(std::string_view pattern, std::initializer_list<TFormatArg> args)
{
    std::string result;
    result.reserve(pattern.size() + 16);
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A percent sign that ends the pattern has no letter after it and stays as text.
        if (c != '%' || i + 1 == pattern.size()) {
            result += c;
            continue;
        }
        char spec = pattern[i + 1];
        if (spec == 's' || spec == 'd') {
            if (next != args.end())
                result += (next++)->Text();
            ++i;
        } else if (spec == '%') {
            result += '%';
            ++i;
        } else {
            // Only the percent sign is copied here; the next turn copies the letter, so "%x" stays
            // "%x" and uses up no argument.
            result += c;
        }
    }
    return result;
}
