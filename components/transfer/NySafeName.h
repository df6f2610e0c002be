#pragma once
// Whether a name of one side of a mirror may become one component of a path
// on the other: a name a server listed is joined to the local folder, so it
// must name an entry of that folder and nothing else; a local name goes into
// the server's commands, which a CR or LF would end.

#include <string>
#include <string_view>

#include "NyFailure.h"

// A name that cannot become a path component on the other side, or a folder too deep to walk into.
NY_DECLARE_EXCEPTION(ENyUnsafeName, ENyTransferRefusedError);

class TNySafeName {
public:
    // Empty when `name` is safe; else why not: empty, "." or "..", a "/"
    // (which also makes an absolute path), or NUL, CR or LF.
    static std::string Problem(std::string_view name);
};
