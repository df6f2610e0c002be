// The input side of the connection against a scripted loopback peer: lines,
// exact reads, integers, streams, closes seen by the peer and by handlers.

#include <gtest/gtest.h>

#include <cstring>

#include "BytePattern.h"
#include "ConnectionFixture.h"
#include "MemoryStream.h"
#include "NyMessages.h"
#include "NySocketLibrary.h"

namespace {

// Runs a TNyTCPConnection against a peer that plays a prepared script, and checks what its reads
// return, what they leave in the input buffer and which events they raise. A test queues the
// peer's steps first, then Open starts the script and connects, and the reads follow. Conn, Peer
// and Log belong to one test; table tests build a fresh connection and peer per row so that one
// row cannot disturb the next. A script ending in ReadUntilClose finishes after the connection has
// been closed, so tests that check Finished on such a script close first.
class ConnectionRead : public ::testing::Test {
protected:
    void SetUp() override { Log.Attach(Conn); }
    // Starts the script and connects to the peer.
    void Open()
    {
        Peer.Start();
        ConnectToPeer(Conn, Peer.Port());
    }
    static std::string Contents(const TMemoryStream& stream) { return std::string(stream.View()); }

    TNyTCPConnection Conn { nullptr };
    TScriptedPeer Peer;
    TEventLog Log;
};

TEST_F(ConnectionRead, LinesAtEveryChunkSize)
{
    // The plain ReadLine ends at LF and drops one CR before it, so "third\r\r\n" gives "third\r".
    // The "<>" part is read with its own terminator, after which the plain form has to work again
    // on "five".
    const std::string wire = "first\r\nsecond\nthird\r\r\n\r\nfour<>five\r\n";
    // Size 1 splits each terminator between sends. Size 10 cuts at "first\r\nsec", "ond\nthird\r"
    // and "\r\n\r\nfour<>": inside a word, between the two CRs, and right behind a terminator. The
    // full size sends the lines together, so later ones have to come from the buffer.
    for (size_t chunk : { size_t(1), size_t(10), wire.size() }) {
        SCOPED_TRACE("chunk size " + std::to_string(chunk));
        TNyTCPConnection conn(nullptr);
        TScriptedPeer peer;
        peer.SendInChunks(wire, chunk, 1).Close();
        peer.Start();
        ConnectToPeer(conn, peer.Port());

        EXPECT_EQ(conn.ReadLine(), "first");
        EXPECT_EQ(conn.ReadLine(), "second");
        EXPECT_EQ(conn.ReadLine(), "third\r");
        EXPECT_EQ(conn.ReadLine(), "");
        // A timed-out read also returns an empty string; the flag is what tells the blank line
        // just read from a timeout.
        EXPECT_FALSE(conn.ReadLineTimedOut());
        EXPECT_EQ(conn.ReadLine("<>"), "four");
        EXPECT_EQ(conn.ReadLine(), "five");
        EXPECT_THROW(conn.ReadLine(), ENyConnClosedGracefully);
        EXPECT_TRUE(peer.Finished()) << peer.Error();
    }
}

TEST_F(ConnectionRead, TerminatorTable)
{
    struct Row {
        const char* Wire;
        const char* Terminator;
        const char* Line;
    };
    // The first three rows end at LF and lose at most one CR, so a3 keeps one of its two. An
    // explicit "\n" is matched literally and leaves the CR in a4, while "\r\n" removes both bytes
    // from a5.
    const Row rows[] = {
        { "a1\r\n", "", "a1" },
        { "a2\n", "", "a2" },
        { "a3\r\r\n", "", "a3\r" },
        { "a4\r\n", "\n", "a4\r" },
        { "a5\r\n", "\r\n", "a5" },
        { "a6XYZ", "XYZ", "a6" },
    };
    std::string wire;
    for (const Row& row : rows)
        wire += row.Wire;
    // The rows share one stream, so a terminator consumed too short or too long spoils the next
    // row, and "rest" does the same check for the last one.
    Peer.Send(wire + "rest").ReadUntilClose();
    Open();
    for (const Row& row : rows)
        EXPECT_EQ(Conn.ReadLine(row.Terminator), row.Line) << "terminator '" << row.Terminator << "'";
    EXPECT_EQ(Conn.TakeFromInput(4), "rest");
}

TEST_F(ConnectionRead, SecondLineOfOneReceiveNeedsNoReceive)
{
    TRecordingIntercept intercept;
    Conn.SetIntercept(&intercept);
    Conn.SetInterceptEnabled(true);
    Peer.Send("a\nb\n").ReadUntilClose();
    Open();
    EXPECT_EQ(Conn.ReadLine(), "a");
    // Received gains an entry per receive. Had "a\nb\n" come in pieces, the unchanged count after
    // the second line would prove nothing, hence the assert.
    ASSERT_EQ(intercept.Received.size(), 1u);
    EXPECT_EQ(Conn.ReadLine(), "b");
    EXPECT_EQ(intercept.Received.size(), 1u);
}

TEST_F(ConnectionRead, NonEmptyLineSkipsBlankLinesAndTrims)
{
    // Lines holding just spaces or a tab count as blank too. The two blanks inside the last line
    // stay; those around it go.
    Peer.Send("\r\n   \r\n\t\n  two blanks  \r\n").ReadUntilClose();
    Open();
    EXPECT_EQ(Conn.ReadNonEmptyLine(), "two blanks");
}

TEST_F(ConnectionRead, TimedOutLineKeepsConnection)
{
    Peer.Send("par").ReadUntilClose();
    Open();
    // Read twice, so that the second call can start with "par" already buffered: it must neither
    // return the unfinished line nor drop it, and the 3 bytes remain for a later read.
    EXPECT_EQ(Conn.ReadLine("", 100), "");
    EXPECT_EQ(Conn.ReadLine("", 100), "");
    EXPECT_TRUE(Conn.ReadLineTimedOut());
    EXPECT_TRUE(Conn.IsConnected());
    EXPECT_EQ(Conn.BufferedInputSize(), 3);
}

TEST_F(ConnectionRead, PartialLineThenClose)
{
    Peer.Send("abc").Close();
    Open();
    // A close that arrives while an unterminated line is held does not raise at once: this read
    // returns empty with the timed-out flag set, and the next one raises.
    EXPECT_EQ(Conn.ReadLine(), "");
    EXPECT_TRUE(Conn.ReadLineTimedOut());
    // The close is reported during the first read. The same list is compared again at the end, so
    // the later failing read and the takes from the buffer must add no events.
    const std::vector<std::string> reports
        = { "status 3 Disconnecting from 127.0.0.1.", "status 4 Not connected.", "disconnected" };
    EXPECT_EQ(Log.Events, reports);
    EXPECT_THROW(Conn.ReadLine(), ENyConnClosedGracefully);
    EXPECT_EQ(Conn.BufferedInputSize(), 3);
    EXPECT_FALSE(Conn.IsConnected());
    // On the closed connection this returns nothing and leaves the 3 bytes where they are, whereas
    // TakeFromInput still hands them out.
    EXPECT_EQ(Conn.TakeInputBuffer(), "");
    // Asking for 5 of 3 bytes raises without removing any, so the exact take of 3 below still
    // succeeds.
    EXPECT_THROW(Conn.TakeFromInput(5), ENyNotEnoughDataInBuffer);
    EXPECT_EQ(Conn.BufferedInputSize(), 3);
    EXPECT_EQ(Conn.TakeFromInput(3), "abc");
    EXPECT_EQ(Log.Events, reports);
}

TEST_F(ConnectionRead, ExactReadCutShortKeepsBytes)
{
    Peer.Send("12345").Close();
    Open();
    char bytes[8];
    // Only 5 of the 8 bytes come before the close. They stay in the input buffer, so a caller can
    // still fetch them after the exception.
    EXPECT_THROW(Conn.ReadExact(bytes, 8), ENyConnClosedGracefully);
    EXPECT_EQ(Conn.BufferedInputSize(), 5);
}

TEST_F(ConnectionRead, Int32InBothOrders)
{
    // The explicit length is needed because the data starts with NUL bytes. Read in network order,
    // 00 00 01 02 is 1 * 256 + 2 = 258.
    Peer.Send(std::string("\0\0\1\2\1\2\3\4", 8)).ReadUntilClose();
    Open();
    EXPECT_EQ(Conn.ReadInt32(true), 258);
    int32_t hostOrder;
    // Copying the same four bytes gives the expected number on little-endian and big-endian hosts
    // alike.
    std::memcpy(&hostOrder, "\1\2\3\4", 4);
    EXPECT_EQ(Conn.ReadInt32(false), hostOrder);
}

TEST_F(ConnectionRead, ASCIIFilterClearsTopBitOfEveryByte)
{
    TRecordingIntercept intercept;
    Conn.SetIntercept(&intercept);
    Conn.SetInterceptEnabled(true);
    Conn.ASCIIFilter = true;
    // Clearing the top bit turns C1 into 41 ('A'), E2 into 62 ('b'), 80 into 00 and FF into 7F.
    // The LF has no top bit and still ends the line.
    Peer.Send("\xC1\xE2\x80\xFF\n").ReadUntilClose();
    Open();
    const std::string filtered("Ab\0\x7F", 4);
    EXPECT_EQ(Conn.ReadLine(), filtered);
    // The interceptor gets the bytes after the filter, not as they came from the wire.
    EXPECT_EQ(intercept.Received.at(0), filtered + "\n");
}

TEST_F(ConnectionRead, ReadAllTextCountsWhatIsTaken)
{
    // The pause favours two separate receives; the work total has to add them up, 6 + 5 = 11.
    Peer.Send("hello ").Wait(20).Send("world").Close();
    Open();
    EXPECT_EQ(Conn.ReadAllText(), "hello world");
    // The length is unknown until the peer closes, so the work begins with 0.
    EXPECT_EQ(Log.Work.front(), "begin r 0");
    EXPECT_EQ(Log.Work.back(), "end r");
    EXPECT_EQ(Log.LastWork, 11);
}

TEST_F(ConnectionRead, StreamUntilCloseIntoPositionedStream)
{
    Peer.Send("abcdefghijkl").Close();
    Open();
    TMemoryStream stream;
    stream.Write("0123456789", 10);
    // Writing starts at 4, so "0123" stays, the other six old bytes are overwritten, and the end
    // lies at 4 + 12 = 16.
    stream.SetPosition(4);
    EXPECT_NO_THROW(Conn.ReadToStream(stream, -1, true));
    EXPECT_EQ(Contents(stream), "0123abcdefghijkl");
    EXPECT_EQ(stream.Position(), 16);
    EXPECT_EQ(Log.Work.front(), "begin r 0");
    EXPECT_EQ(Log.Count("end r"), 1);
    EXPECT_EQ(Log.LastWork, 12);
    EXPECT_FALSE(Conn.IsConnected());
}

// A counted read takes its count and no byte more, even when the bytes after it come in the same
// segment as its last ones, after the read has begun: they stay for the next read.
TEST(ConnectionCountedRead, LeavesTheBytesAfterTheCountForTheNextRead)
{
    struct TCountCase {
        const char* Name;
        std::vector<std::string> Segments;
        int64_t Count;
        // nullptr in the row whose expected text is 100 times 'a', which the check builds itself.
        const char* Read;
    };
    // In LastPartWithTheRest the second segment holds 2 wanted bytes and 6 for the next read.
    // ABlockAndMore sends 106 bytes: after a full 64-byte receive 36 are still wanted, but 42 are
    // waiting.
    const TCountCase cases[] = {
        { "OneSegment",
            { "hello"
              "next\r\n" },
            5, "hello" },
        { "LastPartWithTheRest",
            { "hel",
                "lo"
                "next\r\n" },
            5, "hello" },
        { "ExactlyTheSegment", { "hello", "next\r\n" }, 5, "hello" },
        { "ABlockAndMore", { std::string(100, 'a') + "next\r\n" }, 100, nullptr },
    };
    for (const TCountCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TNyTCPConnection conn(nullptr);
        TScriptedPeer peer;
        // Nothing comes before the read has begun, so nothing is buffered when it starts.
        peer.ExpectLine("go");
        for (const std::string& segment : c.Segments)
            peer.Send(segment).Wait(10);
        peer.ReadUntilClose();
        peer.Start();
        ConnectToPeer(conn, peer.Port());
        // Smaller than the 100-byte count, so that row needs more than one receive.
        conn.SetRecvBufferSize(64);
        conn.WriteLine("go");
        TMemoryStream stream;
        conn.ReadToStream(stream, c.Count, false);
        EXPECT_EQ(stream.View(), c.Read ? std::string(c.Read) : std::string(100, 'a'));
        // Bounded, so that a lost line fails the row instead of waiting for the peer to give up.
        EXPECT_EQ(conn.ReadLine("\r\n", 5000), "next");
        conn.CloseConnection();
        EXPECT_TRUE(peer.Finished()) << peer.Error();
    }
}

// The stream ends where the read ended: bytes it held past that go, whether the read ran to the
// close or to a count.
TEST(ConnectionStreamRead, CutsTheStreamsOldTailAfterWhatCame)
{
    struct TTailCase {
        const char* Name;
        int64_t Position;
        int64_t Count; // -1: until the peer closes
        const char* Result;
    };
    // From position 2, "01" stays and "abc" follows, so the stream shrinks from 10 bytes to 5.
    // Starting at 10 there is no old tail to cut.
    const TTailCase cases[] = {
        { "UntilCloseInTheMiddle", 2, -1, "01abc" },
        { "UntilCloseAtTheStart", 0, -1, "abc" },
        { "UntilCloseAtTheEnd", 10, -1, "0123456789abc" },
        { "CountedInTheMiddle", 2, 3, "01abc" },
    };
    for (const TTailCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TNyTCPConnection conn(nullptr);
        TScriptedPeer peer;
        peer.Send("abc").Close();
        peer.Start();
        ConnectToPeer(conn, peer.Port());
        TMemoryStream stream;
        stream.Write("0123456789", 10);
        stream.SetPosition(c.Position);
        conn.ReadToStream(stream, c.Count, c.Count < 0);
        EXPECT_EQ(stream.View(), std::string(c.Result));
        EXPECT_EQ(stream.Position(), stream.Size());
        EXPECT_TRUE(peer.Finished()) << peer.Error();
    }
}

TEST_F(ConnectionRead, StreamNotCountingBufferedBytes)
{
    // The peer holds "defgh" back until "go" arrives, which fixes what is buffered when the stream
    // read starts.
    Peer.Send("head\r\nabc").ExpectLine("go").Send("defgh").Close();
    Open();
    EXPECT_EQ(Conn.ReadLine(), "head");
    ASSERT_EQ(Conn.BufferedInputSize(), 3);
    Conn.WriteLine("go");
    TMemoryStream stream;
    Conn.ReadToStream(stream, -1, true);
    EXPECT_EQ(Contents(stream), "abcdefgh");
    // The stream gets 8 bytes, but the 3 that were buffered beforehand are not counted as work.
    EXPECT_EQ(Log.LastWork, 5);
}

TEST_F(ConnectionRead, CountedStreamCutShortByPeer)
{
    Peer.SendPattern(60).Close();
    Open();
    TMemoryStream stream;
    EXPECT_THROW(Conn.ReadToStream(stream, 100, false), ENyConnClosedGracefully);
    // The stream is sized to the full count and is not cut back when the read fails. Position
    // tells how much arrived: here bytes 60 to 99 hold no received data.
    EXPECT_EQ(stream.Size(), 100);
    EXPECT_EQ(stream.Position(), 60);
    EXPECT_TRUE(TBytePattern::Matches(0, stream.Memory(), 60));
    EXPECT_EQ(Log.Work.front(), "begin r 100");
    EXPECT_EQ(Log.Work.back(), "end r");
    EXPECT_EQ(Log.LastWork, 60);
}

TEST_F(ConnectionRead, StreamOfZeroBytesCutsToPosition)
{
    Peer.ReadUntilClose();
    Open();
    TMemoryStream stream;
    stream.Write("0123456789", 10);
    stream.SetPosition(4);
    // A zero count is not a no-op: it cuts the stream from 10 bytes to 4 and still reports a begin
    // and an end, with no work between them.
    Conn.ReadToStream(stream, 0, false);
    EXPECT_EQ(Contents(stream), "0123");
    EXPECT_EQ(Log.Work, (std::vector<std::string> { "begin r 0", "end r" }));
}

TEST_F(ConnectionRead, StreamWithLengthPrefix)
{
    // Without a count the read takes a four-byte length in network order first, here 5. The prefix
    // is not part of the reported work, and "+" stays buffered.
    Peer.Send(std::string("\0\0\0\5hello+", 10)).ReadUntilClose();
    Open();
    TMemoryStream stream;
    Conn.ReadToStream(stream);
    EXPECT_EQ(Contents(stream), "hello");
    EXPECT_EQ(Log.Work.front(), "begin r 5");
    EXPECT_EQ(Conn.TakeFromInput(1), "+");
}

TEST_F(ConnectionRead, NegativeCountsRaiseBeforeWriting)
{
    Peer.Send(std::string("\xFF\xFF\xFF\xFE"
                          "data",
                  8))
        .ReadUntilClose();
    Open();
    TMemoryStream stream;
    stream.Write("keep", 4);
    // -2 is refused with either flag, and before the wire is touched: the prefix must still be
    // there for the call after the loop.
    for (bool untilClose : { false, true }) {
        try {
            Conn.ReadToStream(stream, -2, untilClose);
            ADD_FAILURE() << "no exception";
        } catch (const ENyInvalidStreamCount& e) {
            EXPECT_EQ(e.Message(), Format(NyMessages::InvalidStreamCount, { "-2" }));
        }
    }
    try {
        // -1 without until-close means that the count comes from the wire, where FF FF FF FE is -2
        // as a signed number. The message names that value, not the argument.
        Conn.ReadToStream(stream, -1, false);
        ADD_FAILURE() << "no exception";
    } catch (const ENyInvalidStreamCount& e) {
        EXPECT_EQ(e.Message(), Format(NyMessages::InvalidStreamCount, { "-2" }));
    }
    EXPECT_EQ(Contents(stream), "keep");
    EXPECT_EQ(stream.Position(), 4);
    EXPECT_TRUE(Log.Work.empty());
}

// A handler that closes the connection while a read-until-close is in its
// receive step ends the read quietly.
TEST_F(ConnectionRead, CloseFromWorkEventEndsReadUntilClose)
{
    Peer.SendPattern(1000).ReadUntilClose();
    Open();
    Conn.OnWork = [this](TComponent*, TWorkMode, int64_t) { Conn.CloseConnection(); };
    TMemoryStream stream;
    EXPECT_NO_THROW(Conn.ReadToStream(stream, -1, true));
    EXPECT_FALSE(Conn.IsConnected());
    // How much the first receive brings is up to the network, so the test asks for some bytes that
    // match the start of the pattern, not for a fixed size.
    EXPECT_GT(stream.Size(), 0);
    EXPECT_TRUE(TBytePattern::Matches(0, stream.Memory(), static_cast<size_t>(stream.Size())));
    EXPECT_EQ(Log.Count("end r"), 1);
    EXPECT_TRUE(Peer.Finished()) << Peer.Error();
}

TEST_F(ConnectionRead, CloseFromInterceptorEndsReadUntilClose)
{
    TRecordingIntercept intercept;
    intercept.OnReceive = [this] { Conn.CloseConnection(); };
    Conn.SetIntercept(&intercept);
    Conn.SetInterceptEnabled(true);
    Peer.SendPattern(1000).ReadUntilClose();
    Open();
    TMemoryStream stream;
    EXPECT_NO_THROW(Conn.ReadToStream(stream, -1, true));
    EXPECT_FALSE(Conn.IsConnected());
    // The close inside the callback must stop the loop after this receive, and the read must not
    // report a second disconnect when it finds the socket gone.
    EXPECT_EQ(intercept.Received.size(), 1u);
    EXPECT_EQ(intercept.Disconnects, 1);
    EXPECT_EQ(Log.Count("disconnected"), 1);
    EXPECT_TRUE(Peer.Finished()) << Peer.Error();
}

TEST_F(ConnectionRead, CloseWithoutSocketTellsOnlyTheInterceptor)
{
    TRecordingIntercept intercept;
    // This close comes before the interceptor is set, so it is not counted; the one below gives
    // the single disconnect.
    Conn.CloseConnection();
    Conn.SetIntercept(&intercept);
    Conn.SetInterceptEnabled(true);
    Conn.CloseConnection();
    EXPECT_TRUE(Log.Events.empty());
    EXPECT_EQ(intercept.Disconnects, 1);
}

// A receive that fails with 10058 (socket shut down) closes the connection.
TEST_F(ConnectionRead, ShutDownReceiveClosesAndRaises)
{
    // The replacement sets the error before returning -1, the failure result of recv, so the
    // peer's "x" is not delivered.
    TReplaced<decltype(SocketEntries.Recv)> recv(SocketEntries.Recv, [](int, void*, int, int) {
        SocketEntries.SetLastError(10058);
        return -1;
    });
    Peer.Send("x").ReadUntilClose();
    Open();
    try {
        Conn.ReadLine();
        ADD_FAILURE() << "no exception";
    } catch (const ENySocketError& e) {
        EXPECT_EQ(e.ErrorCode, 10058);
    }
    EXPECT_FALSE(Conn.Binding().HandleAllocated());
    EXPECT_EQ(Log.Count("disconnected"), 1);
}

// A peer that resets the connection leaves nothing to talk to: the receive
// that learns of it closes the connection before it raises.
TEST_F(ConnectionRead, ResetByThePeerClosesAndRaises)
{
    // The missing terminator makes ReadLine go on receiving until it meets the reset. Unlike an
    // orderly close after a partial line, this raises at once instead of returning an empty line.
    Peer.Send("partial").Wait(50).Reset();
    Open();
    try {
        Conn.ReadLine();
        ADD_FAILURE() << "no exception";
    } catch (const ENySocketError& e) {
        EXPECT_EQ(e.ErrorCode, 10054);
    }
    EXPECT_FALSE(Conn.IsConnected());
    EXPECT_EQ(Log.Count("disconnected"), 1);
}

} // namespace
