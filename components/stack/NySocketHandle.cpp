#include "NySocketHandle.h"

#include <typeinfo>

#include "NyAntiFreezeBase.h"
#include "NyMessages.h"
#include "NySocketErrors.h"

namespace {
constexpr int32_t ShutdownSending = 1;

// The slice length of a wait: the IdleTimeOut of a registered, active
// anti-freeze, or 0 when waits are not sliced. A slice of 0 or less could
// never end a sliced wait, so such an IdleTimeOut leaves the wait unsliced.
int32_t WaitSlice()
{
    const TNyAntiFreezeBase* antiFreeze = GlobalAntiFreeze;
    if (!antiFreeze || !antiFreeze->Active || antiFreeze->IdleTimeOut <= 0)
        return 0;
    return antiFreeze->IdleTimeOut;
}
}

TNySocketHandle::TNySocketHandle()
{
    ResetHandle(true);
}

TNySocketHandle::~TNySocketHandle()
{
    ReleaseSocket(true);
}

void TNySocketHandle::Assign(const TPersistent& source)
{
    if (typeid(source) != typeid(TNySocketHandle)) {
        TPersistent::Assign(source);
        return;
    }
    const auto& other = static_cast<const TNySocketHandle&>(source);
    FIP = other.FIP;
    FPort = other.FPort;
    FPeerIP = other.FPeerIP;
    FPeerPort = other.FPeerPort;
}

void TNySocketHandle::OpenSocket(int32_t type, int32_t protocol, int32_t family)
{
    ReleaseSocket(true);
    FSocket = GlobalStack->NewSocket(type, protocol, family);
    FFamily = family;
    FHandleAllocated = true;
}

void TNySocketHandle::ReleaseSocket(bool resetLocal)
{
    if (!FHandleAllocated)
        return;
    FHandleAllocated = false;
    GlobalStack->SockShutdown(FSocket, ShutdownSending);
    GlobalStack->SockCloseSocket(FSocket);
    ResetHandle(resetLocal);
}

int32_t TNySocketHandle::ConnectPeer(int32_t timeout)
{
    int32_t result = SocketError;
    if (WaitSlice() == 0 && timeout == WaitForever) {
        result = GlobalStack->SockConnect(FSocket, FFamily, FPeerIP, FPeerPort);
    } else {
        // A peer that does not answer would block a plain connect for minutes.
        GlobalStack->CheckSocketResult(GlobalStack->SockSetNonBlocking(FSocket, true));
        result = GlobalStack->SockConnect(FSocket, FFamily, FPeerIP, FPeerPort);
        if (result == SocketError && GlobalStack->SockGetLastError() == NySocketError::InProgress) {
            if (!WaitWritable(timeout)) {
                if (!FHandleAllocated)
                    throw ENyConnClosedGracefully(NyMessages::ConnClosedGracefully);
                GlobalStack->ThrowSocketError(NySocketError::TimedOut);
            }
            result = GlobalStack->SockPendingError(FSocket);
        }
        // A failed connect leaves the socket to be closed; its error stays the last one.
        if (result != SocketError)
            GlobalStack->CheckSocketResult(GlobalStack->SockSetNonBlocking(FSocket, false));
    }
    if (result != SocketError) {
        RefreshLocal();
        RefreshPeer();
    }
    return result;
}

int32_t TNySocketHandle::ReceiveData(void* buffer, int32_t length, int32_t flags)
{
    return GlobalStack->SockRecv(FSocket, buffer, length, flags);
}

int32_t TNySocketHandle::SendData(const void* buffer, int32_t length, int32_t flags)
{
    for (;;) {
        const int32_t slice = WaitSlice();
        if (slice == 0)
            return GlobalStack->SockSend(FSocket, buffer, length, flags);
        // Only what fits now, so that a peer that stops reading cannot block
        // the thread inside the send; the wait for room is sliced instead.
        const int32_t sent = GlobalStack->SockSend(FSocket, buffer, length, flags | SendNoWait);
        if (sent != SocketError || GlobalStack->SockGetLastError() != NySocketError::WouldBlock)
            return sent;
        SelectReady(slice, true);
    }
}

