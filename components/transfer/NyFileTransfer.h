#pragma once
// One file of the queue moved over a remote session, tried again after a
// transient failure, each try going on from where the one before stopped;
// the same for the window and for nyftp.
//
// First the local side, before any server is asked: an upload's source is
// opened; a download's target is decided by the target policy and the
// download then goes into NAME's part file (TNyPartFile), on with the
// NAME.part an earlier one kept, or straight into a FIFO or device. Under
// the Ask rule a download's target is decided after the first try's SIZE,
// the question needing the source's size. Then each
// try: the host's session (TNyFileTransferHost::Open, then Enter), the
// bytes, the size check, and the time of the job onto the target.
//
// A download asks the file's size (FileSize), then downloads from the
// partial's length (Download with that offset; from 0 into a new part file).
// A download that failed keeps what came as NAME.part, and the next try goes
// on from it. An upload sends the whole file (Upload) unless the target
// policy resumes or a try before sent bytes: then FileSize tells what the
// server holds, and the rest goes by Append (by ResumeUpload where the server
// has no appending, ENyRemoteUnsupported). In text mode (line ends changed on
// the way) no size check holds and no try goes on from an offset.
//
// A failure is tried again when the retry policy allows its kind
// (TNyFailure), the bounds have not run out, the job was not cancelled and
// the file can go on: its source seekable, its output not a FIFO or device.
// Before the wait: NoteRetrying, the host's Retrying, and Drop when the
// session lost its connection. The wait is sliced: between slices it runs the
// thread's message pump (TNyMessagePump::Current(), where one is installed)
// and looks at the bounds and the job's cancel. Bytes are noted with NoteProgress as they
// go through the local stream.
//
// Failures pass on unchanged (the last try's), and ENyTransferStopped when
// the bounds ran out or the job was cancelled during a wait or after the
// bytes; the caller tells their kind with TNyFailure::Of. Where the bounds'
// inactivity ends the try only (TNyInactivityEnds::Try), a try that ran it
// out failed with ENyTransferTimedOut, a transient failure tried again on a
// new session as the policy allows.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "FileStream.h"
#include "NyFileTransferHost.h"
#include "NyPartFile.h"
#include "NyRetryPolicy.h"
#include "NyRunBounds.h"
#include "NyRunningTransfer.h"
#include "NyTargetPolicy.h"

enum class TNyFileTransferEnd : uint8_t {
    Done,
    // The target policy left the file (the prompt's Skip).
    Skipped,
    // The target policy left the file and what was to follow (the prompt's Cancel).
    RunCancelled,
};

class TNyFileTransfer {
public:
    // Every argument must outlive the transfer.
    TNyFileTransfer(TNyRunningTransfer& running, TNyFileTransferHost& host, const TNyTargetPolicy& target,
        const TNyRetryPolicy& retry, TNyRunBounds& bounds);
    ~TNyFileTransfer();
    TNyFileTransfer(const TNyFileTransfer&) = delete;
    TNyFileTransfer& operator=(const TNyFileTransfer&) = delete;

    // The names as the front end resolved them; by default the job's Local, and its Remote.Name
    // or for an upload without one the local file's base name.
    void SetNames(std::string local, std::string remote);
    void SetTextMode(bool text) { FText = text; }
    // An upload from `source` (standard input, say) in place of the local file.
    void UseSource(std::unique_ptr<TFileStream> source);
    // A download into `output` as it stands (standard output, say): no part file, no time set;
    // a try after a failure goes on at the output's position.
    void UseOutput(std::unique_ptr<TStream> output);

    // The local side (see above); Run does it first unless called before. Raises the target
    // policy's refusal, EFOpenError for a source that cannot be opened or is a folder,
    // ENyTransferUsageError for a resumed upload from what cannot seek.
    void OpenLocal();
    // The tries, until one ends whole or a failure is final.
    TNyFileTransferEnd Run();

    const std::string& LocalName() const { return FLocal; }
    const std::string& RemoteName() const { return FRemote; }

private:
    // One try's transfer after Enter.
    TNyFileTransferEnd Move(TNyRemoteSession& session);
    // Decides a download's target for a source of `sourceSize` bytes (-1: not known) and opens it.
    void OpenTarget(int64_t sourceSize);
    TNyFileTransferEnd Download(TNyRemoteSession& session);
    // Appends the rest to the partial, which takes the target's name once whole.
    void ContinueDownload(TNyRemoteSession& session, int64_t size);
    TNyFileTransferEnd Upload(TNyRemoteSession& session);
    // The upload onto what the server holds of the file, as `policy` decides.
    TNyFileTransferEnd UploadOnto(TNyRemoteSession& session, const TNyTargetPolicy& policy);
    void SendWhole(TNyRemoteSession& session);
    // Renames what a cut-short download left to NAME.part, for the next try to go on from.
    void KeepPartial();
    void SetTargetTime(TNyRemoteSession& session);
    // After a failure: true once the retry's wait passed; false when the failure is final.
    bool AwaitRetry(std::exception_ptr failure);
    // The inactivity ended the try at work, and under TNyInactivityEnds::Try only that try.
    bool TimedOut() const;
    // The failure a try ended with: ENyTransferTimedOut for one that TimedOut, else `failure`.
    std::exception_ptr FailureOfTry(std::exception_ptr failure) const;
    bool Resumable() const;
    // Before a retry: the source from its start, the download into the partial the last try kept.
    void PrepareRetry();
    // Raises ENyTransferStopped when a bound ran out.
    void CheckNotStopped();
    bool Stopped();
    bool Uploads() const;

    TNyRunningTransfer& FRunning;
    TNyFileTransferHost& FHost;
    const TNyTargetPolicy& FTarget;
    const TNyRetryPolicy& FRetry;
    TNyRunBounds& FBounds;
    std::string FLocal;
    std::string FRemote;
    bool FText = false;
    bool FLocalOpen = false;
    // Under Ask, a download's target waits for the size.
    bool FDecideAfterSize = false;
    // The target policy left the file.
    std::optional<TNyFileTransferEnd> FLeft;
    // A part file that once whole takes the place of a target that appeared meanwhile.
    bool FReplace = false;
    std::unique_ptr<TFileStream> FSource;
    // Where a download writes straight; true when a retry can go on at its position.
    std::unique_ptr<TStream> FOutput;
    bool FOutputGoesOn = false;
    std::unique_ptr<TNyPartFile> FPart;
    // The partial a download goes on with, and its name.
    std::unique_ptr<TFileStream> FResume;
    std::string FResumeName;
    // The session of the try at work.
    TNyRemoteSession* FSession = nullptr;
    int32_t FTry = 0;
    // Bytes of the file went to the server: what it holds of an upload is this job's.
    bool FMoved = false;
    // How long a retry's delay sleeps before it looks at the bounds and the cancel again.
    static constexpr std::chrono::milliseconds RetrySlice { 50 };
};
