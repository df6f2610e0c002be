#pragma once
// nyftp mirror: makes a local folder the same as a server's folder
// (download), or with --reverse the server's folder the same as a local one
// (upload). Both trees are walked and compared first (TNyMirrorPlan);
// then the folders are made, the files sent through the same per-file code
// as a get or put of several files, and with --delete what the source lacks
// removed, in that order. --dry-run prints the plan and changes nothing.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "NyFtpCommand.h"
#include "NyFtpConsole.h"
#include "NyFtpJobTable.h"
#include "NyFtpOptions.h"
#include "NyFtpSession.h"
#include "NyMirrorPlan.h"
#include "NyTransferQueue.h"

class TNyFtpMirror {
public:
    explicit TNyFtpMirror(const TNyFtpOptions& options);
    TNyFtpMirror(const TNyFtpMirror&) = delete;
    TNyFtpMirror& operator=(const TNyFtpMirror&) = delete;

    // Returns the exit status, the highest of every failure, each of which
    // wrote its own line on standard error; a summary line of the transfers
    // last, its "failed" counting every one (not with --dry-run). With
    // --parallel N the files go by N sessions; the folders are made before
    // and the removals come after.
    int Run();
    // One line of a dry run, and the step a failed action's line names: "mkdir a/c", "get a/b.txt" ("put" for an
    // upload), "rm old.txt", "rmdir old", control characters escaped.
    static std::string Describe(const TNyMirrorAction& action, bool upload);

private:
    // Walks both trees in one session and plans; an upload's folders are made in the same session.
    void Plan(TNyRemoteSession& remote, const std::string& root);
    // The plan's refusals (failures) and notes, each one line on standard error.
    void ReportSkipped();
    void PrintPlan() const;
    void MakeLocalFolders();
    void RemoveLocal();
    void RemoveRemote(TNyRemoteSession& remote, const std::string& root);
    // With --delete, after the transfers: what the source lacks.
    void Remove();
    // A failure that wrote its line: its status, and one more for the summary.
    void Failed(int status);
    int Transfer();
    // Runs a step that may fail on its own: its failure becomes its line,
    // unless the control connection went with it (then it passes on).
    void Step(const TNyMirrorAction& action, TNyRemoteSession* remote, const std::function<void()>& work);
    TNyFtpUrl FileUrl(const std::string& path) const;
    bool HasSteps(TNyMirrorStep step) const;

    const TNyFtpOptions& FOptions;
    // --max-time bounds the whole run: the walks, the transfers and the removals.
    const std::chrono::steady_clock::time_point FStart;
    // The per-file settings of the transfers: a get or put that replaces the target.
    TNyFtpOptions FTransferOptions;
    // The walks, the remote folders and removals run in FSession (which
    // takes no files from its queue), the transfers in FTransfers' sessions.
    TNyTransferQueue FNoJobs;
    TNyFtpJobTable FNoFiles;
    TNyFtpConsole FConsole;
    TNyFtpSession FSession;
    TNyFtpCommand FTransfers;
    // The URL's folder, its name a folder too.
    TNyFtpUrl FRoot;
    std::filesystem::path FLocalRoot;
    TNyMirrorPlan FPlan;
    bool FPlanned = false;
    int FStatus = 0;
    // The failures outside the transfers.
    size_t FFailures = 0;
};
