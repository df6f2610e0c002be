#pragma once
// The socket stack over the POSIX socket calls of the binding.

#include "NyStack.h"

class TNyStackVersionPosix : public TNyStackVersion {
public:
    TNyStackVersionPosix();
};

class TNyStackPosix : public TNyStack {
public:
    // Loads the binding and starts the library; raises
    // ENyStackInitializationFailed when the start-up fails.
    TNyStackPosix();
    ~TNyStackPosix() override;

    void PopulateLocalAddresses() override;
    TNySocket SockAccept(TNySocket listening, std::string& peerIP, int32_t& peerPort) override;
    int32_t SockBind(TNySocket socket, int32_t family, const std::string& ip, int32_t port) override;
    int32_t SockCloseSocket(TNySocket socket) override;
    int32_t SockConnect(TNySocket socket, int32_t family, const std::string& ip, int32_t port) override;
    std::string SockGetHostByName(const std::string& hostName) override;
    TNyStringList SockGetHostAddresses(const std::string& hostName) override;
    std::string SockGetHostName() override;
    std::string SockGetHostByAddr(const std::string& address) override;
    int32_t SockGetServByName(const std::string& serviceName) override;
    TNyStringList SockGetServByPort(int32_t port) override;
    uint16_t SockHToNs(uint16_t value) override;
    int32_t SockListen(TNySocket socket, int32_t backlog) override;
    uint16_t SockNToHs(uint16_t value) override;
    uint32_t SockHToNl(uint32_t value) override;
    uint32_t SockNToHl(uint32_t value) override;
    int32_t SockRecv(TNySocket socket, void* buffer, int32_t length, int32_t flags) override;
    int32_t SockRecvFrom(
        TNySocket socket, void* buffer, int32_t length, int32_t flags, std::string& ip, int32_t& port) override;
    int32_t SockSelect(
        TNySocketList* readList, TNySocketList* writeList, TNySocketList* errorList, int32_t timeout) override;
    int32_t SockSend(TNySocket socket, const void* buffer, int32_t length, int32_t flags) override;
    int32_t SockSendTo(TNySocket socket, const void* buffer, int32_t length, int32_t flags, const std::string& ip,
        int32_t port) override;
    int32_t SockSetSockOpt(
        TNySocket socket, int32_t level, int32_t optionName, const void* value, int32_t length) override;
    TNySocket SockSocket(int32_t family, int32_t type, int32_t protocol) override;
    int32_t SockShutdown(TNySocket socket, int32_t how) override;
    int32_t SockSetNonBlocking(TNySocket socket, bool nonBlocking) override;
    int32_t SockPendingError(TNySocket socket) override;
    int32_t SockGetLastError() override;
    void SockGetPeerName(TNySocket socket, int32_t& family, std::string& ip, int32_t& port) override;
    void SockGetSockName(TNySocket socket, int32_t& family, std::string& ip, int32_t& port) override;
};
