#include "NyFtpMirror.h"

#include <algorithm>
#include <set>
#include <unistd.h>

#include "NyFormat.h"
#include "NyFtpErrors.h"
#include "NyFtpMessages.h"
#include "NyFtpOutputStream.h"
#include "NyFtpText.h"
#include "NyLocalTree.h"
#include "NyRemoteTree.h"

namespace {
TNyFtpOptions TransferOptions(const TNyFtpOptions& options)
{
    TNyFtpOptions transfer = options;
    transfer.Command = options.Reverse ? TNyFtpCommandKind::Put : TNyFtpCommandKind::Get;
    transfer.CommandName = options.Reverse ? "put" : "get";
    // The plan chose which files to replace.
    transfer.Overwrite = true;
    return transfer;
}

// The step a line about one entry names: a CR LF in a name shows as escapes, not as the blank of a message's line
// break.
std::string EntryStep(const std::string& path)
{
    return Format(NyFtpMessages::StepMirror, { EscapeControlChars(path) });
}

// Why the plan left an entry as it is, worded for the side of each tree.
const char* ReasonText(TNyMirrorReason reason, bool upload)
{
    switch (reason) {
    case TNyMirrorReason::SourceLink:
        return upload ? NyFtpMessages::LocalLinkSkipped : NyFtpMessages::RemoteLinkSkipped;
    case TNyMirrorReason::TargetLink:
        return upload ? NyFtpMessages::RemoteLinkInTheWay : NyFtpMessages::LocalLinkInTheWay;
    case TNyMirrorReason::FileWhereFolder:
        return NyFtpMessages::FileWhereFolder;
    case TNyMirrorReason::FolderWhereFile:
        break;
    }
    return NyFtpMessages::FolderWhereFile;
}

TNyFtpUrl FolderUrl(const TNyFtpUrl& url)
{
    TNyFtpUrl folder = url;
    if (!folder.Name.empty()) {
        folder.Folders.push_back(folder.Name);
        folder.Name.clear();
    }
    if (!folder.Path.ends_with('/'))
        folder.Path += '/';
    return folder;
}
}

TNyFtpMirror::TNyFtpMirror(const TNyFtpOptions& options)
    : FOptions(options)
    , FStart(std::chrono::steady_clock::now())
    , FTransferOptions(TransferOptions(options))
    , FConsole(false, 0, false)
    , FSession(options, FNoJobs, FNoFiles, FConsole, FStart, "")
    , FTransfers(FTransferOptions)
    , FRoot(FolderUrl(options.Url))
    , FLocalRoot(options.Local)
{
}

int TNyFtpMirror::Run()
{
    std::error_code error;
    const std::filesystem::file_status local = std::filesystem::status(FLocalRoot, error);
    const std::string localStep = Format(NyFtpMessages::StepMirror, { FOptions.Local });
    const bool exists = std::filesystem::exists(local);
    // An upload has nothing to send without its folder; a download makes it once the plan stands.
    if (exists ? !std::filesystem::is_directory(local) : FOptions.Reverse)
        return FSession.Report(localStep,
            std::make_exception_ptr(EFOpenError(Format(NyFtpMessages::NotALocalFolder, { FOptions.Local }))));
    // An upload makes the URL's folders that are missing, as a download makes LOCALDIR.
    const bool makeRoot = FOptions.Reverse && !FOptions.DryRun;
    const int session = FSession.RunWork(
        FRoot, makeRoot, [this](TNyFTPRemoteSession& remote, const std::string& root) { Plan(remote, root); });
    if (session != NyFtpExit::Success)
        Failed(session);
    if (!FPlanned)
        return FStatus;
    if (FOptions.DryRun) {
        PrintPlan();
        return FStatus;
    }
    if (!FOptions.Reverse) {
        if (!exists && !std::filesystem::create_directories(FLocalRoot, error))
            return std::max(FStatus, FSession.Report(localStep, std::make_exception_ptr(EWriteError(error.message()))));
        MakeLocalFolders();
    }
    const int transfers = Transfer();
    return std::max(FStatus, transfers);
}

void TNyFtpMirror::Remove()
{
    // A run that was stopped (a signal, a bound ran out) removes nothing: what it did not get to
    // might be what the target still needs.
    if (!FOptions.Delete || FSession.Stopped())
        return;
    if (!FOptions.Reverse) {
        RemoveLocal();
    } else if (HasSteps(TNyMirrorStep::RemoveFile) || HasSteps(TNyMirrorStep::RemoveFolder)) {
        const int session = FSession.RunWork(
            FRoot, false, [this](TNyFTPRemoteSession& remote, const std::string& root) { RemoveRemote(remote, root); });
        if (session != NyFtpExit::Success)
            Failed(session);
    }
}

void TNyFtpMirror::Failed(int status)
{
    FStatus = std::max(FStatus, status);
    ++FFailures;
}

