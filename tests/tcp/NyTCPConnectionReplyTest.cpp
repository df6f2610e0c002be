// Numeric replies: single and multi-line forms, codes, the allowed list, and
// commands sent before the reply is read.

#include <gtest/gtest.h>

#include "ConnectionFixture.h"

namespace {

// Checks how a connection reads numeric replies: which line ends one, which code it yields, and
// what is kept when the code is refused, the peer closes or a limit is passed. SendCommand writes
// a command and then reads its reply as ReadReply does, and both compare the code with those the
// caller accepts. The code and lines stay in the connection, where LastReplyCode, ReplyLines and
// CheckReplyCode use them later. Fixture tests queue the peer's script before Open, while table
// tests create their own pair per row.
class ConnectionReply : public ::testing::Test {
protected:
    void Open()
    {
        Peer.Start();
        ConnectToPeer(Conn, Peer.Port());
    }

    TNyTCPConnection Conn { nullptr };
    TScriptedPeer Peer;
};

TEST(ConnectionReplyTable, LinesAndCodes)
{
    struct Row {
        std::string Wire;
        int16_t Code;
        std::vector<std::string> Lines;
    };
    // The code comes from the last line, and kept lines are trimmed with blank ones left out.
    // After "230-a" the line "231 c" is just a middle line, but a bare "250" or "xy" ends the
    // reply with code 250 or 0. The closing prefix matches without regard to case, as "abc-x" and
    // "ABC done" show. "+OK" gives 1, "-ERR" gives 0, and "-12" is read as a negative number.
    const std::vector<Row> rows = {
        { "220 Service ready\r\n", 220, { "220 Service ready" } },
        { "230-Welcome\r\n  second line\r\n230 Logged in\r\n", 230, { "230-Welcome", "second line", "230 Logged in" } },
        { "230-a\r\n230-b\r\n231 c\r\n230 end\r\n", 230, { "230-a", "230-b", "231 c", "230 end" } },
        { "230-a\r\n\r\n   \r\n250\r\n", 250, { "230-a", "250" } },
        { "230-a\r\nxy\r\n", 0, { "230-a", "xy" } },
        { "abc-x\n\tABC done \n", 0, { "abc-x", "ABC done" } },
        { "\r\n  \r\n220\r\n", 220, { "220" } },
        { "+OK ready\r\n", 1, { "+OK ready" } },
        { "+ok\r\n", 1, { "+ok" } },
        { "-ERR no such message\r\n", 0, { "-ERR no such message" } },
        { "hello\r\n", 0, { "hello" } },
        { "-12 odd\r\n", -12, { "-12 odd" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Wire);
        TNyTCPConnection conn(nullptr);
        TScriptedPeer peer;
        // The extra line shows that the reply read stops at its last line and leaves what follows.
        peer.Send(row.Wire + "next\r\n").ReadUntilClose();
        peer.Start();
        ConnectToPeer(conn, peer.Port());
        // An empty list accepts whatever code comes, including 0 and -12.
        EXPECT_EQ(conn.ReadReply({}), row.Code);
        EXPECT_EQ(conn.LastReplyCode(), row.Code);
        EXPECT_EQ(conn.ReplyLines(), row.Lines);
        EXPECT_EQ(conn.LastReplyText(), row.Lines.back());
        EXPECT_EQ(conn.ReadLine(), "next");
    }
}

TEST_F(ConnectionReply, CodeOutsideTheListRaisesWithLastLineAndConnectionGoesOn)
{
    // The two lines differ in text, so the message shows which one the exception carries.
    Peer.ExpectLine("DELE x").Send("550-Not there\r\n550 No such file\r\n").ExpectLine("NOOP").Send("200 ok\r\n");
    Open();
    try {
        Conn.SendCommand("DELE x", 250);
        ADD_FAILURE() << "no exception";
    } catch (const ENyProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode, 550);
        EXPECT_EQ(e.Message(), "550 No such file");
    }
    // The reply is stored before the code is refused, so a handler can still look at its lines and
    // code.
    EXPECT_EQ(Conn.ReplyLines().size(), 2u);
    EXPECT_EQ(Conn.LastReplyCode(), 550);
    EXPECT_EQ(Conn.SendCommand("NOOP", TNyReplyCodes { 100, 200 }), 200);
    EXPECT_TRUE(Peer.Finished()) << Peer.Error();
}

TEST_F(ConnectionReply, CheckReplyCodeAgainstLists)
{
    Peer.Send("550 gone\r\n").ReadUntilClose();
    Open();
    EXPECT_THROW(Conn.ReadReply({ 250 }), ENyProtocolReplyError);
    EXPECT_EQ(Conn.CheckReplyCode(550, {}), 550);
    EXPECT_EQ(Conn.CheckReplyCode(550, { 250, 550 }), 550);
    try {
        // Just a number is passed in; the text of the exception comes from the reply read before,
        // "550 gone".
        Conn.CheckReplyCode(550, { 250 });
        ADD_FAILURE() << "no exception";
    } catch (const ENyProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode, 550);
        EXPECT_EQ(e.Message(), "550 gone");
    }
    EXPECT_THROW(Conn.RaiseWithReplyText<ENyTCPConnectionError>(), ENyTCPConnectionError);
}

