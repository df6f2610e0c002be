#pragma once
// The file a download writes: it lies in its target's folder under a short
// temporary name of its own (so it fits whatever the target's name length)
// and takes the target's place only through MoveOntoTarget, so a failed
// transfer never destroys a file that was there before.

#include <cstdint>
#include <memory>
#include <string>

#include "FileStream.h"

class TNyPartFile {
public:
    // Creates the temporary file in the target's folder, with the target's
    // permissions when it exists, else those a new file gets. Raises
    // EFCreateError when it cannot be created.
    explicit TNyPartFile(const std::string& target);
    // Removes the temporary file unless it was moved onto the target or kept.
    ~TNyPartFile();
    TNyPartFile(const TNyPartFile&) = delete;
    TNyPartFile& operator=(const TNyPartFile&) = delete;

    TStream& Stream() { return *FStream; }
    // Bytes written so far.
    int64_t Size() const { return FStream ? FStream->Size() : 0; }
    // Closes the file and renames it onto the target; raises EWriteError when
    // the rename fails (the temporary file is then removed). Without
    // `replace`, a target that exists by now (made since the download began)
    // is left as it is: the file is kept beside it as PartialName and false
    // returned.
    bool MoveOntoTarget(bool replace);
    // What a cut-short download leaves: with at least one byte the file is
    // renamed to `name` (replacing what was there) and true is returned;
    // without any, it is removed and false returned. Raises EWriteError when
    // the rename fails (the temporary file is then removed).
    bool KeepPartial(const std::string& name);
    // Where a partial download of `target` is kept beside it: NAME.part.
    static std::string PartialName(const std::string& target);

private:
    void RenameTo(const std::string& name);

    std::string FTarget;
    std::string FTempName;
    std::unique_ptr<TFileStream> FStream;
};