void TNyFtpMirror::Plan(TNyRemoteSession& remote, const std::string& root)
{
    // What each walk could not see whole: with --delete, the target keeps what it has there.
    std::set<std::string> remoteUnseen;
    std::set<std::string> localUnseen;
    const auto remoteTree
        = TNyRemoteTree::Walk(remote, root, [&, this](const std::string& path, std::exception_ptr failure) {
              remoteUnseen.insert(path);
              // The root named as the local walk names it.
              Failed(FSession.Report(EntryStep(path.empty() ? "." : path), failure));
          });
    std::vector<TNyTreeEntry> local;
    if (std::filesystem::exists(FLocalRoot))
        // A download never follows a link of the target tree: a server's name must not lead out of it.
        local = TNyLocalTree::Walk(FLocalRoot, FOptions.Reverse && FOptions.FollowLinks,
            [&, this](const std::string& path, std::exception_ptr failure) {
                localUnseen.insert(path == "." ? "" : path);
                Failed(FSession.Report(EntryStep(path), failure));
            });
    TNyMirrorPlan::TSettings settings;
    settings.Upload = FOptions.Reverse;
    settings.All = FOptions.All;
    settings.Delete = FOptions.Delete;
    settings.TargetKeepsTimes = !FOptions.Reverse || remote.Capabilities().SetModifiedTimes;
    FPlan = FOptions.Reverse ? TNyMirrorPlan::Make(local, remoteTree, settings, localUnseen)
                             : TNyMirrorPlan::Make(remoteTree, local, settings, remoteUnseen);
    FPlanned = true;
    ReportSkipped();
    if (!FOptions.Reverse || FOptions.DryRun)
        return;
    // Before any file: a file's folder must stand when its upload begins.
    for (const TNyMirrorAction& action : FPlan.Actions())
        if (action.Step == TNyMirrorStep::MakeFolder)
            Step(action, &remote, [&] { remote.MakeFolder(TNyRemoteTree::PathOf(root, action.Path)); });
}

void TNyFtpMirror::ReportSkipped()
{
    auto write = [this](const TNyMirrorRefusal& item) {
        FConsole.Write(
            Format(NyFtpMessages::ErrorLine, { EntryStep(item.Path), ReasonText(item.Reason, FOptions.Reverse) }));
    };
    for (const TNyMirrorRefusal& refusal : FPlan.Refusals()) {
        write(refusal);
        Failed(TNyFtpSession::ExitStatusOf(TNyFailure { *refusal.Kind }));
    }
    std::for_each(FPlan.Notes().begin(), FPlan.Notes().end(), write);
}

void TNyFtpMirror::PrintPlan() const
{
    std::string text;
    for (const TNyMirrorAction& action : FPlan.Actions())
        text += Describe(action, FOptions.Reverse) + "\n";
    TNyFtpOutputStream::WriteAll(STDOUT_FILENO, text);
}

void TNyFtpMirror::MakeLocalFolders()
{
    for (const TNyMirrorAction& action : FPlan.Actions()) {
        if (action.Step != TNyMirrorStep::MakeFolder)
            continue;
        Step(action, nullptr, [&] {
            std::error_code error;
            if (!std::filesystem::create_directory(FLocalRoot / action.Path, error))
                throw EWriteError(error ? error.message() : Format(NyFtpMessages::NotALocalFolder, { action.Path }));
        });
    }
}

void TNyFtpMirror::RemoveLocal()
{
    for (const TNyMirrorAction& action : FPlan.Actions()) {
        if (action.Step != TNyMirrorStep::RemoveFile && action.Step != TNyMirrorStep::RemoveFolder)
            continue;
        Step(action, nullptr, [&] {
            // A link goes itself, never what it points to.
            std::error_code error;
            if (!std::filesystem::remove(FLocalRoot / action.Path, error) && error)
                throw EWriteError(error.message());
        });
    }
}

void TNyFtpMirror::RemoveRemote(TNyRemoteSession& remote, const std::string& root)
{
    for (const TNyMirrorAction& action : FPlan.Actions()) {
        const std::string path = TNyRemoteTree::PathOf(root, action.Path);
        if (action.Step == TNyMirrorStep::RemoveFile)
            Step(action, &remote, [&] { remote.DeleteFile(path); });
        else if (action.Step == TNyMirrorStep::RemoveFolder)
            Step(action, &remote, [&] { remote.RemoveFolder(path); });
    }
}

int TNyFtpMirror::Transfer()
{
    TNyFtpJobTable jobs;
    for (const TNyMirrorAction& action : FPlan.Actions())
        if (action.Step == TNyMirrorStep::Transfer)
            jobs.Add(FileUrl(action.Path), (FLocalRoot / action.Path).string(), action.Modified);
    // The removals come before the summary line, which counts every failure of the run.
    return FTransfers.Run(std::move(jobs), static_cast<size_t>(FOptions.Parallel), true, FStart, [this] {
        Remove();
        return FFailures;
    });
}

void TNyFtpMirror::Step(const TNyMirrorAction& action, TNyRemoteSession* remote, const std::function<void()>& work)
{
    try {
        work();
    } catch (...) {
        if (remote && !remote->IsConnected())
            throw;
        Failed(FSession.Report(Describe(action, FOptions.Reverse), std::current_exception()));
    }
}

TNyFtpUrl TNyFtpMirror::FileUrl(const std::string& path) const
{
    TNyFtpUrl url = FRoot;
    url.Path += path;
    size_t begin = 0;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', begin)) {
        url.Folders.push_back(path.substr(begin, slash - begin));
        begin = slash + 1;
    }
    url.Name = path.substr(begin);
    return url;
}

bool TNyFtpMirror::HasSteps(TNyMirrorStep step) const
{
    return std::any_of(FPlan.Actions().begin(), FPlan.Actions().end(),
        [step](const TNyMirrorAction& action) { return action.Step == step; });
}

std::string TNyFtpMirror::Describe(const TNyMirrorAction& action, bool upload)
{
    const char* text = NyFtpMessages::MirrorRemoveFolder;
    switch (action.Step) {
    case TNyMirrorStep::MakeFolder:
        text = NyFtpMessages::MirrorMakeFolder;
        break;
    case TNyMirrorStep::Transfer:
        text = upload ? NyFtpMessages::MirrorPut : NyFtpMessages::MirrorGet;
        break;
    case TNyMirrorStep::RemoveFile:
        text = NyFtpMessages::MirrorRemoveFile;
        break;
    case TNyMirrorStep::RemoveFolder:
        break;
    }
    return Format(text, { EscapeControlChars(action.Path) });
}
