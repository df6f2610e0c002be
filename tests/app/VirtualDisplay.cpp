/*
 * Starts Xvfb as a child process, learns its display number over a pipe and ends it again. The
 * constructor spawns the server with the pipe's write end as its descriptor 3, then reads digits
 * until a newline and turns them into the display's name. Stop ends and reaps the child, both from
 * the destructor and when startup fails.
 */
#include "VirtualDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
constexpr int StartDeadlineMs = 20000;
// The descriptor Xvfb writes the display's number to, once it takes clients.
constexpr int DisplayFd = 3;
}

TVirtualDisplay::TVirtualDisplay()
{
    int ends[2];
    // Both ends are close-on-exec, so the server keeps only the copy that the dup2 action makes.
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], DisplayFd);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words { "Xvfb", "-displayfd", std::to_string(DisplayFd), "-screen", "0", "1024x768x24",
        "-nolisten", "tcp" };
    // These pointers lead into the strings of words, which must stay unchanged until the spawn
    // returns.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int result = posix_spawnp(&FPid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (result != 0) {
        ::close(ends[0]);
        FPid = -1;
        throw std::runtime_error(std::string("cannot start Xvfb: ") + std::strerror(result));
    }
    std::string number;
    pollfd readable { ends[0], POLLIN, 0 };
    char byte = 0;
    // Each byte gets the full deadline anew. End of file can show here only because the parent
    // closed its own write end.
    while (::poll(&readable, 1, StartDeadlineMs) == 1 && ::read(ends[0], &byte, 1) == 1 && byte != '\n')
        number += byte;
    ::close(ends[0]);
    if (byte != '\n' || number.empty()) {
        // A constructor that throws runs no destructor, so the child must be ended here.
        Stop();
        throw std::runtime_error("Xvfb named no display");
    }
    FName = ":" + number;
}

TVirtualDisplay::~TVirtualDisplay()
{
    Stop();
}

void TVirtualDisplay::Stop()
{
    // kill with 0 or -1 would signal a whole group of processes, not one child.
    if (FPid <= 0)
        return;
    ::kill(FPid, SIGTERM);
    int status = 0;
    // Reaps the child so that no zombie stays; a signal that interrupts the wait only repeats it.
    while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) { }
    FPid = -1;
}
