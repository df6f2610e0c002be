#pragma once
// Runs the built nyftp executable in a folder with a deadline and collects
// its exit status, standard output and standard error.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TNyFtpRun {
    // The exit status; -1 when the process did not exit normally.
    int ExitStatus = -1;
    // The signal that ended the process; 0 when it exited.
    int TermSignal = 0;
    std::string Out;
    std::string Err;
    // The deadline passed and the process was killed.
    bool Killed = false;
    // From the start to the end of the process.
    std::chrono::milliseconds Elapsed { 0 };
};

struct TNyFtpRunSetup {
    int DeadlineMs = 30000;
    // Fed to standard input through a pipe that is closed after it; nullopt: /dev/null.
    std::optional<std::string> Input {};
    // Standard descriptors (0, 1, 2) the process starts with closed.
    std::vector<int> Closed {};
    // Sent once SignalWhen returns true (asked about every 10 ms); 0: none.
    int Signal = 0;
    std::function<bool()> SignalWhen {};
    // Standard output is a pseudo-terminal in raw mode (no line-end translation).
    bool OutputToTerminal = false;
    // The reading end of standard output is closed once Out holds this many bytes, as `| head -c` does.
    std::optional<size_t> OutputLimit {};
    // A copy of BuiltNyFtp() to run instead, for the files nyftp looks for beside itself; empty: BuiltNyFtp().
    std::filesystem::path Program {};
};

// The nyftp executable of the build.
std::filesystem::path BuiltNyFtp();

// `folder` is the working directory. Raises std::runtime_error when the
// process cannot be started.
TNyFtpRun RunNyFtp(
    const std::vector<std::string>& arguments, const std::filesystem::path& folder, const TNyFtpRunSetup& setup);
// Standard input is /dev/null.
TNyFtpRun RunNyFtp(
    const std::vector<std::string>& arguments, const std::filesystem::path& folder, int deadlineMs = 30000);
// The arguments with `urlBase` ("ftp://host:port") put before each one that
// begins with "/", so that a table of command lines names remote paths alone.
std::vector<std::string> WithUrlBase(std::vector<std::string> arguments, const std::string& urlBase);
// How often `part` (not empty) stands in `text`, for the lines of standard error.
size_t CountOf(const std::string& text, const std::string& part);
