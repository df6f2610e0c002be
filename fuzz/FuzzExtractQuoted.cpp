// The quoted path of a PWD reply.

#include <string>

#include "FuzzOutcome.h"
#include "NyFTP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = ExtractQuoted(text);
    Require(path.find('"') == std::string::npos, "a quoted path holds no quote");
    // An empty result is not checked further, since it names no text to look for.
    if (!path.empty()) {
        // In 257 "/a" ok the opening quote is at 4 and the path has 2 characters, so the closing
        // one must be at 7.
        const size_t open = text.find('"');
        Require(open != std::string::npos && text.compare(open + 1, path.size(), path) == 0
                && text[open + 1 + path.size()] == '"',
            "the path is the text between the first two quotes");
    }
    return 0;
}
