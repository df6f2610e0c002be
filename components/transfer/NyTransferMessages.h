#pragma once
// The texts of the engine's own failures, the same in the window and in nyftp.

namespace NyTransferMessages {
extern const char* const ResumeNeedsRegularFile;
extern const char* const LocalPartTooLarge;
extern const char* const RemotePartTooLarge;
extern const char* const TargetIsFolder;
extern const char* const SourceIsFolder;
extern const char* const CannotSetTime;
extern const char* const TailIsReadOnly;
extern const char* const Stopped;
// A try that moved nothing for the inactivity timeout, in seconds.
extern const char* const TimedOut;
}
