#include "NyTransferMessages.h"

namespace NyTransferMessages {
const char* const ResumeNeedsRegularFile = "cannot continue %s: not a regular file";
const char* const LocalPartTooLarge = "cannot continue: %s holds %s bytes, more than the remote file's %s";
const char* const RemotePartTooLarge = "cannot continue: the remote file holds %s bytes, more than the local file's %s";
const char* const TargetIsFolder = "%s is a directory";
const char* const SourceIsFolder = "%s is a directory";
const char* const CannotSetTime = "cannot set the time of %s: %s";
const char* const TailIsReadOnly = "the file being sent is not written to";
const char* const Stopped = "the transfer was stopped";
const char* const TimedOut = "Timed out: no answer from the server for %d s.";
}