void TNySocketHandle::SetOption(int32_t level, int32_t optionName, const void* value, int32_t length)
{
    GlobalStack->CheckSocketResult(GlobalStack->SockSetSockOpt(FSocket, level, optionName, value, length));
}

int32_t TNySocketHandle::ReceiveFrom(void* buffer, int32_t length, int32_t flags, std::string& ip, int32_t& port)
{
    return GlobalStack->SockRecvFrom(FSocket, buffer, length, flags, ip, port);
}

void TNySocketHandle::BindLocal()
{
    const int32_t result = GlobalStack->SockBind(FSocket, FFamily, FIP, FPort);
    if (GlobalStack->CheckSocketResult(result, { NySocketError::AddressInUse }))
        throw ENyCouldNotBindSocket(NyMessages::CouldNotBindSocket);
    RefreshLocal();
}

void TNySocketHandle::AssignPeer(const std::string& ip, int32_t port)
{
    FPeerIP = ip;
    FPeerPort = port;
}

void TNySocketHandle::StartListening(int32_t backlog)
{
    GlobalStack->CheckSocketResult(GlobalStack->SockListen(FSocket, backlog));
}

void TNySocketHandle::AcceptInto(TNySocket listening)
{
    const TNySocket result = GlobalStack->SockAccept(listening, FIP, FPort);
    GlobalStack->CheckSocketResult(result);
    FSocket = result;
    FHandleAllocated = true;
    RefreshLocal();
    RefreshPeer();
}

bool TNySocketHandle::WaitReadable(int32_t timeout)
{
    return WaitReady(timeout, false);
}

bool TNySocketHandle::WaitWritable(int32_t timeout)
{
    return WaitReady(timeout, true);
}

bool TNySocketHandle::WaitReady(int32_t timeout, bool writable)
{
    if (!FHandleAllocated)
        throw ENyConnClosedGracefully(NyMessages::ConnClosedGracefully);
    const int32_t slice = WaitSlice();
    if (slice == 0 || (timeout != WaitForever && timeout <= slice))
        return SelectReady(timeout, writable);
    if (timeout == WaitForever) {
        // Each repetition is a whole wait of its own: it starts with the check
        // above, so a socket released by the hook ends the wait.
        for (;;) {
            const int32_t next = WaitSlice();
            if (next == 0)
                return WaitReady(WaitForever, writable);
            if (WaitReady(next, writable))
                return true;
        }
    }
    // A first slice of the remainder, then whole slices, so that the last
    // slice ends at the time limit.
    if (SelectReady((timeout - 1) % slice + 1, writable))
        return true;
    // A socket that the hook released has nothing more to wait for.
    for (int32_t left = timeout - ((timeout - 1) % slice + 1); left > 0 && FHandleAllocated; left -= slice)
        if (SelectReady(slice, writable))
            return true;
    return false;
}

bool TNySocketHandle::SelectReady(int32_t timeout, bool writable)
{
    FWaitList.assign(1, FSocket);
    TNySocketList* readList = writable ? nullptr : &FWaitList;
    TNySocketList* writeList = writable ? &FWaitList : nullptr;
    const bool ready = GlobalStack->SockSelect(readList, writeList, nullptr, timeout) == 1;
    TNyAntiFreezeBase::ProcessWhileBlocked(!ready, false);
    return ready;
}

void TNySocketHandle::RefreshLocal()
{
    GlobalStack->SockGetSockName(FSocket, FFamily, FIP, FPort);
}

void TNySocketHandle::RefreshPeer()
{
    int32_t family = 0;
    GlobalStack->SockGetPeerName(FSocket, family, FPeerIP, FPeerPort);
}

void TNySocketHandle::ResetHandle(bool resetLocal)
{
    FHandleAllocated = false;
    FSocket = InvalidSocket;
    if (resetLocal) {
        FIP.clear();
        FPort = 0;
    }
    FPeerIP.clear();
    FPeerPort = 0;
}
