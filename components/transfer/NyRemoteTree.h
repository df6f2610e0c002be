#pragma once
// The server's side of a mirror: every entry below a remote folder, with its
// size and time, a folder before what it holds. Every name the server lists
// is checked before it joins a path, so no path of the tree can leave it.

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "NyRemoteSession.h"
#include "NyTreeEntry.h"

class TNyRemoteTree {
public:
    // A refused name (ENyUnsafeName) or a folder that could not be entered
    // or listed (a 450 as well as a 550): the path below the root (empty:
    // the root itself) and the failure.
    using TFailureHandler = std::function<void(const std::string& path, std::exception_ptr failure)>;

    // Lists `root` (a full path, as CurrentFolder names it) and each folder
    // below it: ChangeFolder to the folder's full path, then List of the
    // current folder. A name that TNySafeName refuses goes to `fail` and is
    // left out; the entries "." and ".." of a listing without
    // Capabilities().MachineListing are the folder's own and left out
    // silently, as are lines that hold no entry and entries that are neither
    // file, folder nor link. A folder more than 64 levels below `root` goes
    // to `fail` as an ENyUnsafeName and is left out, with all it holds.
    // Without a machine listing each file's time comes from ModifiedTime
    // where Capabilities().ModifiedTimes, and its size from FileSize where
    // the line gave none and Capabilities().Sizes. A listing that fails goes
    // to `fail`, unless it closed the connection: then the failure passes on.
    static std::vector<TNyTreeEntry> Walk(
        TNyRemoteSession& remote, const std::string& root, const TFailureHandler& fail);
    // `relative` ("a/b"; empty: the root itself) below the full path `root`.
    static std::string PathOf(const std::string& root, const std::string& relative);
};
