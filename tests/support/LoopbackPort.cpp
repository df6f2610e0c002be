#include "LoopbackPort.h"

#include <arpa/inet.h>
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

bool WaitUntilAccepting(uint16_t port, int timeoutMs, TChildProcess* server, const char* host)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const TSocketAddress address(host, port);
    for (;;) {
        const int fd = socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        const bool connected = connect(fd, address.Get(), address.Length()) == 0;
        close(fd);
        if (connected) {
            return true;
        }
        if ((server && !server->Running()) || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

namespace {

// The inodes of the sockets that process `pid` holds ("socket:[inode]" links in /proc/PID/fd).
std::set<std::string> SocketInodes(pid_t pid)
{
    std::set<std::string> inodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with("socket:[") && target.ends_with("]"))
            inodes.insert(target.substr(8, target.size() - 9));
    }
    return inodes;
}

// The address of a TCP table's local_address field ("0100007F:1F90": the address's 32-bit words
// as the kernel holds them, in hex), as bytes.
std::string TableAddressBytes(const std::string& hex)
{
    std::string bytes;
    for (size_t at = 0; at + 8 <= hex.size(); at += 8) {
        const uint32_t word = static_cast<uint32_t>(std::stoul(hex.substr(at, 8), nullptr, 16));
        bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
    }
    return bytes;
}

// The port of a listening socket among `inodes` on `host` in the system's TCP table; 0 when none.
uint16_t ListeningPortAmong(const std::set<std::string>& inodes, const std::string& host)
{
    const TSocketAddress address(host, 0);
    const bool ipv6 = address.Family() == AF_INET6;
    unsigned char wanted[16] {};
    inet_pton(address.Family(), host.c_str(), wanted);
    const std::string hostBytes(reinterpret_cast<const char*>(wanted), ipv6 ? 16 : 4);
    std::ifstream table(ipv6 ? "/proc/net/tcp6" : "/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        const size_t colon = local.find(':');
        if (state != "0A" || colon == std::string::npos || !inodes.contains(inode)
            || TableAddressBytes(local.substr(0, colon)) != hostBytes)
            continue;
        return static_cast<uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16));
    }
    return 0;
}

} // namespace

uint16_t WaitForListeningPort(TChildProcess& server, const char* host, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (const uint16_t port = ListeningPortAmong(SocketInodes(server.Pid()), host))
            return port;
        if (!server.Running() || std::chrono::steady_clock::now() >= deadline)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

uint16_t WaitForPortFile(const std::filesystem::path& portFile, TChildProcess& server, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::error_code error;
    while (
        !std::filesystem::exists(portFile, error) && server.Running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string portText = ReadIfThere(portFile);
    return portText.empty() ? 0 : static_cast<uint16_t>(std::stoi(portText));
}
