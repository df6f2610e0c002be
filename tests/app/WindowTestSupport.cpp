/*
 * Holds the test program's single QApplication and answers the window's dialog calls without
 * showing anything. Each question is recorded first, as its arguments or as a count, and is then
 * answered by Next from the front of that question's queue. A test therefore fills the queues
 * before it triggers an action and checks the records afterwards. An empty queue is no error: the
 * question gets its fixed default.
 */
#include "WindowTestSupport.h"

#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include <QApplication>

namespace {
std::unique_ptr<QApplication> GApplication;

// The application goes before the program's exit: Qt's own statics must outlive it.
class TApplicationEnvironment : public ::testing::Environment {
public:
    // GoogleTest runs this after the tests have finished, while main is still running and static
    // destructors have not begun.
    void TearDown() override { GApplication.reset(); }
};

::testing::Environment* const GEnvironment = ::testing::AddGlobalTestEnvironment(new TApplicationEnvironment);
// Takes the next scripted answer off the queue. With answers {false, true} and whenNone true,
// three calls return false, true and true, the last from the default.
template <class T> T Next(std::deque<T>& answers, T whenNone)
{
    if (answers.empty())
        return whenNone;
    // Copied out before pop_front, which destroys the front element.
    T answer = answers.front();
    answers.pop_front();
    return answer;
}
}

QApplication& TestApplication()
{
    // QApplication keeps a reference to argc and uses argv for its whole lifetime, so these are
    // static rather than locals of the first call.
    static int argc = 1;
    static char name[] = "nyftp-window-test";
    static char* argv[] = { name, nullptr };
    if (!GApplication) {
        // Must be set before the constructor runs, because Qt picks its platform plugin there.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        GApplication = std::make_unique<QApplication>(argc, argv);
    }
    return *GApplication;
}

std::optional<std::string> TScriptedDialogs::ChooseSaveFile(const std::string& fileName)
{
    Think();
    SavePresets.push_back(fileName);
    return Next(SaveAnswers, std::optional<std::string>());
}

TResumeChoice TScriptedDialogs::AskResume(const std::string& fileName, int64_t localSize, int64_t remoteSize)
{
    Think();
    ResumeQuestions.push_back({ fileName, localSize, remoteSize });
    return Next(ResumeAnswers, TResumeChoice::Cancel);
}

bool TScriptedDialogs::ConfirmReplace(const std::string& fileName)
{
    Think();
    ReplaceQuestions.push_back(fileName);
    return Next(ReplaceAnswers, true);
}

std::vector<std::string> TScriptedDialogs::ChooseOpenFiles()
{
    Think();
    ++OpenRequests;
    // A scripted list is returned as it stands, even an empty one, and leaves OpenAnswers
    // untouched for a later request.
    if (!OpenFilesAnswers.empty())
        return Next(OpenFilesAnswers, std::vector<std::string>());
    // One name becomes a list of one: "a.txt" gives { "a.txt" }. A scripted nullopt and an
    // exhausted queue both give an empty list, meaning cancelled.
    const std::optional<std::string> file = Next(OpenAnswers, std::optional<std::string>());
    return file ? std::vector<std::string> { *file } : std::vector<std::string>();
}

std::optional<std::string> TScriptedDialogs::ChooseFolder()
{
    Think();
    ++FolderRequests;
    return Next(FolderAnswers, std::optional<std::string>());
}

TUploadChoice TScriptedDialogs::AskOverwriteRemote(
    const std::string& remoteName, int64_t localSize, int64_t remoteSize, bool resumable)
{
    // Answers at once, without the ThinkTime delay.
    UploadQuestions.push_back({ remoteName, localSize, remoteSize, resumable });
    return Next(UploadAnswers, TUploadChoice::Overwrite);
}

bool TScriptedDialogs::ConfirmDelete(const std::string& name, TNyListingKind kind)
{
    DeleteQuestions.push_back({ name, kind });
    return Next(DeleteAnswers, true);
}

bool TScriptedDialogs::ConfirmDeleteMany(int count)
{
    DeleteManyQuestions.push_back(count);
    return Next(DeleteManyAnswers, true);
}

std::optional<std::string> TScriptedDialogs::AskNewName(const std::string& name)
{
    NewNameQuestions.push_back(name);
    return Next(NewNameAnswers, std::optional<std::string>());
}

std::optional<std::string> TScriptedDialogs::AskNewFolderName()
{
    ++NewFolderQuestions;
    return Next(NewFolderAnswers, std::optional<std::string>());
}

bool TScriptedDialogs::ConfirmCloseDuringTransfer()
{
    ++CloseQuestions;
    return Next(CloseAnswers, true);
}

bool TScriptedDialogs::ConfirmCloseWithQueue(int jobs)
{
    CloseQueueQuestions.push_back(jobs);
    return Next(CloseQueueAnswers, true);
}

TCertificateChoice TScriptedDialogs::AskTrustCertificate(
    const std::string& server, const TNyTLSCertificateInfo& certificate, const std::string& rememberedFingerprint)
{
    Think();
    CertificateQuestions.push_back({ server, certificate, rememberedFingerprint });
    return Next(CertificateAnswers, TCertificateChoice::Cancel);
}

void TScriptedDialogs::ShowException(const std::string& message)
{
    // Returns at once, so a test learns of the message only by looking in Exceptions.
    Exceptions.push_back(message);
}

void TScriptedDialogs::Think() const
{
    // Blocks the calling thread without processing events, so timers and sockets served by that
    // thread wait too. The default of 0 adds no delay.
    std::this_thread::sleep_for(ThinkTime);
}
