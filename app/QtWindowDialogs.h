#pragma once
// The window's dialogs on Qt: SaveDialog1 and UploadOpenDialog1 are file
// dialogs owned by the window, FolderDialog1 the folder dialog of several
// files; the questions about an existing download
// target or remote file, a delete, a close during a transfer and a
// certificate, and the exceptions are message boxes. The two file dialogs
// open in the folder last chosen in either, the home folder the first time.

#include <functional>

#include <QString>

#include "WindowDialogs.h"

class QFileDialog;
class QWidget;

class TQtWindowDialogs : public TWindowDialogs {
public:
    // Creates the two file dialogs as children of `window`, which owns them. `lastFolder` gives
    // the folder remembered ("" : none), `rememberFolder` keeps the folder of a file chosen.
    TQtWindowDialogs(QWidget* window, std::function<std::string()> lastFolder,
        std::function<void(const std::string&)> rememberFolder);

    std::optional<std::string> ChooseSaveFile(const std::string& fileName) override;
    TResumeChoice AskResume(const std::string& fileName, int64_t localSize, int64_t remoteSize) override;
    bool ConfirmReplace(const std::string& fileName) override;
    std::vector<std::string> ChooseOpenFiles() override;
    std::optional<std::string> ChooseFolder() override;
    TUploadChoice AskOverwriteRemote(
        const std::string& remoteName, int64_t localSize, int64_t remoteSize, bool resumable) override;
    bool ConfirmDelete(const std::string& name, TNyListingKind kind) override;
    bool ConfirmDeleteMany(int count) override;
    std::optional<std::string> AskNewName(const std::string& name) override;
    std::optional<std::string> AskNewFolderName() override;
    bool ConfirmCloseDuringTransfer() override;
    bool ConfirmCloseWithQueue(int jobs) override;
    TCertificateChoice AskTrustCertificate(const std::string& server, const TNyTLSCertificateInfo& certificate,
        const std::string& rememberedFingerprint) override;
    void ShowException(const std::string& message) override;

    // The application's exception display: a message box with the text, titled with the application's name.
    static void ShowExceptionMessage(QWidget* parent, const QString& message);

private:
    // Runs `dialog` from the remembered folder, `presetName` in its name field when given; the
    // chosen full paths, none when cancelled. The folder of the first one is remembered.
    std::vector<std::string> Run(QFileDialog* dialog, const QString& presetName = {});

    QWidget* FWindow;
    std::function<std::string()> FLastFolder;
    std::function<void(const std::string&)> FRememberFolder;
    QFileDialog* FSaveDialog1;
    QFileDialog* FUploadOpenDialog1;
    QFileDialog* FFolderDialog1;
};
