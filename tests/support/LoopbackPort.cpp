/*
 * Picks ports and waits for child servers to come up on them. The waits look again after a short
 * sleep until a steady-clock deadline, and stop early when the given child has ended.
 * WaitForListeningPort joins two views of /proc: the links of the process's descriptors give
 * socket inodes, and the kernel's TCP table gives the port that belongs to an inode.
 */
#include "LoopbackPort.h"

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "ChildProcess.h"
#include "SocketAddress.h"
#include "TempDir.h"

uint16_t FreeLoopbackPort(const char* host)
{
    TSocketAddress address(host, 0);
    const int fd = socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("cannot open a socket");
    }
    // getsockname overwrites the address with the bound one, so Port() below gives the kernel's
    // choice and not 0.
    const bool ok
        = bind(fd, address.Get(), address.Length()) == 0 && getsockname(fd, address.Get(), &address.Length()) == 0;
    close(fd);
    if (!ok) {
        throw std::runtime_error(std::string("cannot bind a socket to ") + host + " port 0");
    }
    return address.Port();
}

bool WaitUntilAccepting(uint16_t port, int timeoutMs, TChildProcess* server, const char* host)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const TSocketAddress address(host, port);
    for (;;) {
        // Each attempt gets a fresh socket, because the state of a socket after a failed connect
        // is not specified by POSIX.
        const int fd = socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        const bool connected = connect(fd, address.Get(), address.Length()) == 0;
        close(fd);
        if (connected) {
            return true;
        }
        // Checked after the attempt, so even a timeout of 0 tries one connect.
        if ((server && !server->Running()) || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

namespace {
// The inodes of the sockets among the process's open descriptors.
std::set<std::string> SocketInodes(pid_t pid)
{
    std::set<std::string> inodes;
    std::error_code error;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
    // With the error code, a folder that cannot be opened, as after the process has gone, gives an
    // empty range instead of an exception.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, error)) {
        // A descriptor may be closed between the listing and this read; the error then skips it. A
        // socket's link reads like "socket:[12345]": 14 characters less the prefix of 8 and the
        // bracket leave the 5 of "12345".
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        const std::string prefix = "socket:[";
        if (!error && target.starts_with(prefix) && target.ends_with("]"))
            inodes.insert(target.substr(prefix.size(), target.size() - prefix.size() - 1));
    }
    return inodes;
}

// The port of a listening socket in `table` (/proc/net/tcp or tcp6) whose inode is one of `inodes`; 0 when none.
uint16_t ListeningPort(const char* table, const std::set<std::string>& inodes)
{
    // The kernel's hexadecimal code for the listening state.
    constexpr const char* Listen = "0A";
    std::ifstream lines(table);
    std::string line;
    std::getline(lines, line); // the column names
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        // Columns after the inode are not needed, and a line too short to reach it is skipped.
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
            continue;
        const size_t colon = local.rfind(':');
        // The local column is address:port in hexadecimal: "0100007F:1F90" gives 0x1F90, port
        // 8080.
        if (state == Listen && colon != std::string::npos && inodes.contains(inode))
            return static_cast<uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16));
    }
    return 0;
}
}

uint16_t WaitForListeningPort(TChildProcess& server, const char* host, int timeoutMs)
{
    const char* table = TSocketAddress(host, 0).Family() == AF_INET6 ? "/proc/net/tcp6" : "/proc/net/tcp";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (server.Running()) {
        // The descriptors are read again on each turn, since the server may open its socket at
        // some later moment.
        if (const uint16_t port = ListeningPort(table, SocketInodes(server.Pid())); port != 0)
            return port;
        if (std::chrono::steady_clock::now() >= deadline)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

uint16_t WaitForPortFile(const std::filesystem::path& portFile, TChildProcess& server, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::error_code error;
    while (
        !std::filesystem::exists(portFile, error) && server.Running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Read whichever condition ended the wait, so a port written just before the process ended
    // still counts.
    const std::string portText = ReadIfThere(portFile);
    return portText.empty() ? 0 : static_cast<uint16_t>(std::stoi(portText));
}
