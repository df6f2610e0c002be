#pragma once
// An upload cut short goes on where the server's file ends: SIZE says what
// the server holds, and only the rest of the local file follows, by APPE, or
// by REST and STOR where the server does not know APPE. A server that holds
// none of it (or cannot say) gets the whole file.

#include <cstdint>
#include <string>

class TNyFTP;
class TStream;

class TNyUploadContinuation {
public:
    // Asks SIZE of `remoteName`. `source` is the whole local file, at its
    // start; both it and `ftp` must outlive the object.
    TNyUploadContinuation(TNyFTP& ftp, TStream& source, std::string remoteName);

    // The bytes the server's file holds; -1 when there is none or the server cannot say.
    int64_t Stored() const { return FStored; }
    // The server's file is longer than the local one: it is no part of it, and Send refuses.
    bool Overlong() const { return FStored > FSourceSize; }
    // The server holds the whole file: Send sends nothing.
    bool Whole() const { return FStored == FSourceSize; }
    // The bytes Send goes on from.
    int64_t Offset() const { return FStored > 0 ? FStored : 0; }
    // STOR of the whole file when the server holds nothing of it, else APPE
    // of the rest; a 500 or 502 to APPE (no such command) sends the rest by
    // REST and STOR instead. Raises ENyTransferLocalError, sending nothing,
    // when Overlong.
    void Send();

private:
    TNyFTP& FFtp;
    TStream& FSource;
    std::string FRemoteName;
    int64_t FSourceSize;
    int64_t FStored;
};
