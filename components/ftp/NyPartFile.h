#pragma once
// The file a download writes: it lies in its target's folder under a short
// temporary name of its own (so it fits whatever the target's name length)
// and takes the target's place only through MoveOntoTarget, so a failed
// transfer never destroys a file that was there before.

#include <cstdint>
#include <memory>
#include <string>

#include "FileStream.h"
#include "NyException.h"

// The local target of a download exists and may not be replaced.
NY_DECLARE_EXCEPTION(ENyFTPFileAlreadyExists, ENyException);
// A download that ended with fewer bytes than the size the server gave: the rest may still come.
NY_DECLARE_EXCEPTION(ENyFTPIncompleteDownload, ENyException);
// A resumed download that brought the whole file again: the server took the
// restart offset but sent from the start, so the partial would hold its head twice.
NY_DECLARE_EXCEPTION(ENyFTPResumeIgnored, ENyException);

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
    // The end of a download whose server gave `announced` bytes as its size
    // (-1: none, or none that counts, as in ASCII type): a file no shorter is
    // whole and takes the target's place as MoveOntoTarget(`replace`) does,
    // and a NAME.part left by an earlier download goes; a target that
    // appeared meanwhile (without `replace`) raises ENyFTPFileAlreadyExists,
    // what came kept as NAME.part. A shorter one is kept as KeepPartial does
    // and raises ENyFTPIncompleteDownload.
    void Finish(int64_t announced, bool replace);
    // What a cut-short download leaves: with at least one byte the file is
    // renamed to PartialName (replacing what was there) and true is returned;
    // without any, it is removed and false returned. Raises EWriteError when
    // the rename fails (the temporary file is then removed). Once the file
    // was moved or kept, it only says whether it was kept.
    bool KeepPartial();
    // Where a partial download of `target` is kept beside it: NAME.part.
    static std::string PartialName(const std::string& target);
    // The size check of every download: raises ENyFTPIncompleteDownload
    // ("Download incomplete: X of Y bytes", with ", kept as NAME" when
    // `keptAs` names where the bytes stay) when `received` is short of
    // `announced` (-1: no size, every length is whole).
    static void CheckWhole(int64_t received, int64_t announced, const std::string& keptAs);
    // The end of a download resumed into `resumed` (NAME.part, or the target
    // itself) from `offset`: CheckWhole on its length, then it takes `target`'s
    // place when it is another file. Raises EWriteError when the rename fails,
    // and ENyFTPResumeIgnored, with `resumed` cut back to `offset`, when at
    // least the whole announced file came after the offset.
    static void FinishResumed(const std::string& resumed, const std::string& target, int64_t announced, int64_t offset);

private:
    void RenameTo(const std::string& name);

    std::string FTarget;
    std::string FTempName;
    std::unique_ptr<TFileStream> FStream;
    bool FKept = false;
};
