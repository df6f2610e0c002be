#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// setpriv sets the parent-death signal and then execs the server, so the server dies with the
// test process even when that is killed; posix_spawn alone cannot set it.
constexpr const char* SetPriv = "/usr/bin/setpriv";

class TSpawnSetup {
public:
    TSpawnSetup()
    {
        posix_spawn_file_actions_init(&Actions);
        posix_spawnattr_init(&Attributes);
    }
    ~TSpawnSetup()
    {
        posix_spawn_file_actions_destroy(&Actions);
        posix_spawnattr_destroy(&Attributes);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;

    posix_spawn_file_actions_t Actions;
    posix_spawnattr_t Attributes;
};

} // namespace

TChildProcess::TChildProcess(const std::vector<std::string>& argv, const std::string& outputPath)
{
    if (argv.empty()) {
        throw std::invalid_argument("no program to start");
    }
    std::vector<std::string> command;
    if (access(SetPriv, X_OK) == 0) {
        command = { SetPriv, "--pdeathsig", "KILL", "--" };
    }
    command.insert(command.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (std::string& arg : command) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);

    TSpawnSetup setup;
    const std::string output = outputPath.empty() ? "/dev/null" : outputPath;
    posix_spawn_file_actions_addopen(&setup.Actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.Actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&setup.Actions, 1, 2);

    // A group of its own, so Stop() also ends the processes a server forks.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : { SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD }) {
        sigaddset(&defaults, signal);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.Attributes, &defaults);
    posix_spawnattr_setsigmask(&setup.Attributes, &none);
    posix_spawnattr_setpgroup(&setup.Attributes, 0);
    posix_spawnattr_setflags(&setup.Attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const int result = posix_spawn(&FPid, args[0], &setup.Actions, &setup.Attributes, args.data(), environ);
    if (result != 0) {
        FPid = -1;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(result));
    }
}

TChildProcess::~TChildProcess()
{
    Stop();
}

bool TChildProcess::Running()
{
    if (FReaped || FPid <= 0) {
        return false;
    }
    int status = 0;
    const pid_t done = waitpid(FPid, &status, WNOHANG);
    if (done == FPid) {
        FReaped = true;
        FStatus = status;
        return false;
    }
    return true;
}

std::string TChildProcess::ExitText() const
{
    if (!FReaped) {
        return "running";
    }
    if (WIFEXITED(FStatus)) {
        return "exited with status " + std::to_string(WEXITSTATUS(FStatus));
    }
    if (WIFSIGNALED(FStatus)) {
        return "killed by signal " + std::to_string(WTERMSIG(FStatus));
    }
    return "ended";
}

void TChildProcess::Stop()
{
    if (FReaped || FPid <= 0) {
        return;
    }
    // The leader alone first, so that a server which forks can end and reap its own children.
    kill(FPid, SIGTERM);
    // Wait for the leader without reaping it: while it is a zombie its group id cannot be
    // reused, so the final SIGKILL reaches only what is left of this group.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    siginfo_t info {};
    while (std::chrono::steady_clock::now() < deadline) {
        info.si_pid = 0;
        if (waitid(P_PID, static_cast<id_t>(FPid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-FPid, SIGKILL);
    int status = 0;
    while (waitpid(FPid, &status, 0) < 0 && errno == EINTR) { }
    FReaped = true;
    FStatus = status;
}
