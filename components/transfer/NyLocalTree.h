#pragma once
// The local side of a mirror: every entry below a folder, with its size and
// time, in the order of their paths (a folder before what it holds).

#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "NyTreeEntry.h"

class TNyLocalTree {
public:
    // A folder that could not be read or a link that leads nowhere (EFOpenError),
    // or a name refused (ENyUnsafeName): its path below the root ("." the
    // root itself) and the failure.
    using TFailureHandler = std::function<void(const std::string& path, std::exception_ptr failure)>;

    // Walks `root` (which must be a folder). A symbolic link is an entry of
    // kind Link unless `followLinks`: then it counts as what it points to,
    // and a folder already on the way down (a loop) is left out. A name that
    // TNySafeName refuses (CR or LF, which would end the command that
    // names it on the server) goes to `fail` and is left out with all below it.
    static std::vector<TNyTreeEntry> Walk(
        const std::filesystem::path& root, bool followLinks, const TFailureHandler& fail);
};
