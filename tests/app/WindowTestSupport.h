#pragma once
// What the window tests share: the Qt application on the offscreen platform,
// and dialogs that answer from a script and record what the window asked.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "WindowDialogs.h"

class QApplication;

// The one QApplication of the test program, on the offscreen platform.
QApplication& TestApplication();

class TScriptedDialogs : public TWindowDialogs {
public:
    // Answers in order; cancelled when none is left.
    std::deque<std::optional<std::string>> SaveAnswers;
    std::deque<std::optional<std::string>> OpenAnswers;
    // Answers of the open dialog with several files, taken before OpenAnswers while there are any.
    std::deque<std::vector<std::string>> OpenFilesAnswers;
    // Cancelled when none is left.
    std::deque<std::optional<std::string>> FolderAnswers;
    // Answers to the questions about an existing target, in order; Cancel and
    // true (replace, as the save dialog's own question was answered before) when none is left.
    std::deque<TResumeChoice> ResumeAnswers;
    std::deque<bool> ReplaceAnswers;
    // Overwrite when none is left, as before the question was asked.
    std::deque<TUploadChoice> UploadAnswers;
    // Delete when none is left, as before the question was asked.
    std::deque<bool> DeleteAnswers;
    // Close when none is left, as before the question was asked.
    std::deque<bool> CloseAnswers;
    // Close when none is left.
    std::deque<bool> CloseQueueAnswers;
    // Cancel when none is left.
    std::deque<TCertificateChoice> CertificateAnswers;
    // What the window asked and showed.
    std::vector<std::string> SavePresets;
    int OpenRequests = 0;
    struct TResumeQuestion {
        std::string FileName;
        int64_t LocalSize;
        int64_t RemoteSize;
    };
    std::vector<TResumeQuestion> ResumeQuestions;
    std::vector<std::string> ReplaceQuestions;
    struct TUploadQuestion {
        std::string RemoteName;
        int64_t LocalSize;
        int64_t RemoteSize;
        bool Resumable;
    };
    std::vector<TUploadQuestion> UploadQuestions;
    struct TDeleteQuestion {
        std::string Name;
        TNyListingKind Kind;
    };
    std::vector<TDeleteQuestion> DeleteQuestions;
    // The counts ConfirmDeleteMany was asked about; its answers, true when none is left.
    std::vector<int> DeleteManyQuestions;
    std::deque<bool> DeleteManyAnswers;
    // The names AskNewName was preset with, and how often AskNewFolderName was asked; their
    // answers in order, cancelled when none is left.
    std::vector<std::string> NewNameQuestions;
    std::deque<std::optional<std::string>> NewNameAnswers;
    int NewFolderQuestions = 0;
    std::deque<std::optional<std::string>> NewFolderAnswers;
    int CloseQuestions = 0;
    int FolderRequests = 0;
    // The job counts of the questions about closing with the queue busy.
    std::vector<int> CloseQueueQuestions;
    struct TCertificateQuestion {
        std::string Server;
        TNyTLSCertificateInfo Certificate;
        std::string RememberedFingerprint;
    };
    std::vector<TCertificateQuestion> CertificateQuestions;
    std::vector<std::string> Exceptions;
    // How long the user takes over each question (the save, open, resume, replace and
    // certificate dialogs), the window's event loop standing still meanwhile.
    std::chrono::milliseconds ThinkTime { 0 };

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

private:
    void Think() const;
};
