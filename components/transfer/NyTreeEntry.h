#pragma once
// One entry of a tree that a mirror compares: its path below the tree's root
// (the names joined by "/", "a/b c.txt"), its kind, size and time.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

enum class TNyTreeKind : uint8_t { File, Folder, Link };

struct TNyTreeEntry {
    std::string Path;
    TNyTreeKind Kind = TNyTreeKind::File;
    // Bytes; -1 when not known.
    int64_t Size = -1;
    // In whole seconds, UTC; nullopt when not known.
    std::optional<std::chrono::sys_seconds> Modified;
};
