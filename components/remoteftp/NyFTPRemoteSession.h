#pragma once
// The remote session over FTP: each operation is one checked operation of
// the FTP component it owns, whose exceptions pass on unchanged (a refusal
// is ENyProtocolReplyError with the reply's code and last line, a refused
// transfer ENyFTPTransferRefused, a name holding CR, LF or NUL
// ENyFTPInvalidArgument with nothing sent). The capabilities are what the
// server's FEAT reply listed.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "NyFTP.h"
#include "NyRemoteSession.h"

class TNyFTPRemoteSession : public TNyRemoteSession {
public:
    // Owns a component of its own.
    TNyFTPRemoteSession();
    // Works through `ftp`, which the caller owns and keeps alive: a program that holds its
    // component (a window's, with its events wired) runs the engine's steps on it.
    explicit TNyFTPRemoteSession(TNyFTP& ftp);
    ~TNyFTPRemoteSession() override;

    // The component, for its settings (host, port, login, passive mode, TLS,
    // time limits) and its events before Open.
    TNyFTP& Ftp() { return FFtp; }

    // OpenSession with login.
    void Open() override;
    // EndSession; a connection that fails on the way is closed all the same.
    void Close() override;
    bool IsConnected() override;
    // SIZE, MDTM, MFMT, REST STREAM (both resumes) and MLST as FEAT listed
    // them; MLST no longer once the server refused MLSD in this session.
    TNyRemoteCapabilities Capabilities() override;

    // CWD.
    void ChangeFolder(const std::string& folder) override;
    // PWD.
    std::string CurrentFolder() override;
    // MLSD where the server has it, else LIST.
    void List(const std::string& folder, const TEntryHandler& take) override;
    // SIZE: nullopt for any answer but 213 (a missing file included).
    std::optional<int64_t> FileSize(const std::string& name) override;
    // MDTM: nullopt for any answer but 213 (a missing file included).
    std::optional<std::chrono::sys_seconds> ModifiedTime(const std::string& name) override;
    // MFMT.
    void SetModifiedTime(const std::string& name, std::chrono::sys_seconds time) override;
    // MKD, RMD, DELE, and RNFR with RNTO.
    void MakeFolder(const std::string& folder) override;
    void RemoveFolder(const std::string& folder) override;
    void DeleteFile(const std::string& name) override;
    void Rename(const std::string& from, const std::string& to) override;
    // RETR, after REST for an offset above 0.
    void Download(const std::string& name, TStream& destination, int64_t offset) override;
    // STOR and APPE. An empty name raises ENyFTPInvalidArgument and sends
    // nothing, as the component would store under a name of the server's
    // choosing (STOU). An APPE answered 500 or 502 raises ENyRemoteUnsupported.
    void Upload(TStream& source, const std::string& name) override;
    void Append(TStream& source, const std::string& name) override;
    // REST and STOR.
    void ResumeUpload(TStream& source, const std::string& name, int64_t offset) override;
    // ABOR through the component, which sends it only while a transfer runs.
    void AbortTransfer() override;

private:
    void Store(TStream& source, const std::string& name, bool append);

    std::unique_ptr<TNyFTP> FOwned;
    TNyFTP& FFtp;
};
