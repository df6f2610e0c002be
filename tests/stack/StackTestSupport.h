#pragma once
// Shared pieces of the stack tests: a fixture that keeps a socket stack alive
// and restores every replaced entry of the socket binding, a recorder that can
// stand in for the binding's poll, and a connected pair of loopback handles.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "NyComponent.h"
#include "NySocketHandle.h"
#include "NySocketLibrary.h"
#include "NyStack.h"

// Stands in for the socket call and fails as when no descriptor is left (10024).
inline int NoSocket(int, int, int)
{
    SocketEntries.SetLastError(10024);
    return -1;
}

// Records the timeout of every poll. When Instant, it polls without waiting,
// so that tests of wait lengths take no time; otherwise it waits as asked.
struct TPollRecorder {
    static inline std::vector<int> Timeouts;
    static inline bool Instant = true;
    static inline decltype(TNySocketEntries::Poll) Forward = nullptr;

    static int Poll(pollfd* fds, nfds_t count, int timeout)
    {
        Timeouts.push_back(timeout);
        return Forward(fds, count, Instant ? 0 : timeout);
    }
    static void Install()
    {
        Timeouts.clear();
        Instant = true;
        Forward = SocketEntries.Poll;
        SocketEntries.Poll = Poll;
    }
};

class TStackTest : public ::testing::Test {
protected:
    void SetUp() override { FComponent = std::make_unique<TNyComponent>(nullptr); }
    void TearDown() override
    {
        SocketEntries = FSavedEntries;
        FComponent.reset();
        EXPECT_FALSE(GlobalStack);
    }

    TNyStack& Stack() { return *GlobalStack; }

    // A listening handle on 127.0.0.1, a handle connected to it and the accepted end.
    struct TPair {
        TNySocketHandle Listener;
        TNySocketHandle Client;
        TNySocketHandle Server;
    };
    std::unique_ptr<TPair> ConnectedPair()
    {
        auto pair = std::make_unique<TPair>();
        pair->Listener.OpenSocket(SocketTypeStream, 0);
        pair->Listener.SetIP("127.0.0.1");
        pair->Listener.BindLocal();
        pair->Listener.StartListening(1);
        pair->Client.OpenSocket(SocketTypeStream, 0);
        pair->Client.AssignPeer("127.0.0.1", pair->Listener.Port());
        Stack().CheckSocketResult(pair->Client.ConnectPeer());
        pair->Server.AcceptInto(pair->Listener.Socket());
        return pair;
    }

private:
    TNySocketEntries FSavedEntries = SocketEntries;
    std::unique_ptr<TNyComponent> FComponent;
};
