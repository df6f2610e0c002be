#pragma once
// The question about a target that exists, put to whoever runs the transfer:
// the window asks the user in its dialogs; a program without a user answers
// from its options.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "NyTransferJob.h"

// Replace: write the whole source over the target. Resume: add what the
// target lacks (only when the question offered it). Skip: leave this file.
// Cancel: leave this file and what else was to follow.
enum class TNyTargetAnswer : uint8_t { Replace, Resume, Skip, Cancel };

struct TNyTargetQuestion {
    TNyTransferDirection Direction = TNyTransferDirection::Download;
    // The file asked about: the target, or for a download the NAME.part beside it that a resume goes on with.
    std::string Target;
    // Lengths, -1 where not known, and the times known.
    int64_t SourceSize = -1;
    std::optional<std::chrono::sys_seconds> SourceModified;
    int64_t TargetSize = -1;
    std::optional<std::chrono::sys_seconds> TargetModified;
    // The target holds the source's first TargetSize bytes, as far as the lengths tell: a resume may add the rest.
    bool Resumable = false;
    // A FIFO or a device: a replace writes into it as it stands.
    bool Special = false;
};

class TNyTargetPrompt {
public:
    virtual ~TNyTargetPrompt() = default;
    virtual TNyTargetAnswer Ask(const TNyTargetQuestion& question) = 0;
};
