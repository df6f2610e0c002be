#pragma once
// One entry of a remote directory listing, whatever format the server used.
// The name is kept as the server's bytes, so that it can be sent back
// unchanged in the commands that name the entry.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

enum class TNyListingKind : uint8_t { File, Directory, Link, Other };

struct TNyListingEntry {
    std::string Name;
    TNyListingKind Kind = TNyListingKind::Other;
    // Bytes; -1 when the listing does not tell (a device, a directory in DOS style).
    int64_t Size = -1;
    // As the server tells it; a time without a zone is taken as UTC.
    std::optional<std::chrono::sys_seconds> Modified;
    // What a symbolic link points to; empty for anything else.
    std::string LinkTarget;
    // The listing's permission text ("rwxr-xr-x", an MLSD perm or unix.mode fact); empty when none.
    std::string Permissions;
    std::string Owner;
    std::string Group;
    std::string RawLine;
};
