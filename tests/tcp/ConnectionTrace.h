#pragma once
// Records, in order, what a client tells the world while it connects and
// closes: its status texts, OnConnected, OnDisconnected and the interceptor's
// connect and disconnect; the interceptor also keeps every byte it saw sent.

#include <memory>
#include <string>
#include <vector>

#include "NyIntercept.h"
#include "NyTCPClient.h"

class TTracingIntercept : public TNyConnectionIntercept {
public:
    explicit TTracingIntercept(std::vector<std::string>& events)
        : TNyConnectionIntercept(nullptr)
        , FEvents(events)
    {
    }

    void InterceptConnect(TNySocketHandle* binding) override
    {
        FEvents.push_back("intercept connect");
        TNyConnectionIntercept::InterceptConnect(binding);
    }
    void InterceptDisconnect() override
    {
        FEvents.push_back("intercept disconnect");
        TNyConnectionIntercept::InterceptDisconnect();
    }
    void InterceptSend(const char* bytes, int32_t count) override { Sent.append(bytes, count); }

    std::string Sent;

private:
    std::vector<std::string>& FEvents;
};

class TConnectionTrace {
public:
    // Hooks every report of `client`; the trace must outlive the client.
    void Attach(TNyTCPClient& client)
    {
        client.OnStatus = [this](TComponent*, TNyStatus, const std::string& text) { Events.push_back(text); };
        client.OnConnected = [this](TComponent*) { Events.push_back("OnConnected"); };
        client.OnDisconnected = [this](TComponent*) { Events.push_back("OnDisconnected"); };
        client.SetIntercept(Intercept.get());
        client.SetInterceptEnabled(true);
    }

    std::vector<std::string> Events;
    std::unique_ptr<TTracingIntercept> Intercept = std::make_unique<TTracingIntercept>(Events);
};
