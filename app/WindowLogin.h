#pragma once
// What a queue session needs to log in as the browsing session did at the Connect that its jobs
// belong to: taken when the jobs are queued, so that an edit of the fields later, or another
// Connect, does not change where they go.

#include <chrono>
#include <cstdint>
#include <string>

#include "NyFTP.h"
#include "NyRetryPolicy.h"

struct TWindowLogin {
    std::string Host;
    int32_t Port = 21;
    TNyFTPTLSMode TLSMode = tmNone;
    // The certificate the user accepted at that Connect (empty: none was put to the user).
    std::string Fingerprint;
    std::string User;
    std::string Password;
    bool Passive = false;
    // The inactivity bound of each try, and the retries of a transient failure.
    std::chrono::seconds Timeout { 30 };
    TNyRetryPolicy Retry { 0, std::chrono::milliseconds(0) };

    // The settings onto `ftp`, which logs in with them at its next OpenSession.
    void ApplyTo(TNyFTP& ftp) const;
};

// What the window says of an operation or a job that the inactivity bound of `timeout` ended.
std::string TimedOutReason(std::chrono::seconds timeout);
