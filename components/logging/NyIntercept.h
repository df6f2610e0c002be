#pragma once
// The interceptor a connection tells of its connect, every receive and send,
// and its close; it may also take the place of the socket for both directions.

#include <cstdint>

#include "NyBaseComponent.h"
#include "NyComponent.h"

class TNySocketHandle;

class TNyConnectionIntercept : public TNyBaseComponent {
public:
    explicit TNyConnectionIntercept(TComponent* owner)
        : TNyBaseComponent(owner)
    {
    }

    // Remembers the handle, then fires OnConnect.
    virtual void InterceptConnect(TNySocketHandle* binding);
    virtual void InterceptReceive(const char* bytes, int32_t count);
    virtual void InterceptSend(const char* bytes, int32_t count);
    // Forgets the handle.
    virtual void InterceptDisconnect();
    // Used in place of the socket while ReplacesReceive / ReplacesSend are set.
    virtual int32_t ReplaceReceive(char* buffer, int32_t capacity);
    virtual int32_t ReplaceSend(const char* bytes, int32_t count);

    // The handle last reported by InterceptConnect; not owned.
    TNySocketHandle* Binding() const { return FBinding; }

    TNotifyEvent OnConnect;
    bool ReplacesReceive = false;
    bool ReplacesSend = false;

private:
    TNySocketHandle* FBinding = nullptr;
};
