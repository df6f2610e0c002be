#pragma once
// Standard error of one run, shared by its sessions: every text goes out in
// one piece under one lock, the progress line cleared first, so that lines of
// different sessions never mix. It also counts what the summary line tells.
// With one session the progress line is the running transfer's (its name,
// size, percentage, speed, time left); with several it is one line for the
// run: files done of all, bytes moved by every session and their speed.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "NyFtpProgress.h"

class TNyFtpConsole {
public:
    // `progress`: draw a progress line; `files`: how many the run has;
    // `combined`: one line for several sessions.
    TNyFtpConsole(bool progress, size_t files, bool combined);
    TNyFtpConsole(const TNyFtpConsole&) = delete;
    TNyFtpConsole& operator=(const TNyFtpConsole&) = delete;

    // Writes `text` (whole lines); a failed write is dropped, as nothing is left to tell it.
    void Write(std::string_view text);
    // As Write, raising EWriteError when standard error takes not every byte.
    void WriteOrRaise(std::string_view text);

    // A session's transfer: the file's name and the size announced before
    // it (-1: unknown), then the work events. `count` is the transfer's
    // running total, `moved` the bytes since its last call.
    void SetFile(std::string label, int64_t expected);
    void SetExpectedSize(int64_t size);
    void BeginTransfer(int64_t countMax);
    void Advance(int64_t count, int64_t moved);
    void EndTransfer();
    // A file of the run arrived whole.
    void NoteFileDone();

    // "nyftp: D of T files, B bytes in S s, R/s[, F failed][, N not started]":
    // F counts the files that were tried and did not arrive, and
    // `otherFailures`, those of the run's other steps; N the `notStarted`
    // files of a run that stopped before their turn.
    void WriteSummary(std::chrono::steady_clock::duration elapsed, size_t otherFailures, size_t notStarted);

private:
    void WriteLocked(std::string_view text);
    std::string CombinedLabel() const;

    std::mutex FLock;
    size_t FFiles;
    bool FCombined;
    bool FBegun = false;
    size_t FDone = 0;
    int64_t FBytes = 0;
    std::unique_ptr<TNyFtpProgress> FProgress;
};
