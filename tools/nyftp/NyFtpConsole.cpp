/*
 * Puts all sessions' messages, progress updates and counts behind one mutex. Public methods take
 * the lock and private ones rely on it being held, as the mutex cannot be locked twice by one
 * thread. With one session the progress line follows SetFile, BeginTransfer, Advance and
 * EndTransfer; a combined line begins once and changes only by total bytes and finished files.
 */
#include "NyFtpConsole.h"

#include <array>
#include <cstdio>
#include <unistd.h>

#include "Exception.h"
#include "NyByteFormat.h"
#include "NyFormat.h"
#include "NyFtpMessages.h"
#include "NyFtpOutputStream.h"

TNyFtpConsole::TNyFtpConsole(bool progress, size_t files, bool combined)
    : FFiles(files)
    , FCombined(combined)
{
    // The callback writes directly instead of through Write, since progress calls are made with
    // FLock held and Write would lock it again.
    if (progress)
        FProgress = std::make_unique<TNyFtpProgress>(
            [](std::string_view text) { TNyFtpOutputStream::WriteAll(STDERR_FILENO, text); });
    // No lock is needed here, as no other thread can have the console yet.
    if (FProgress && FCombined)
        FProgress->SetLabel(CombinedLabel());
}

void TNyFtpConsole::Write(std::string_view text)
{
    try {
        WriteOrRaise(text);
    } catch (const EWriteError&) {
    }
}

void TNyFtpConsole::WriteOrRaise(std::string_view text)
{
    const std::lock_guard lock(FLock);
    WriteLocked(text);
}

void TNyFtpConsole::WriteLocked(std::string_view text)
{
    if (FProgress)
        FProgress->Clear();
    TNyFtpOutputStream::WriteAll(STDERR_FILENO, text);
}

void TNyFtpConsole::SetFile(std::string label, int64_t expected)
{
    const std::lock_guard lock(FLock);
    if (!FProgress || FCombined)
        return;
    FProgress->SetLabel(std::move(label));
    FProgress->SetExpectedSize(expected);
}

void TNyFtpConsole::SetExpectedSize(int64_t size)
{
    const std::lock_guard lock(FLock);
    if (FProgress && !FCombined)
        FProgress->SetExpectedSize(size);
}

void TNyFtpConsole::BeginTransfer(int64_t countMax)
{
    const std::lock_guard lock(FLock);
    if (!FProgress)
        return;
    // The run's line begins with its first transfer and goes on to the summary.
    if (!FCombined)
        FProgress->Begin(countMax);
    else if (!FBegun)
        FProgress->Begin(-1);
    FBegun = true;
}

// Bytes are added up even without a progress line, because the summary needs them. After sessions
// moved 300 and 200 bytes, a combined line is given 500, a single one its transfer's own count.
void TNyFtpConsole::Advance(int64_t count, int64_t moved)
{
    const std::lock_guard lock(FLock);
    FBytes += moved;
    if (FProgress)
        FProgress->Advance(FCombined ? FBytes : count);
}

void TNyFtpConsole::EndTransfer()
{
    const std::lock_guard lock(FLock);
    if (FProgress && !FCombined)
        FProgress->End();
}

void TNyFtpConsole::NoteFileDone()
{
    const std::lock_guard lock(FLock);
    ++FDone;
    if (FProgress && FCombined)
        FProgress->SetLabel(CombinedLabel());
}

std::string TNyFtpConsole::CombinedLabel() const
{
    return Format(NyFtpMessages::ProgressFiles, { FDone, FFiles });
}

void TNyFtpConsole::WriteSummary(std::chrono::steady_clock::duration elapsed, size_t otherFailures, size_t notStarted)
{
    const std::lock_guard lock(FLock);
    const double seconds = std::chrono::duration<double>(elapsed).count();
    std::array<char, 32> shown {};
    std::snprintf(shown.data(), shown.size(), "%.2f", seconds);
    std::string line = Format(NyFtpMessages::Summary,
        { FDone, FFiles, FBytes, shown.data(),
            TNyByteFormat::Bytes(seconds > 0 ? static_cast<double>(FBytes) / seconds : 0) });
    // With 10 files, 6 done, 3 not started and 1 other failure this gives 10 - 6 - 3 + 1 = 2. The
    // counts are unsigned, so done and not started together must not exceed the files.
    if (const size_t failed = FFiles - FDone - notStarted + otherFailures; failed > 0)
        line += Format(NyFtpMessages::SummaryFailed, { failed });
    if (notStarted > 0)
        line += Format(NyFtpMessages::SummaryNotStarted, { notStarted });
    line += '\n';
    try {
        WriteLocked(line);
    } catch (const EWriteError&) {
    }
}
