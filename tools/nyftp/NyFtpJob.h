#pragma once
// One file of a command that moves a list of files, as a session takes it
// from the run's queue.

#include <chrono>
#include <optional>
#include <string>

#include "NyFtpUrl.h"

struct TNyFtpJob {
    // get: the remote file. put: the remote file, or the folder it goes into
    // under the local file's base name when the URL names none.
    TNyFtpUrl Url;
    // get: the local file (empty: the URL's base name, in the output folder
    // when one is given). put: the file to send.
    std::string Local;
    // The time the target takes after the transfer: a download's local file,
    // an upload's remote file by "MFMT " where FEAT lists MFMT; none: the
    // time of the transfer.
    std::optional<std::chrono::sys_seconds> Modified {};
};
