#pragma once
// What the main window asks of the user outside its own controls: the save
// and open dialogs of the transfers, what to do with a download target or an
// upload's remote file that exists, whether to delete a remote entry, whether
// to close the window while a transfer runs, whether to trust a server
// certificate the system does not, and the display of an exception that ended
// a handler. The window
// uses Qt's dialogs (TQtWindowDialogs); a test answers them with its own
// implementation.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "NyListingEntry.h"
#include "NyTLSCertificateInfo.h"

enum class TResumeChoice { Resume, Replace, Cancel };
// Send the whole file over the remote one, send what the remote one lacks, or nothing.
enum class TUploadChoice { Overwrite, Resume, Cancel };
// Trust the certificate for this connect only, for every connect to the server from now on, or not at all.
enum class TCertificateChoice { AcceptOnce, Always, Cancel };

class TWindowDialogs {
public:
    virtual ~TWindowDialogs() = default;
    // The save dialog, preset with `fileName`; the chosen full path, nullopt when cancelled.
    // It does not ask about an existing file: the window does, with the answers below.
    virtual std::optional<std::string> ChooseSaveFile(const std::string& fileName) = 0;
    // The chosen target `fileName` holds `localSize` bytes of the remote file's
    // `remoteSize`: append the rest, download it whole over the file, or nothing.
    virtual TResumeChoice AskResume(const std::string& fileName, int64_t localSize, int64_t remoteSize) = 0;
    // The chosen target `fileName` exists and cannot be resumed: true to replace it.
    virtual bool ConfirmReplace(const std::string& fileName) = 0;
    // The open dialog of the upload, which takes several files; the chosen full paths, none when cancelled.
    virtual std::vector<std::string> ChooseOpenFiles() = 0;
    // A local folder: the target of several downloads, or a folder to upload; nullopt when cancelled.
    virtual std::optional<std::string> ChooseFolder() = 0;
    // The listing holds `remoteName`, which the upload of `localSize` bytes would replace;
    // `remoteSize` is what SIZE answered (-1: no size). Resume is offered only when `resumable`.
    virtual TUploadChoice AskOverwriteRemote(
        const std::string& remoteName, int64_t localSize, int64_t remoteSize, bool resumable)
        = 0;
    // Delete the remote entry `name`, a folder, a link or a file as `kind` says: true to go on.
    virtual bool ConfirmDelete(const std::string& name, TNyListingKind kind) = 0;
    // Delete the `count` selected remote entries, folders with all they hold: true to go on.
    virtual bool ConfirmDeleteMany(int count) = 0;
    // The new name for the remote entry `name`, preset with it; nullopt when cancelled.
    virtual std::optional<std::string> AskNewName(const std::string& name) = 0;
    // The name of a remote folder to make; nullopt when cancelled.
    virtual std::optional<std::string> AskNewFolderName() = 0;
    // The window is to close while a transfer runs, which the close cuts short: true to close.
    virtual bool ConfirmCloseDuringTransfer() = 0;
    // The window is to close while `jobs` files of its queue wait or move, which the close
    // cancels: true to close.
    virtual bool ConfirmCloseWithQueue(int jobs) = 0;
    // The certificate of `server` ("host:port") was not trusted, for `certificate.Reason`.
    // `rememberedFingerprint` empty: the server is new; otherwise the fingerprint that was
    // always to be trusted for it, and the dialog warns that the certificate changed.
    virtual TCertificateChoice AskTrustCertificate(
        const std::string& server, const TNyTLSCertificateInfo& certificate, const std::string& rememberedFingerprint)
        = 0;
    // Shows the message text of an exception; the window goes on afterwards.
    virtual void ShowException(const std::string& message) = 0;
};
