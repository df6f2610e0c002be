#pragma once
// One socket with the two ends it is bound to. Every socket call goes to
// GlobalStack; the handle remembers whether it owns a socket, refreshes its
// address fields after bind, connect and accept, and runs the readability
// wait that lets the anti-freeze keep the window alive.

#include <cstdint>
#include <string>

#include "NyException.h"
#include "NyStack.h"
#include "Persistent.h"

NY_DECLARE_EXCEPTION(ENySocketHandleError, ENyException);
NY_DECLARE_EXCEPTION(ENyCouldNotBindSocket, ENySocketHandleError);

class TNySocketHandle : public TPersistent {
public:
    TNySocketHandle();
    // Closes an owned socket (shutdown of sending first).
    ~TNySocketHandle() override;
    TNySocketHandle(const TNySocketHandle&) = delete;
    TNySocketHandle& operator=(const TNySocketHandle&) = delete;

    // Copies IP, Port, PeerIP and PeerPort of another handle, never the socket.
    void Assign(const TPersistent& source) override;
    std::string ClassName() const override { return "TNySocketHandle"; }

    TNySocket Socket() const { return FSocket; }
    // The family of the socket held (AddressFamilyInet or AddressFamilyInet6).
    int32_t Family() const { return FFamily; }
    bool HandleAllocated() const { return FHandleAllocated; }
    const std::string& IP() const { return FIP; }
    void SetIP(std::string ip) { FIP = std::move(ip); }
    int32_t Port() const { return FPort; }
    void SetPort(int32_t port) { FPort = port; }
    const std::string& PeerIP() const { return FPeerIP; }
    int32_t PeerPort() const { return FPeerPort; }

    // Releases a socket still held, then opens a new one of the family
    // (ENyInvalidSocket when none).
    void OpenSocket(int32_t type, int32_t protocol, int32_t family = AddressFamilyInet);
    // Shuts down sending and closes an owned socket; results ignored.
    virtual void ReleaseSocket(bool resetLocal);
    // connect to PeerIP:PeerPort, an address of the socket's family; on
    // success both ends are refreshed. Raw result. While waits are sliced
    // (see WaitReadable) the connect goes on in the background and is waited for in slices with the anti-freeze hook
    // between them; a hook that releases the socket ends it with
    // ENyConnClosedGracefully. With a `timeout` (ms) the connect goes on in
    // the background too, and one that has not finished by then raises
    // ENySocketError 10060 (timed out), the socket left to be closed.
    virtual int32_t ConnectPeer(int32_t timeout = WaitForever);
    int32_t ReceiveData(void* buffer, int32_t length, int32_t flags);
    // Raw result: the bytes the socket took, maybe fewer than `length`. While
    // waits are sliced, a peer that takes nothing is waited for in slices
    // with the anti-freeze hook between them; a hook that releases the
    // socket makes the send fail (10038).
    int32_t SendData(const void* buffer, int32_t length, int32_t flags);
    // setsockopt; raises ENySocketError on failure.
    void SetOption(int32_t level, int32_t optionName, const void* value, int32_t length);
    virtual int32_t ReceiveFrom(void* buffer, int32_t length, int32_t flags, std::string& ip, int32_t& port);
    // bind to IP:Port in the socket's family (empty: that family's any
    // address, 0: any port), then refresh the local end. Address in use
    // raises ENyCouldNotBindSocket, other failures ENySocketError.
    void BindLocal();
    void AssignPeer(const std::string& ip, int32_t port);
    void StartListening(int32_t backlog);
    // Accepts a peer of `listening` into this handle, in the listener's
    // family; the socket held before is neither closed nor released.
    void AcceptInto(TNySocket listening);
    // True when data, end of stream or an error can be read; false when the
    // time passed or the select failed. While an active anti-freeze is
    // registered the wait is cut into slices of its IdleTimeOut (a first slice
    // of the remainder, then whole slices; WaitForever repeats whole slices),
    // and an IdleTimeOut of 0 or less leaves it one unsliced select. The
    // anti-freeze hook runs after each select. Raises ENyConnClosedGracefully
    // when no socket is held, also when the hook released it during an
    // unlimited wait; a limited one then ends at once with false.
    bool WaitReadable(int32_t timeout);
    // The same for room to send (or a finished connect, or an error).
    bool WaitWritable(int32_t timeout);
    void RefreshLocal();
    void RefreshPeer();
    // Forgets the socket and the addresses without closing anything.
    void ResetHandle(bool resetLocal);

private:
    bool WaitReady(int32_t timeout, bool writable);
    // One select over the socket, then the anti-freeze hook.
    bool SelectReady(int32_t timeout, bool writable);

    TNySocket FSocket = InvalidSocket;
    int32_t FFamily = AddressFamilyInet;
    bool FHandleAllocated = false;
    std::string FIP;
    std::string FPeerIP;
    int32_t FPort = 0;
    int32_t FPeerPort = 0;
    // The one-socket list of SelectReadable, kept so that a wait allocates nothing.
    TNySocketList FWaitList;
};
