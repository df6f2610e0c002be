/*
 * Checks that exceptions keep their code beside their message and can be caught through a base
 * type. The coded ones are caught as a more general type, and a dynamic_cast gets back to the type
 * that has the code.
 */
#include <gtest/gtest.h>

#include <string>

#include "NyException.h"
#include "NyFormat.h"
#include "NyMessages.h"

TEST(NyExceptionTest, CodedExceptionsKeepCodeAndMessage)
{
    try {
        throw ENySocketError(10061, "Socket Error # 10061\r\nConnection refused.");
    } catch (const ENyException& e) {
        const auto* socketError = dynamic_cast<const ENySocketError*>(&e);
        // Stops the test on a failed cast, before the pointer is used.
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
        // Getting here proves the base type: an unrelated exception would pass the catch and fail
        // the test.
        EXPECT_EQ(e.Message(), "Connection Closed Gracefully.");
    }
}

TEST(NyExceptionTest, InvalidServiceNameNamesTheService)
{
    const ENyInvalidServiceName e(Format(NyMessages::InvalidServiceName, { "nosuch" }));
    EXPECT_EQ(e.Message(), "nosuch is not a valid service.");
}
