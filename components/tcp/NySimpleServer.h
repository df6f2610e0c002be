#pragma once
// A connection that listens on BoundIP:BoundPort, in BoundIP's family (IPv4
// when empty), accepts one peer, and closes the listening socket; afterwards
// an ordinary connection.

#include <cstdint>
#include <functional>
#include <string>

#include "NyTCPConnection.h"

class TNySimpleServer : public TNyTCPConnection {
public:
    explicit TNySimpleServer(TComponent* owner);

    std::string BoundIP;
    int32_t BoundPort = 0;
    // Each readability wait of AcceptPeer, in ms.
    int32_t AcceptWait = 0;
    // When set, a peer from any other address is closed and the wait goes on
    // (IPv6 addresses compare by their bytes, not their text).
    // The accepted peer then lives in a new Binding object.
    std::string AllowedPeerIP;
    // Called after each wait that brought no accepted peer; it may raise to
    // end the wait, and the listening socket is then closed.
    std::function<void()> OnAcceptSlice;
    bool Listening() const { return FListening; }
    TNySocket ListenHandle() const { return FListenHandle; }

    // Makes AcceptPeer give up before its next wait.
    virtual void AbortWaiting();
    // Binds (unless bound) and listens with a backlog of 1; Binding then holds
    // the address and port actually bound.
    virtual void BeginListen();
    virtual void BindListener();
    // Waits for one peer and accepts it; false when AbortWaiting ended the
    // wait. Either way the listening socket is closed, and after an abort the
    // Binding holds no socket. A closed Binding raises ENyConnClosedGracefully
    // and a failed accept ENySocketError, both leaving the listener as it is.
    virtual bool AcceptPeer();
    void ResetState() override;

protected:
    bool FAbortRequested = false;
    TNySocket FListenHandle = InvalidSocket;
    bool FListening = false;

private:
    // Accepts the pending peer into the Binding; false when it came from
    // another address than AllowedPeerIP and was closed.
    bool AcceptAllowedPeer();
    // Closes the listening socket; a Binding still referring to it forgets it.
    void CloseListener();
};
