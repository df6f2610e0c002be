/*
 * Starts a command-line program with posix_spawn and, in a single poll loop, feeds its standard
 * input and gathers its two output streams until both end or the deadline passes. A setup struct
 * decides what the child finds on descriptors 0, 1 and 2: a pipe, /dev/null, a raw pseudo-terminal
 * or nothing. After the spawn the parent must drop its copies of the child's ends before it reads,
 * or end of file would never come. The child is reaped last, and its status and the elapsed time
 * complete the result. Two small text helpers build command lines and count matches.
 */
#include "NyFtpRunner.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
constexpr int SignalPollMs = 10;

// Owns both ends of a pipe. An end that is closed becomes -1, so closing it again does nothing,
// and the destructor closes whatever is still open, also when RunNyFtp throws. Both ends are
// close-on-exec, so the child keeps just the copies that dup2 makes.
class TPipe {
public:
    TPipe()
    {
        if (::pipe2(FEnds.data(), O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    ~TPipe()
    {
        CloseRead();
        CloseWrite();
    }
    int Read() const { return FEnds[0]; }
    int Write() const { return FEnds[1]; }
    void CloseRead() { Close(FEnds[0]); }
    void CloseWrite() { Close(FEnds[1]); }

private:
    static void Close(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    std::array<int, 2> FEnds { -1, -1 };
};

bool IsClosed(const TNyFtpRunSetup& setup, int descriptor)
{
    return std::find(setup.Closed.begin(), setup.Closed.end(), descriptor) != setup.Closed.end();
}
}

std::filesystem::path BuiltNyFtp()
{
    return NYFTP_PATH;
}

TNyFtpRun RunNyFtp(const std::vector<std::string>& arguments, const std::filesystem::path& folder, int deadlineMs)
{
    return RunNyFtp(arguments, folder, TNyFtpRunSetup { .DeadlineMs = deadlineMs });
}

TNyFtpRun RunNyFtp(
    const std::vector<std::string>& arguments, const std::filesystem::path& folder, const TNyFtpRunSetup& setup)
{
    TPipe in;
    TPipe out;
    TPipe err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A descriptor listed in Closed takes precedence over Input.
    if (IsClosed(setup, STDIN_FILENO))
        posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
    else if (setup.Input)
        posix_spawn_file_actions_adddup2(&actions, in.Read(), STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    int terminal = -1;
    int terminalSide = -1;
    if (setup.OutputToTerminal) {
        if (::openpty(&terminal, &terminalSide, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
        // openpty is not asked for close-on-exec, so both sides get the flag here; the child then
        // holds the terminal side only under the number dup2 gives it.
        termios mode {};
        ::tcgetattr(terminalSide, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(terminalSide, TCSANOW, &mode);
        ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
        ::fcntl(terminalSide, F_SETFD, FD_CLOEXEC);
    }
    if (IsClosed(setup, STDOUT_FILENO))
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    else
        posix_spawn_file_actions_adddup2(&actions, setup.OutputToTerminal ? terminalSide : out.Write(), STDOUT_FILENO);
    if (IsClosed(setup, STDERR_FILENO))
        posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
    else
        posix_spawn_file_actions_adddup2(&actions, err.Write(), STDERR_FILENO);
    // The child changes folder before it executes, so a relative program path would be looked up
    // from `folder`.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The test ignores SIGPIPE to feed standard input; nyftp gets the default.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    const std::string program = setup.Program.empty() ? BuiltNyFtp().string() : setup.Program.string();
    std::vector<std::string> argvText { program };
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    // These pointers lead into argvText, which must not change until the spawn is done.
    std::vector<char*> argv;
    for (std::string& argument : argvText)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Without this, writing to a child that has already closed its input would kill the test
    // process. The setting is process-wide and stays after the run.
    if (setup.Input)
        ::signal(SIGPIPE, SIG_IGN);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawned != 0)
        throw std::runtime_error(std::string("posix_spawn nyftp: ") + std::strerror(spawned));
    in.CloseRead();
    out.CloseWrite();
    if (terminalSide >= 0)
        ::close(terminalSide);
    err.CloseWrite();
    // Without input the write end becomes -1 here, and poll skips negative descriptors. With input
    // it must not block: a child stuck on a full output pipe would otherwise wait for us while we
    // wait for it.
    if (!setup.Input)
        in.CloseWrite();
    else
        ::fcntl(in.Write(), F_SETFL, O_NONBLOCK);

    TNyFtpRun run;
    const auto deadline = start + std::chrono::milliseconds(setup.DeadlineMs);
    std::array<pollfd, 3> fds { { { setup.OutputToTerminal ? terminal : out.Read(), POLLIN, 0 },
        { err.Read(), POLLIN, 0 }, { in.Write(), POLLOUT, 0 } } };
    std::array<std::string*, 2> sinks { &run.Out, &run.Err };
    size_t inputSent = 0;
    bool signalPending = setup.Signal != 0 && setup.SignalWhen;
    // Counts the output streams not yet at their end; the loop ends with them, not with the input.
    int open = 2;
    while (open > 0) {
        if (signalPending && setup.SignalWhen()) {
            ::kill(pid, setup.Signal);
            signalPending = false;
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than 1 ms left counts as expired. Output gathered so
        // far stays in the result.
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            run.Killed = true;
            break;
        }
        // No descriptor wakes poll when SignalWhen turns true, so the wait is cut short while the
        // signal is pending.
        const int wait = signalPending ? std::min<int>(SignalPollMs, static_cast<int>(left.count()))
                                       : static_cast<int>(left.count());
        if (::poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR)
            break;
        for (size_t i = 0; i < sinks.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            std::array<char, 65536> block;
            const ssize_t n = ::read(fds[i].fd, block.data(), block.size());
            if (n > 0) {
                sinks[i]->append(block.data(), static_cast<size_t>(n));
                // One read may overshoot the limit, so Out is cut back: with a limit of 10 and a
                // first read of 400 bytes, 10 remain.
                if (i == 0 && setup.OutputLimit && run.Out.size() >= *setup.OutputLimit) {
                    run.Out.resize(*setup.OutputLimit);
                    out.CloseRead();
                    fds[i].fd = -1;
                    --open;
                }
            } else if (n == 0 || errno != EINTR) {
                // A pseudo-terminal whose other side closed reads EIO.
                fds[i].fd = -1;
                --open;
            }
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            const ssize_t n = ::write(fds[2].fd, setup.Input->data() + inputSent, setup.Input->size() - inputSent);
            if (n > 0)
                inputSent += static_cast<size_t>(n);
            // Empty input ends here too: writing 0 bytes makes 0 equal the size, and the child
            // sees end of file. A child that stopped reading gives EPIPE, which ends the feeding
            // but not the run.
            if ((n < 0 && errno != EINTR && errno != EAGAIN) || inputSent == setup.Input->size()) {
                in.CloseWrite();
                fds[2].fd = -1;
            }
        }
    }
    in.CloseWrite();
    if (terminal >= 0)
        ::close(terminal);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    run.Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (WIFEXITED(status))
        run.ExitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.TermSignal = WTERMSIG(status);
    return run;
}

std::vector<std::string> WithUrlBase(std::vector<std::string> arguments, const std::string& urlBase)
{
    for (std::string& argument : arguments)
        if (argument.front() == '/')
            argument = urlBase + argument;
    return arguments;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search resumes behind each match, so matches do not overlap: "aa" is found once in
    // "aaa". An empty part would never move the position on.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
