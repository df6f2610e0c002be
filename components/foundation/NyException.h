#pragma once
// Root of the component set's exception tree. The subtrees of the other units
// are declared in the headers of the classes that raise them.

#include <cstdint>
#include <string>

#include "Exception.h"

NY_DECLARE_EXCEPTION(ENyException, Exception);
NY_DECLARE_EXCEPTION(ENyAlreadyConnected, ENyException);
// Never raised itself; the base of exceptions that end an operation quietly.
NY_DECLARE_EXCEPTION(ENySilentException, ENyException);
NY_DECLARE_EXCEPTION(ENyConnClosedGracefully, ENySilentException);
NY_DECLARE_EXCEPTION(ENyInvalidServiceName, ENyException);
NY_DECLARE_EXCEPTION(ENyInvalidSocket, ENyException);

// A reply whose code the caller did not accept; the message is the reply's last line.
class ENyProtocolReplyError : public ENyException {
public:
    ENyProtocolReplyError(int32_t code, std::string message)
        : ENyException(std::move(message))
        , ReplyCode(code)
    {
    }
    int32_t ReplyCode;
};

// A failed socket call; ErrorCode is the socket library's error number.
class ENySocketError : public ENyException {
public:
    ENySocketError(int32_t code, std::string message)
        : ENyException(std::move(message))
        , ErrorCode(code)
    {
    }
    int32_t ErrorCode;
};
