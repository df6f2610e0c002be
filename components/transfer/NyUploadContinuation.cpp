#include "NyUploadContinuation.h"

#include "NyFTP.h"
#include "NyTailStream.h"
#include "NyTargetPolicy.h"

TNyUploadContinuation::TNyUploadContinuation(TNyFTP& ftp, TStream& source, std::string remoteName)
    : FFtp(ftp)
    , FSource(source)
    , FRemoteName(std::move(remoteName))
    , FSourceSize(source.Size())
    , FStored(ftp.QueryFileSize(FRemoteName))
{
}

void TNyUploadContinuation::Send()
{
    if (FStored > 0)
        TNyTargetPolicy::CheckResumeFits(TNyTransferDirection::Upload, FRemoteName, FStored, FSourceSize);
    if (Whole())
        return;
    if (Offset() == 0) {
        FFtp.UploadFromStream(FSource, FRemoteName, false);
        return;
    }
    TNyTailStream rest(FSource, FStored);
    try {
        FFtp.UploadFromStream(rest, FRemoteName, true);
    } catch (const ENyFTPTransferRefused& error) {
        if (error.ReplyCode != 500 && error.ReplyCode != 502)
            throw;
        FFtp.ResumeUpload(FSource, FRemoteName, FStored);
    }
}
