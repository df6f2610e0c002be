#pragma once
// The file a download writes: it lies beside its target under a temporary
// name and takes the target's place only through MoveOntoTarget, so a failed
// transfer never destroys a file that was there before.

#include <memory>
#include <string>

#include "FileStream.h"

class TNyPartFile {
public:
    // Creates the temporary file in the target's folder, with the target's
    // permissions when it exists, else those a new file gets. Raises
    // EFCreateError when it cannot be created.
    explicit TNyPartFile(const std::string& target);
    // Removes the temporary file unless it was moved onto the target.
    ~TNyPartFile();
    TNyPartFile(const TNyPartFile&) = delete;
    TNyPartFile& operator=(const TNyPartFile&) = delete;

    TStream& Stream() { return *FStream; }
    // Closes the file and renames it over the target; raises EWriteError when
    // the rename fails (the temporary file is then removed).
    void MoveOntoTarget();

private:
    std::string FTarget;
    std::string FTempName;
    std::unique_ptr<TFileStream> FStream;
};
