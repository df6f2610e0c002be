#include "NySimpleServer.h"

#include <memory>

#include "NyStack.h"

TNySimpleServer::TNySimpleServer(TComponent* owner)
    : TNyTCPConnection(owner)
{
}

void TNySimpleServer::AbortWaiting()
{
    FAbortRequested = true;
}

void TNySimpleServer::ResetState()
{
    TNyTCPConnection::ResetState();
    FAbortRequested = false;
    FListening = false;
}

void TNySimpleServer::BindListener()
{
    try {
        Binding().OpenSocket(SocketTypeStream, 0, TNyStack::AddressFamilyOf(BoundIP));
        FListenHandle = Binding().Socket();
        Binding().SetIP(BoundIP);
        Binding().SetPort(BoundPort);
        Binding().BindLocal();
    } catch (...) {
        FListenHandle = InvalidSocket;
        throw;
    }
}

void TNySimpleServer::BeginListen()
{
    ResetState();
    if (FListenHandle == InvalidSocket)
        BindListener();
    Binding().StartListening(1);
    FListening = true;
}

bool TNySimpleServer::AcceptPeer()
{
    if (!FListening)
        BeginListen();
    bool accepted = false;
    while (!FAbortRequested && !accepted) {
        if (Binding().WaitReadable(AcceptWait))
            accepted = AcceptAllowedPeer();
        if (!accepted && OnAcceptSlice) {
            try {
                OnAcceptSlice();
            } catch (...) {
                CloseListener();
                throw;
            }
        }
    }
    CloseListener();
    return accepted;
}

bool TNySimpleServer::AcceptAllowedPeer()
{
    if (AllowedPeerIP.empty()) {
        Binding().AcceptInto(Binding().Socket());
        return true;
    }
    // The peer is accepted beside the listening socket, so that a stranger can
    // be closed while the Binding goes on listening.
    auto peer = std::make_unique<TNySocketHandle>();
    peer->AcceptInto(FListenHandle);
    if (!TNyStack::SameAddress(peer->PeerIP(), AllowedPeerIP))
        return false;
    FBinding.swap(peer);
    peer->ResetHandle(false);
    return true;
}

void TNySimpleServer::CloseListener()
{
    // Once closed, the number may be given to another socket at once: nothing
    // may close it a second time.
    if (Binding().Socket() == FListenHandle)
        Binding().ResetHandle(false);
    GlobalStack->SockCloseSocket(FListenHandle);
    FListenHandle = InvalidSocket;
}
