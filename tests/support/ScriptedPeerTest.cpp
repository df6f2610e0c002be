/*
 * Drives TScriptedPeer over real loopback sockets and checks both what the client sees on the wire
 * and what the peer reports afterwards. A peer's script is built first, then Start() runs it in
 * the peer's thread while the test's thread plays the other end, so the order of reads and sends
 * in a test has to mirror the script. Finished() joins the two sides: after it, the error text,
 * transcript and endpoints no longer change. Failure tests look for fragments of Error() instead
 * of the whole message. The byte pattern that the bulk tests rely on gets a test of its own,
 * without a peer.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "BytePattern.h"
#include "LoopbackClient.h"
#include "ScriptedPeer.h"

namespace {

// Calls At() once per byte, so PatternBytes(5000, 2) holds At(5000) and At(5001). This gives the
// tests a reference stream to damage or shift.
std::string PatternBytes(uint64_t offset, size_t length)
{
    std::string bytes;
    for (size_t i = 0; i < length; ++i) {
        bytes += TBytePattern::At(offset + i);
    }
    return bytes;
}

TEST(ScriptedPeerTest, PlaysADialogAndHandsOverWhatItRead)
{
    TScriptedPeer peer;
    // The first Send finds no connection and so accepts one. ExpectLine keeps its line to itself,
    // which leaves two items for Received(): the line and the three bytes.
    peer.Send("220 ready\r\n").ExpectLine("USER anonymous").Send("331 more\r\n").ReadLine().ReadBytes(3).Close();
    peer.Start();

    TLoopbackClient client(TScriptedPeer::Address(), peer.Port());
    EXPECT_EQ(client.ReadLine(), "220 ready\r\n");
    ASSERT_TRUE(client.Send("USER anonymous\r\n"));
    EXPECT_EQ(client.ReadLine(), "331 more\r\n");
    // The line ends in a bare LF, and "abc" follows in the same send. ReadLine must stop at the
    // LF, keep the line end as sent and leave "abc" for ReadBytes(3).
    ASSERT_TRUE(client.Send("PASS x\nabc"));
    EXPECT_EQ(client.ReadUntilClose(), "");

    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(peer.Received(), "PASS x\n");
    EXPECT_EQ(peer.Received(), "abc");
    // The script has ended and both items are taken, so there is nothing left to wait for.
    EXPECT_EQ(peer.Received(100), std::nullopt);
    // The transcript also holds the line that ExpectLine consumed.
    EXPECT_EQ(peer.Transcript(), "USER anonymous\r\nPASS x\nabc");
}

TEST(ScriptedPeerTest, AMismatchEndsTheScriptWithAResetAndSaysWhy)
{
    TScriptedPeer peer;
    peer.ExpectLine("USER anonymous").Send("331 more\r\n");
    peer.Start();

    TLoopbackClient client(TScriptedPeer::Address(), peer.Port());
    ASSERT_TRUE(client.Send("USER someone\r\n"));
    // An orderly close would give "" here; nullopt together with "reset" shows that the failed
    // step aborted the connection.
    EXPECT_EQ(client.ReadUntilClose(), std::nullopt);
    EXPECT_EQ(client.LastError(), "reset");
    EXPECT_FALSE(peer.Finished());
    EXPECT_NE(peer.Error().find("step 1 (ExpectLine)"), std::string::npos) << peer.Error();
    // The error shows CR and LF as visible escapes, hence the doubled backslashes.
    EXPECT_NE(peer.Error().find("USER someone\\r\\n"), std::string::npos) << peer.Error();
}

TEST(ScriptedPeerTest, ChunkedSendArrivesWhole)
{
    // The text has 21 bytes: chunk 1 gives 21 pieces, 3 gives 7 full ones, and 100 exceeds the
    // text, so it goes out as one piece.
    for (size_t chunk : { 1, 3, 100 }) {
        TScriptedPeer peer;
        peer.SendInChunks("230-first\r\n230 last\r\n", chunk, 1).Close();
        peer.Start();
        TLoopbackClient client(TScriptedPeer::Address(), peer.Port());
        EXPECT_EQ(client.ReadUntilClose(), "230-first\r\n230 last\r\n") << "chunk " << chunk;
        EXPECT_TRUE(peer.Finished()) << peer.Error();
    }
}

TEST(ScriptedPeerTest, ResetReachesTheClientAsAReset)
{
    TScriptedPeer peer;
    peer.Send("partial line").Wait(50).Reset();
    peer.Start();
    TLoopbackClient client(TScriptedPeer::Address(), peer.Port());
    // Waiting for the script first means the reset has been issued before the client starts to
    // read.
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(client.ReadUntilClose(), std::nullopt);
    EXPECT_EQ(client.LastError(), "reset");
}

TEST(ScriptedPeerTest, PatternStreamsCheckBothWays)
{
    // The extra 12345 bytes make the stream longer than three whole windows.
    const uint64_t count = 3 * TBytePattern::MaxWindow + 12345;
    TScriptedPeer peer;
    peer.SendPattern(count).ExpectPattern(count).Close();
    peer.Start();

    TLoopbackClient client(TScriptedPeer::Address(), peer.Port());
    // The peer reads nothing until its whole pattern is sent, so the client must drain it before
    // echoing; with both sides sending first, full socket buffers could block them both.
    const auto received = client.ReadBytes(count);
    ASSERT_TRUE(received);
    EXPECT_TRUE(TBytePattern::Matches(0, received->data(), received->size()));
    ASSERT_TRUE(client.Send(*received));
    EXPECT_EQ(client.ReadUntilClose(), "");
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

TEST(ScriptedPeerTest, ExpectPatternNamesTheFirstWrongByte)
{
    TScriptedPeer peer;
    peer.ExpectPattern(1000);
    peer.Start();
    std::string bytes = PatternBytes(0, 1000);
    // Flips the lowest bit of one byte, so exactly index 700 differs.
    bytes[700] ^= 1;
    TLoopbackClient client(TScriptedPeer::Address(), peer.Port());
    ASSERT_TRUE(client.Send(bytes));
    EXPECT_FALSE(peer.Finished());
    // The trailing space keeps a longer number such as 7001 from matching.
    EXPECT_NE(peer.Error().find("byte 700 "), std::string::npos) << peer.Error();
}

TEST(ScriptedPeerTest, BytePatternDetectsShiftedStreams)
{
    const std::string stream = PatternBytes(0, 200000);
    // Offset is the position the pattern is compared from, Skip where the data really starts.
    // Equal values match, a difference of one fails either way round, and a shift of exactly one
    // Period matches again.
    struct TCase {
        uint64_t Offset;
        size_t Skip; // bytes of the stream dropped before the compared part
        bool Match;
    } cases[] = { { 0, 0, true }, { 5000, 5000, true }, { 5000, 5001, false }, { 5001, 5000, false },
        { 70000, 70000, true }, { 0, TBytePattern::Period, true } };
    for (const TCase& c : cases) {
        EXPECT_EQ(TBytePattern::Matches(c.Offset, stream.data() + c.Skip, 100000), c.Match)
            << "offset " << c.Offset << " skip " << c.Skip;
    }
    EXPECT_EQ(TBytePattern::FirstMismatch(0, stream.data() + 1, 10), 0);
}

TEST(ScriptedPeerTest, ServesSeveralConnectionsAndKnowsWhereTheyCameFrom)
{
    TScriptedPeer peer;
    // Send accepts connection 0 implicitly, Accept() makes connection 1, and Use(0) returns to the
    // first for the closing reply.
    peer.Send("control\r\n").Accept().Send("data").Close().Use(0).Send("226 done\r\n").Close();
    peer.Start();

    TLoopbackClient control(TScriptedPeer::Address(), peer.Port());
    EXPECT_EQ(control.ReadLine(), "control\r\n");
    TLoopbackClient data(TScriptedPeer::Address(), peer.Port(), "127.0.0.2");
    EXPECT_EQ(data.ReadUntilClose(), "data");
    EXPECT_EQ(control.ReadUntilClose(), "226 done\r\n");
    EXPECT_TRUE(peer.Finished()) << peer.Error();

    const auto endpoints = peer.PeerEndpoints();
    ASSERT_EQ(endpoints.size(), 2u);
    EXPECT_EQ(endpoints[0].IP, "127.0.0.1");
    EXPECT_EQ(endpoints[1].IP, "127.0.0.2");
    sockaddr_in local {};
    socklen_t length = sizeof(local);
    ASSERT_EQ(getsockname(data.Fd(), reinterpret_cast<sockaddr*>(&local), &length), 0);
    // The far port the peer recorded must be the client's own local port.
    EXPECT_EQ(endpoints[1].Port, ntohs(local.sin_port));
}

TEST(ScriptedPeerTest, ConnectsToTheAnnouncedPortFromAnotherAddress)
{
    // The test plays the client that listens, as an active-mode FTP client does.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    // The bind asked for port 0, so the port the system chose has to be read back.
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint16_t port = ntohs(address.sin_port);

    TScriptedPeer peer;
    peer.ExpectLinePrefix("PORT 127,0,0,1,").ConnectToAnnounced("127.0.0.2").Send("listing").Close();
    peer.Start();
    TLoopbackClient control(TScriptedPeer::Address(), peer.Port());
    // The port travels as high and low byte: 50000 becomes "195,80", since 195 * 256 + 80 = 50000.
    ASSERT_TRUE(
        control.Send("PORT 127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256) + "\r\n"));

    sockaddr_in from {};
    // accept() overwrites the length, so it must hold the full buffer size again beforehand.
    length = sizeof(from);
    const int data = accept(listener, reinterpret_cast<sockaddr*>(&from), &length);
    ASSERT_GE(data, 0);
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof(ip));
    EXPECT_STREQ(ip, "127.0.0.2");
    char bytes[16] = {};
    // MSG_WAITALL waits for 16 bytes, so only the peer's close ends the call, with the 7 that
    // came. The zeroed buffer supplies the terminator for the comparison below.
    EXPECT_EQ(recv(data, bytes, sizeof(bytes), MSG_WAITALL), 7);
    EXPECT_STREQ(bytes, "listing");
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    close(data);
    close(listener);
}

TEST(ScriptedPeerTest, EveryWaitHasADeadline)
{
    TScriptedPeer idle;
    // No client ever connects, so the step fails in its implicit accept. The 200 ms lie far below
    // Finished()'s own default of 10 s, so false means a failed script, not an impatient test.
    idle.SetTimeout(200).ReadLine();
    idle.Start();
    EXPECT_FALSE(idle.Finished());
    EXPECT_NE(idle.Error().find("no progress within 200 ms while waiting for a connection"), std::string::npos)
        << idle.Error();

    TScriptedPeer silent;
    silent.SetTimeout(200).ReadLine();
    silent.Start();
    TLoopbackClient client(TScriptedPeer::Address(), silent.Port());
    EXPECT_FALSE(silent.Finished());
    EXPECT_NE(silent.Error().find("waiting for bytes to read"), std::string::npos) << silent.Error();
}

TEST(ScriptedPeerTest, SendForeverEndsWhenTheClientGoesAndTheDestructorStopsIt)
{
    {
        TScriptedPeer peer;
        peer.SendForever();
        peer.Start();
        {
            TLoopbackClient client(TScriptedPeer::Address(), peer.Port());
            const auto head = client.ReadBytes(5 * TBytePattern::MaxWindow);
            ASSERT_TRUE(head);
            EXPECT_TRUE(TBytePattern::Matches(0, head->data(), head->size()));
        }
        // The client went out of scope above, and its going must count as a normal end of the
        // step.
        EXPECT_TRUE(peer.Finished()) << peer.Error();
    }
    TScriptedPeer stalled;
    stalled.SendForever();
    stalled.Start();
    TLoopbackClient reader(TScriptedPeer::Address(), stalled.Port());
    EXPECT_TRUE(reader.ReadBytes(1000));
    // Leaving scope with the client not reading: the destructor must end the blocked send.
}

TEST(ScriptedPeerTest, SendForeverRepeatsAGivenUnit)
{
    TScriptedPeer peer;
    peer.SendForever("220-more\r\n");
    peer.Start();
    {
        TLoopbackClient client(TScriptedPeer::Address(), peer.Port());
        const size_t count = 100000;
        // The unit is 10 bytes long, so this reads 1,000,000 bytes, ending on a unit boundary.
        const auto head = client.ReadBytes(count * 10);
        ASSERT_TRUE(head);
        std::string expected;
        for (size_t i = 0; i < count; ++i) {
            expected += "220-more\r\n";
        }
        EXPECT_EQ(*head, expected);
    }
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

} // namespace
