#pragma once
// Failures found by the nyftp tool itself.

#include "NyException.h"

// A command line, URL or option value that cannot be used.
NY_DECLARE_EXCEPTION(ENyFtpUsageError, ENyException);
// A download that ended with fewer bytes than the server announced.
NY_DECLARE_EXCEPTION(ENyFtpShortDownload, ENyException);
// The run stopped because a time bound ran out or a signal came.
NY_DECLARE_EXCEPTION(ENyFtpStopped, ENyException);
// A resume that cannot go on: one side holds more than the whole file.
NY_DECLARE_EXCEPTION(ENyFtpCannotContinue, ENyException);
