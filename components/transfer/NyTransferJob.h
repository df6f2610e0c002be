#pragma once
// One file to move between the local disk and a server, as the engine's
// queue holds it and a session runs it. The engine needs no more than this;
// what a front end knows besides (the URL as typed, a row of its view) it
// finds again by Tag.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class TNyTransferDirection : uint8_t { Download, Upload };

// Where a file lies on the server: the folders to enter from the login
// folder, one at a time (from the root first when Absolute), then its name.
// Each folder and the name are the server's bytes, unchanged.
struct TNyRemotePath {
    bool Absolute = false;
    std::vector<std::string> Folders;
    // Empty for an upload into the folder under the local file's base name.
    std::string Name;
};

struct TNyTransferJob {
    TNyTransferDirection Direction = TNyTransferDirection::Download;
    // Which of the run's servers (host, port, login, TLS): the front end
    // numbers them; jobs of one server share its logins.
    size_t Server = 0;
    TNyRemotePath Remote;
    // The local file: the target of a download, the source of an upload.
    std::string Local;
    // The range of the remote file to move: from Offset on, Length bytes
    // (nullopt: to its end).
    int64_t Offset = 0;
    std::optional<int64_t> Length;
    // The time the target takes after the transfer; nullopt: the time of the transfer.
    std::optional<std::chrono::sys_seconds> Modified;
    // The front end's own reference (an index into its table of what it queued).
    size_t Tag = 0;
};
