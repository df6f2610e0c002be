#pragma once
// The server's side of a mirror: every entry below a remote folder, with its
// size and time, a folder before what it holds. Every name the server lists
// is checked before it joins a path, so no path of the tree can leave it.

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "NyFTP.h"
#include "NyFtpTreeEntry.h"

class TNyFtpRemoteTree {
public:
    // A refused name (ENyFtpUnsafeName) or a folder that could not be
    // listed: the path below the root and the failure.
    using TFailureHandler = std::function<void(const std::string& path, std::exception_ptr failure)>;

    // Lists `root` (a full path, as PWD names it) and each folder below it:
    // "CWD " and the folder's full path, then ListEntries (MLSD where the
    // server has it, else LIST; a 450 is an empty folder). A name that
    // TNyFtpSafeName refuses goes to `fail` and is left out; the rows "." and
    // ".." of a LIST are the folder's own and left out silently, as are
    // lines that hold no entry and entries that are neither file, folder nor
    // link. A folder more than 64 levels below `root` goes to `fail` as an
    // ENyFtpUnsafeName and is left out, with all it holds. Without MLSD each file's time comes from "MDTM " (213) where
    // FEAT lists MDTM, and its size from "SIZE " where the line gave none. A listing that fails goes to `fail`, unless
    // it closed the connection: then the failure passes on.
    static std::vector<TNyFtpTreeEntry> Walk(TNyFTP& ftp, const std::string& root, const TFailureHandler& fail);
    // `relative` ("a/b"; empty: the root itself) below the full path `root`.
    static std::string PathOf(const std::string& root, const std::string& relative);
};
