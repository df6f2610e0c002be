/*
 * Asks the server for the file's size once, on construction, and lets that number decide whether
 * Send refuses, does nothing, uploads the whole or sends the rest.
 */
#include "NyUploadContinuation.h"

#include "NyRemoteSession.h"
#include "NyTailStream.h"
#include "NyTargetPolicy.h"

TNyUploadContinuation::TNyUploadContinuation(TNyRemoteSession& session, std::string remoteName, int64_t sourceSize)
    : FSession(session)
    , FRemoteName(std::move(remoteName))
    , FSourceSize(sourceSize)
    , FStored(session.FileSize(FRemoteName).value_or(-1))
{
}

void TNyUploadContinuation::Send(TStream& source)
{
    if (FStored > 0)
        TNyTargetPolicy::CheckResumeFits(TNyTransferDirection::Upload, FRemoteName, FStored, FSourceSize);
    if (Whole())
        return;
    if (Offset() == 0) {
        FSession.Upload(source, FRemoteName);
        return;
    }
    // With 600 of 1000 bytes stored, only the last 400 are appended.
    TNyTailStream rest(source, FStored);
    try {
        FSession.Append(rest, FRemoteName);
    } catch (const ENyRemoteUnsupported&) {
        // Without appending, the server is told where the rest begins.
        FSession.ResumeUpload(source, FRemoteName, FStored);
    }
}
