#pragma once
// Whether a name that a server listed may become one component of a local
// path: a mirror joins it to the local folder, so it must name an entry of
// that folder and nothing else.

#include <string>
#include <string_view>

class TNyFtpSafeName {
public:
    // Empty when `name` is safe; else why not: empty, "." or "..", a "/"
    // (which also makes an absolute path), or NUL, CR or LF.
    static std::string Problem(std::string_view name);
};
