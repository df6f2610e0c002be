#pragma once
// The base exception with a message text, and the run-time library's own
// failures (conversion, assignment, range, streams) that the components let
// pass to their callers.

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message);
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

#define NY_DECLARE_EXCEPTION(Name, Parent)                                                                             \
    class Name : public Parent {                                                                                       \
    public:                                                                                                            \
        explicit Name(std::string message)                                                                             \
            : Parent(std::move(message))                                                                               \
        {                                                                                                              \
        }                                                                                                              \
    }

NY_DECLARE_EXCEPTION(EConvertError, Exception);
NY_DECLARE_EXCEPTION(ERangeError, Exception);
NY_DECLARE_EXCEPTION(EStreamError, Exception);
NY_DECLARE_EXCEPTION(EFOpenError, EStreamError);
NY_DECLARE_EXCEPTION(EFCreateError, EStreamError);
NY_DECLARE_EXCEPTION(EReadError, EStreamError);
NY_DECLARE_EXCEPTION(EWriteError, EStreamError);
