#pragma once
// Runs the built nyftp executable in a folder with a deadline and collects
// its exit status, standard output and standard error.

#include <filesystem>
#include <string>
#include <vector>

struct TNyFtpRun {
    // The exit status; -1 when the process did not exit normally.
    int ExitStatus = -1;
    std::string Out;
    std::string Err;
    // The deadline passed and the process was killed.
    bool Killed = false;
};

// Standard input is /dev/null; `folder` is the working directory. Raises
// std::runtime_error when the process cannot be started.
TNyFtpRun RunNyFtp(
    const std::vector<std::string>& arguments, const std::filesystem::path& folder, int deadlineMs = 30000);
