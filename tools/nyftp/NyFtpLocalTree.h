#pragma once
// The local side of a mirror: every entry below a folder, with its size and
// time, in the order of their paths (a folder before what it holds).

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "NyFtpTreeEntry.h"

class TNyFtpLocalTree {
public:
    // A folder that could not be read or a link that leads nowhere: its path
    // below the root ("." the root itself) and the reason.
    using TFailureHandler = std::function<void(const std::string& path, const std::string& reason)>;

    // Walks `root` (which must be a folder). A symbolic link is an entry of
    // kind Link unless `followLinks`: then it counts as what it points to,
    // and a folder already on the way down (a loop) is left out.
    static std::vector<TNyFtpTreeEntry> Walk(
        const std::filesystem::path& root, bool followLinks, const TFailureHandler& fail);
};