TEST_F(ConnectionReply, CommandsOnTheWire)
{
    Peer.Send("220 hi\r\n").ExpectLine("PWD").Send("257 \"/\" is cwd\r\n").ExpectLine("HELP").Send("what\r\n");
    Open();
    // NoCommand writes nothing and just reads the greeting, which is why the transcript at the end
    // starts with PWD.
    EXPECT_EQ(Conn.SendCommand(TNyTCPConnection::NoCommand, TNyReplyCodes { 220 }), 220);
    EXPECT_EQ(Conn.SendCommand("PWD", 257), 257);
    EXPECT_EQ(Conn.LastReplyText(), "257 \"/\" is cwd");
    // With -1 as the expected code, the 0 that "what" yields is returned instead of raising.
    EXPECT_EQ(Conn.SendCommand("HELP", -1), 0);
    EXPECT_TRUE(Peer.Finished()) << Peer.Error();
    EXPECT_EQ(Peer.Transcript(), "PWD\r\nHELP\r\n");
}

TEST_F(ConnectionReply, PeerClosingMidReplyKeepsPreviousCode)
{
    Peer.Send("220 hi\r\n230-partial\r\n").Close();
    Open();
    Conn.ReadReply({ 220 });
    EXPECT_THROW(Conn.ReadReply({ 230 }), ENyConnClosedGracefully);
    // The lines are replaced as a new reply comes in, but the code changes when the reply is
    // complete. After a cut-off reply the two therefore belong to different replies, and
    // ResetState leaves both as they are.
    EXPECT_EQ(Conn.ReplyLines(), (std::vector<std::string> { "230-partial" }));
    EXPECT_EQ(Conn.LastReplyCode(), 220);
    Conn.ResetState();
    EXPECT_EQ(Conn.LastReplyCode(), 220);
    EXPECT_EQ(Conn.ReplyLines().size(), 1u);
}

// The limits at their edges, set small: a line of MaxLineLength bytes before
// its terminator passes, one more byte raises, whether the terminator has
// come or not; a reply of MaxReplyLines lines (blank ones count) or of
// MaxReplySize bytes passes, one more raises. A reply that is cut off closes
// the connection; a plain line read leaves it open.
TEST(ConnectionLimits, AtTheEdges)
{
    struct Row {
        std::string Wire;
        bool ReadsReply;
        const char* Error; // nullptr: read
    };
    const char* const lineTooLong = "Line longer than 8 bytes received.";
    const char* const tooManyLines = "Reply longer than 3 lines received.";
    const char* const tooLarge = "Reply larger than 20 bytes received.";
    // A CR before the LF counts towards the line: "1234567\r\n" makes 8 and passes, "12345678\r\n"
    // makes 9 and raises. Leading blank lines use up the reply's 3 lines although they are not
    // kept, so the fourth raises before "220 ok" is reached. Two 8-byte lines fit into 20 bytes,
    // three do not.
    const std::vector<Row> rows = {
        { "12345678\n", false, nullptr },
        { "123456789\n", false, lineTooLong },
        { "1234567\r\n", false, nullptr },
        { "12345678\r\n", false, lineTooLong },
        { "123456789", false, lineTooLong },
        { "220-a\r\n\r\n220 c\r\n", true, nullptr },
        { "220-a\r\n\r\n \r\n220 c\r\n", true, tooManyLines },
        { "\r\n\r\n\r\n\r\n220 ok\r\n", true, tooManyLines },
        { "220-1234\n220 5678\n", true, nullptr },
        { "220-1234\n220-1234\n220 1234\n", true, tooLarge },
        { "220-123456789\r\n", true, lineTooLong },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Wire);
        TNyTCPConnection conn(nullptr);
        conn.MaxLineLength = 8;
        conn.MaxReplyLines = 3;
        conn.MaxReplySize = 20;
        TScriptedPeer peer;
        peer.Send(row.Wire).ReadUntilClose();
        peer.Start();
        ConnectToPeer(conn, peer.Port());
        try {
            if (row.ReadsReply)
                EXPECT_EQ(conn.ReadReply({}), 220);
            else
                conn.ReadLine();
            EXPECT_EQ(row.Error, nullptr) << "no exception";
        } catch (const ENyTCPConnectionError& error) {
            ASSERT_NE(row.Error, nullptr) << error.Message();
            EXPECT_EQ(error.Message(), row.Error);
            // This compares pointers, not text. It works because the rows use the variables above;
            // a row with its own copy of the line message would be checked for the wrong exception
            // type.
            EXPECT_TRUE(row.Error == lineTooLong ? dynamic_cast<const ENyLineTooLong*>(&error) != nullptr
                                                 : dynamic_cast<const ENyReplyTooLong*>(&error) != nullptr);
        }
        // False just for a reply that raised; a line that was too long leaves the connection open.
        EXPECT_EQ(conn.IsConnected(), !row.ReadsReply || !row.Error);
        // Rows that are still connected must close here, or the peer's ReadUntilClose would not
        // end.
        conn.CloseConnection();
        EXPECT_TRUE(peer.Finished()) << peer.Error();
    }
}

} // namespace
