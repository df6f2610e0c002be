#pragma once
// The FTP client: the control connection with login and single-reply
// commands, and transfers over passive (PASV) or active (PORT) data
// connections. Every call blocks until the server has answered.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NyException.h"
#include "NyTCPClient.h"
#include "Stream.h"

NY_DECLARE_EXCEPTION(ENyFTPFileAlreadyExists, ENyException);
// A command argument holding CR, LF or NUL, which would end the command line early.
NY_DECLARE_EXCEPTION(ENyFTPInvalidArgument, ENyException);

enum TNyFTPTransferType : uint8_t { ftBinary, ftASCII };

// The text between the first double quote and the next one; empty without both.
std::string ExtractQuoted(const std::string& text);

class TNyFTP : public TNyTCPClient {
public:
    explicit TNyFTP(TComponent* owner);
    ~TNyFTP() override;

    std::string User;
    std::string Password;
    bool Passive = false;
    const std::string& SystemDescription() const { return FSystemDescription; }
    TNyFTPTransferType TransferType() const { return FTransferType; }
    // Sends "type " with the letter when the value changes while connected;
    // dropped while a transfer runs.
    void SetTransferType(TNyFTPTransferType type);
    // The data connection of the running transfer; null otherwise. Owned by the transfer.
    TNyTCPConnection* DataConnection() const { return FDataConnection.get(); }

    // Connects, reads the 220 greeting and, with login, sends user, pass,
    // type and syst. Any failure closes the connection and passes on.
    void OpenSession(bool login = true);
    // "Quit" and close, when connected; the reply is not read.
    void EndSession();
    void ApplyTransferType();
    void ChangeRemoteDir(const std::string& directory);
    std::string QueryCurrentDir();
    void RemoveRemoteDir(const std::string& directory);
    void DeleteRemoteFile(const std::string& fileName);
    // The size of a remote file, -1 when the server gives none.
    int64_t QueryFileSize(const std::string& fileName);
    // "ABOR" when connected, then DropDataConnection; reads no reply.
    virtual void AbortTransfer();
    // Closes the running transfer's data connection without destroying it.
    virtual void DropDataConnection();

    void DownloadToStream(const std::string& remoteName, TStream& destination);
    void DownloadToFile(const std::string& remoteName, const std::string& localFileName, bool overwrite);
    // Replaces `lines` with the listing ("list" with details, "nlst" without).
    void ListDirectory(std::vector<std::string>& lines, const std::string& specification, bool details);
    void UploadFromStream(TStream& source, const std::string& remoteName, bool append);
    void UploadFromFile(const std::string& localFileName, const std::string& remoteName, bool append);

protected:
    void TransferIn(const std::string& commandLine, TStream& destination);
    void TransferOut(const std::string& commandLine, TStream& source);
    void RequestPassiveEndpoint(std::string& host, int32_t& port);
    void AnnounceDataPort(const TNySocketHandle& handle);
    void ShareWorkEvents();

private:
    std::string FSystemDescription;
    TNyFTPTransferType FTransferType = ftBinary;
    std::unique_ptr<TNyTCPConnection> FDataConnection;
};
