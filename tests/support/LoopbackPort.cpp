#include "LoopbackPort.h"

#include <chrono>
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
