#pragma once
// An upload cut short goes on where the server's file ends: the file's size
// on the server says what it holds, and only the rest of the local file
// follows, appended, or written from that offset on where the server cannot
// append. A server that holds none of it (or cannot say) gets the whole file.

#include <cstdint>
#include <string>

class TNyRemoteSession;
class TStream;

class TNyUploadContinuation {
public:
    // Asks the size of `remoteName`; `sourceSize` is the local file's. The
    // session must outlive the object.
    TNyUploadContinuation(TNyRemoteSession& session, std::string remoteName, int64_t sourceSize);

    // The bytes the server's file holds; -1 when there is none or the server cannot say.
    int64_t Stored() const { return FStored; }
    // The server's file is longer than the local one: it is no part of it, and Send refuses.
    bool Overlong() const { return FStored > FSourceSize; }
    // The server holds the whole file: Send sends nothing.
    bool Whole() const { return FStored == FSourceSize; }
    // The bytes Send goes on from.
    int64_t Offset() const { return FStored > 0 ? FStored : 0; }
    // Sends what the server lacks from `source`, the whole local file (or a
    // view of it): all of it when the server holds nothing, else the rest
    // appended, or by ResumeUpload where the server cannot append. Raises
    // ENyTransferLocalError, sending nothing, when Overlong.
    void Send(TStream& source);

private:
    TNyRemoteSession& FSession;
    std::string FRemoteName;
    int64_t FSourceSize;
    int64_t FStored;
};
