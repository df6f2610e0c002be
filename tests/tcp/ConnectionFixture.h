#pragma once
// Helpers of the connection tests: a connection opened to a loopback peer
// through its own Binding, recorders of the events a connection fires, and a
// fake event loop for the anti-freeze.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "NyIntercept.h"
#include "NyMessagePump.h"
#include "NySocketLibrary.h"
#include "NyTCPConnection.h"
#include "ScriptedPeer.h"

// Opens, connects and reports nothing: the connection's own connect belongs to the client.
inline void ConnectToPeer(TNyTCPConnection& connection, uint16_t port)
{
    connection.ResetState();
    connection.Binding().OpenSocket(SocketTypeStream, 0);
    connection.Binding().AssignPeer(TScriptedPeer::Address(), port);
    GlobalStack->CheckSocketResult(connection.Binding().ConnectPeer());
}

// Stands in for the bind call and fails as for an address this machine does not hold (10049).
inline int UnavailableBind(int, const sockaddr*, socklen_t)
{
    SocketEntries.SetLastError(10049);
    return -1;
}

// Work, status and disconnect events as text, in the order they fired:
// "begin r 7", "work r 7", "end r", "status 3 Disconnecting from 127.0.0.1.", "disconnected".
struct TEventLog {
    std::vector<std::string> Events;
    // Work events only.
    std::vector<std::string> Work;
    int64_t LastWork = -1;

    void Attach(TNyTCPConnection& connection)
    {
        auto mode = [](TWorkMode m) { return m == wkRead ? std::string("r") : std::string("w"); };
        connection.OnWorkBegin = [this, mode](TComponent*, TWorkMode m, int64_t max) {
            Add("begin " + mode(m) + " " + std::to_string(max));
        };
        connection.OnWork = [this, mode](TComponent*, TWorkMode m, int64_t count) {
            LastWork = count;
            Add("work " + mode(m) + " " + std::to_string(count));
        };
        connection.OnWorkEnd = [this, mode](TComponent*, TWorkMode m) { Add("end " + mode(m)); };
        connection.OnStatus = [this](TComponent*, TNyStatus status, const std::string& text) {
            Events.push_back("status " + std::to_string(status) + " " + text);
        };
        connection.OnDisconnected = [this](TComponent*) { Events.push_back("disconnected"); };
    }
    int Count(const std::string& event) const
    {
        int n = 0;
        for (const std::string& e : Events)
            n += e == event;
        return n;
    }

private:
    void Add(std::string event)
    {
        Work.push_back(event);
        Events.push_back(std::move(event));
    }
};

// Keeps what the connection reports to its interceptor; OnReceive runs after each receive.
class TRecordingIntercept : public TNyConnectionIntercept {
public:
    explicit TRecordingIntercept(TComponent* owner = nullptr)
        : TNyConnectionIntercept(owner)
    {
    }

    void InterceptReceive(const char* bytes, int32_t count) override
    {
        Received.emplace_back(bytes, static_cast<size_t>(count));
        if (OnReceive)
            OnReceive();
    }
    void InterceptSend(const char* bytes, int32_t count) override
    {
        Sent.emplace_back(bytes, static_cast<size_t>(count));
    }
    void InterceptDisconnect() override
    {
        ++Disconnects;
        TNyConnectionIntercept::InterceptDisconnect();
    }

    std::vector<std::string> Received;
    std::vector<std::string> Sent;
    int Disconnects = 0;
    std::function<void()> OnReceive;
};

// Puts `value` into `slot` (an entry of the socket library's table, a hook)
// for the lifetime of the guard.
template <class T> class TReplaced {
public:
    TReplaced(T& slot, T value)
        : FSlot(slot)
        , FOld(slot)
    {
        FSlot = value;
    }
    ~TReplaced() { FSlot = FOld; }
    TReplaced(const TReplaced&) = delete;
    TReplaced& operator=(const TReplaced&) = delete;
    const T& Old() const { return FOld; }

private:
    T& FSlot;
    T FOld;
};

// The window's event loop, as far as the anti-freeze sees it: every pass
// through the pending events runs the test's handler.
class TFakePump : public TNyMessagePump {
public:
    explicit TFakePump(std::function<void()> onEvents)
        : FOnEvents(std::move(onEvents))
    {
        Install(this);
    }
    ~TFakePump() override { Install(nullptr); }
    void ProcessAllPending() override { FOnEvents(); }
    bool HasPendingMessage() override { return true; }
    void HandleOneMessage() override { FOnEvents(); }

private:
    std::function<void()> FOnEvents;
};
