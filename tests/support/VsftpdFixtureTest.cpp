/*
 * Starts a vsftpd server, writes a file below its root and checks that a plain TCP client gets a
 * 220 greeting.
 */
#include <gtest/gtest.h>

#include "LoopbackClient.h"
#include "VsftpdFixture.h"

TEST(VsftpdFixture, GreetsAndServesItsRoot)
{
    TVsftpdFixture server;
    server.WriteFile("sub/a.txt", "hello");
    EXPECT_TRUE(std::filesystem::exists(server.PathOf("sub/a.txt")));
    TLoopbackClient client(TVsftpdFixture::Host(), server.Port());
    const auto greeting = client.ReadLine();
    ASSERT_TRUE(greeting) << client.LastError();
    EXPECT_EQ(greeting->substr(0, 4), "220 ");
}
