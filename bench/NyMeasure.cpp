// ny-measure RESULT_FILE COMMAND [ARGUMENT...]
//
// Runs the command with the standard streams it was given, waits for it and appends one line to
// RESULT_FILE: the wall time in seconds (monotonic clock, from just before the fork to just after
// the wait), the command's peak resident memory in KiB (ru_maxrss of wait4), and its user and
// system CPU time in seconds. The command's exit status is passed on; a command killed by a signal
// gives 128 plus the signal number.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double Seconds(const timespec& from, const timespec& to)
{
    return static_cast<double>(to.tv_sec - from.tv_sec) + static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e9;
}

double Seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RESULT_FILE COMMAND [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    FILE* result = std::fopen(argv[1], "ae");
    if (!result) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], std::strerror(errno));
        return 2;
    }

    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "%s: fork: %s\n", argv[0], std::strerror(errno));
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[2], std::strerror(errno));
        _exit(127);
    }

    int status = 0;
    rusage usage {};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "%s: wait4: %s\n", argv[0], std::strerror(errno));
            return 2;
        }
    }
    timespec end {};
    clock_gettime(CLOCK_MONOTONIC, &end);

    std::fprintf(result, "%.6f %ld %.6f %.6f\n", Seconds(start, end), usage.ru_maxrss, Seconds(usage.ru_utime),
        Seconds(usage.ru_stime));
    std::fclose(result);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
