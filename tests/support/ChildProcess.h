#pragma once
// A child process started with posix_spawn and owned by the test: the destructor ends it
// (SIGTERM, then SIGKILL after a grace period) and reaps it. The child gets SIGKILL when the
// test process dies first, so a crashed or killed test leaves no server behind.

#include <string>
#include <sys/types.h>
#include <vector>

class TChildProcess {
public:
    // Starts argv[0] (an absolute path) with the arguments; standard input is /dev/null, standard
    // output and standard error go to `outputPath` (appended; /dev/null when empty).
    // Raises std::runtime_error when the process cannot be started.
    explicit TChildProcess(const std::vector<std::string>& argv, const std::string& outputPath = "");
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // False once the child has ended (then ExitText() says how).
    bool Running();
    std::string ExitText() const;
    // Ends the child and reaps it; harmless when it has ended already.
    void Stop();
    pid_t Pid() const { return FPid; }

private:
    pid_t FPid = -1;
    bool FReaped = false;
    int FStatus = 0;
};
