#include "NyTargetState.h"

#include <sys/stat.h>

#include "NyPartFile.h"

TNyTargetState TNyTargetState::OfLocal(const std::string& target)
{
    TNyTargetState state;
    struct stat file { };
    if (::stat(target.c_str(), &file) == 0) {
        state.Modified = std::chrono::sys_seconds(std::chrono::seconds(file.st_mtim.tv_sec));
        if (S_ISREG(file.st_mode)) {
            state.Kind = TNyTargetKind::File;
            state.Size = file.st_size;
        } else if (S_ISDIR(file.st_mode)) {
            state.Kind = TNyTargetKind::Folder;
        } else if (S_ISFIFO(file.st_mode)) {
            state.Kind = TNyTargetKind::Fifo;
        } else {
            state.Kind = TNyTargetKind::Device;
        }
    }
    // The partial itself, not what a link there points to: a resume appends to it and renames it.
    struct stat partial { };
    if (::lstat(TNyPartFile::PartialName(target).c_str(), &partial) == 0 && S_ISREG(partial.st_mode))
        state.PartialSize = partial.st_size;
    return state;
}
