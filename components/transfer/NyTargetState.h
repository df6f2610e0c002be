#pragma once
// What stands where a transfer is to write: nothing, a file of some length,
// a device, a FIFO or a folder, and for a download the partial that an
// earlier one kept beside it (NAME.part).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

enum class TNyTargetKind : uint8_t {
    Missing,
    File,
    // A character or block device, or a socket: written into as it stands, never replaced.
    Device,
    Fifo,
    Folder,
};

struct TNyTargetState {
    TNyTargetKind Kind = TNyTargetKind::Missing;
    // A file's length; -1 when it is not known (a remote file the server gave no size for).
    int64_t Size = -1;
    std::optional<std::chrono::sys_seconds> Modified;
    // A download's NAME.part, when it is a regular file (not a link to one): its length; -1 when there is none.
    int64_t PartialSize = -1;

    // The local `target` (a link followed: one to nothing is Missing, and the
    // move onto it then refuses) and its NAME.part, as they are now.
    static TNyTargetState OfLocal(const std::string& target);
};
