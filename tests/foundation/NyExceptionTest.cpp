#include <gtest/gtest.h>

#include <string>

#include "NyException.h"
#include "NyFormat.h"
#include "NyMessages.h"

TEST(NyExceptionTest, MessagesAreTheTextsOfTheTable)
{
    struct TTextCase {
        const char* Actual;
        const char* Expected;
    };
    const TTextCase cases[] = {
        { NyMessages::StatusResolving, "Resolving hostname %s." },
        { NyMessages::StatusConnecting, "Connecting to %s." },
        { NyMessages::StatusConnected, "Connected." },
        { NyMessages::StatusDisconnecting, "Disconnecting from %s." },
        { NyMessages::StatusDisconnected, "Not connected." },
        { NyMessages::StatusText, "%s" },
        { NyMessages::AlreadyConnected, "Already connected." },
        { NyMessages::ConnClosedGracefully, "Connection Closed Gracefully." },
        { NyMessages::InvalidServiceName, "%s is not a valid service." },
        { NyMessages::InvalidSocket, "Cannot allocate socket." },
        { NyMessages::SocketErrorFormat, "Socket Error # %d\r\n%s" },
        { NyMessages::NotEnoughDataInBuffer, "Not enough data in buffer." },
        { NyMessages::InterceptPropIsNil, "InterceptEnabled cannot be set to true when Intercept is nil." },
        { NyMessages::NoDataToRead, "No data to read." },
        { NyMessages::StackInitializationFailed, "Winsock Initialization Error." },
        { NyMessages::StackSetSizeExceeded, "Set Size Exceeded." },
        { NyMessages::StackCanNotLoad, "%s could not be loaded." },
        { NyMessages::CouldNotBindSocket, "Could not bind socket. Address and port are already in use." },
        { NyMessages::SocksRequestFailed, "Request rejected or failed." },
        { NyMessages::SocksRequestServerFailed, "Request rejected because SOCKS server cannot connect." },
        { NyMessages::SocksRequestIdentFailed,
            "Request rejected because the client program and identd report different user-ids." },
        { NyMessages::SocksUnknownError, "Unknown socks error." },
        { NyMessages::SocksServerRespondError, "Socks server did not respond." },
        { NyMessages::SocksAuthMethodError, "Invalid socks authentication method." },
        { NyMessages::SocksAuthError, "Authentication error to socks server." },
        { NyMessages::SocksServerGeneralError, "General SOCKS server failure." },
        { NyMessages::SocksServerPermissionError, "Connection not allowed by ruleset." },
        { NyMessages::SocksServerNetUnreachableError, "Network unreachable." },
        { NyMessages::SocksServerHostUnreachableError, "Host unreachable." },
        { NyMessages::SocksServerConnectionRefusedError, "Connection refused." },
        { NyMessages::SocksServerTTLExpiredError, "TTL expired." },
        { NyMessages::SocksServerCommandError, "Command not supported." },
        { NyMessages::SocksServerAddressError, "Address type not supported." },
        { NyMessages::CanNotChangeTarget, "Cannot change target while active." },
        { NyMessages::FTPFileAlreadyExists, "Destination file already exists." },
        { NyMessages::MoreThanOneAntiFreeze, "Only one TNyAntiFreeze can exist per application." },
    };
    for (const TTextCase& c : cases)
        EXPECT_STREQ(c.Actual, c.Expected);
}

TEST(NyExceptionTest, CodedExceptionsKeepCodeAndMessage)
{
    try {
        throw ENySocketError(10061, "Socket Error # 10061\r\nConnection refused.");
    } catch (const ENyException& e) {
        const auto* socketError = dynamic_cast<const ENySocketError*>(&e);
        ASSERT_NE(socketError, nullptr);
        EXPECT_EQ(socketError->ErrorCode, 10061);
        EXPECT_EQ(e.Message(), "Socket Error # 10061\r\nConnection refused.");
    }
    try {
        throw ENyProtocolReplyError(550, "550 No such file");
    } catch (const Exception& e) {
        const auto* replyError = dynamic_cast<const ENyProtocolReplyError*>(&e);
        ASSERT_NE(replyError, nullptr);
        EXPECT_EQ(replyError->ReplyCode, 550);
        EXPECT_STREQ(e.what(), "550 No such file");
    }
}

TEST(NyExceptionTest, ClosedGracefullyIsASilentException)
{
    try {
        throw ENyConnClosedGracefully(NyMessages::ConnClosedGracefully);
    } catch (const ENySilentException& e) {
        EXPECT_EQ(e.Message(), "Connection Closed Gracefully.");
    }
}

TEST(NyExceptionTest, InvalidServiceNameNamesTheService)
{
    const ENyInvalidServiceName e(Format(NyMessages::InvalidServiceName, { "nosuch" }));
    EXPECT_EQ(e.Message(), "nosuch is not a valid service.");
}
