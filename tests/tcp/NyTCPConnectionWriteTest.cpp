// The output side of the connection: the send loop with partial sends, what
// the interceptor sees (secrets masked), streams in blocks, files, and the
// rules of Intercept and InterceptEnabled.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "BytePattern.h"
#include "ConnectionFixture.h"
#include "MemoryStream.h"
#include "NySocketLibrary.h"
#include "TempDir.h"

namespace {

using TSendEntry = decltype(SocketEntries.Send);

// Lengths handed to each send, and how much each of the next sends may take.
std::vector<int> GSendLengths;
std::deque<int> GSendLimits;
// The entry as SetUp found it, before a test puts its own in place; RecordingSend passes its calls
// on to it.
TSendEntry GRealSend = nullptr;

// Notes the length offered, then passes on at most the next limit, so the caller sees a partial
// send that the socket really made. Each call uses up one limit, and an empty queue means no
// limit: with { 1000 }, an offer of 4000 sends 1000 and the following offer of 3000 is passed on
// whole.
int RecordingSend(int s, const void* buffer, int length, int flags)
{
    GSendLengths.push_back(length);
    int limit = length;
    if (!GSendLimits.empty()) {
        limit = std::min(length, GSendLimits.front());
        GSendLimits.pop_front();
    }
    return GRealSend(s, buffer, limit, flags);
}

// Conn is declared first and so destroyed last: in tests that call Listen, the interceptor goes
// away while the connection still exists, a case DestroyedInterceptorIsDropped checks on its own.
class ConnectionWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log.Attach(Conn);
        // Read before the test body replaces the entry; taken later it would be RecordingSend
        // itself, which would then call itself without end. The two globals below outlive a test,
        // so they are emptied here.
        GRealSend = SocketEntries.Send;
        GSendLengths.clear();
        GSendLimits.clear();
    }
    void Open()
    {
        Peer.Start();
        ConnectToPeer(Conn, Peer.Port());
    }
    void Listen()
    {
        // The interceptor has to be set first, since enabling without one raises
        // ENyInterceptPropIsNil outside loading.
        Conn.SetIntercept(&Intercept);
        Conn.SetInterceptEnabled(true);
    }

    TNyTCPConnection Conn { nullptr };
    TScriptedPeer Peer;
    TEventLog Log;
    TRecordingIntercept Intercept;
};

TEST_F(ConnectionWrite, EmptyWritesOnClosedConnectionDoNothing)
{
    EXPECT_NO_THROW(Conn.WriteText(""));
    EXPECT_NO_THROW(Conn.WriteBytes("x", 0));
    // A null buffer counts as nothing to write even with a length of 4, so the closed connection
    // raises nothing.
    EXPECT_NO_THROW(Conn.WriteBytes(nullptr, 4));
    // An empty line still has its two line end bytes to send, so it needs a connection where empty
    // text does not.
    EXPECT_THROW(Conn.WriteLine(""), ENyConnClosedGracefully);
    EXPECT_THROW(Conn.WriteBytes("x", 1), ENyConnClosedGracefully);
}

TEST_F(ConnectionWrite, LinesAndIntegersOnTheWire)
{
    // One step for each Received call below: the two bytes of the line end, then both integers
    // together.
    Peer.ReadBytes(2).ReadBytes(8);
    Open();
    Conn.WriteLine("");
    // 258 is 1 * 256 + 2, so the bytes are 0 0 1 2 with true, most significant first, and 2 1 0 0
    // with false.
    Conn.WriteInt32(258, true);
    Conn.WriteInt32(258, false);
    EXPECT_EQ(Peer.Received(), "\r\n");
    // The length is given because the text starts with a zero byte, where a plain C string would
    // already end.
    EXPECT_EQ(Peer.Received(), std::string("\0\0\1\2\2\1\0\0", 8));
}

TEST_F(ConnectionWrite, PartialSendIsTwoSends)
{
    TReplaced<TSendEntry> send(SocketEntries.Send, RecordingSend);
    GSendLimits = { 1000 };
    Listen();
    const std::string data(TBytePattern::Window(0, 4000));
    Peer.ReadBytes(4000);
    Open();
    TMemoryStream stream;
    stream.Write(data.data(), 4000);
    // Write has left the position at the end of the stream, so getting all 4000 bytes also shows
    // that the call starts from the beginning by default.
    Conn.WriteFromStream(stream);
    EXPECT_EQ(Peer.Received(), data);
    EXPECT_EQ(GSendLengths, (std::vector<int> { 4000, 3000 }));
    // The work figures are running totals, not the size of each send: 1000 after the first, 1000 +
    // 3000 = 4000 after the second.
    EXPECT_EQ(Log.Work, (std::vector<std::string> { "begin w 4000", "work w 1000", "work w 4000", "end w" }));
    EXPECT_EQ(Intercept.Sent, (std::vector<std::string> { data.substr(0, 1000), data.substr(1000) }));
}

// A send that takes nothing (peer gone) or fails with 10058 (shut down)
// closes the connection and raises.
TEST_F(ConnectionWrite, SendOfNothingOrShutDownCloses)
{
    TReplaced<TSendEntry> send(SocketEntries.Send, [](int, const void*, int, int) { return 0; });
    Peer.ReadUntilClose();
    Open();
    EXPECT_THROW(Conn.WriteLine("x"), ENyConnClosedGracefully);
    EXPECT_FALSE(Conn.Binding().HandleAllocated());
    EXPECT_EQ(Log.Count("disconnected"), 1);

    // The same connection object is opened again with a new peer, so a close forced by a failed
    // send must leave it able to connect.
    TScriptedPeer other;
    other.ReadUntilClose();
    other.Start();
    ConnectToPeer(Conn, other.Port());
    // Assigned directly, because `send` above already stands for the replacement of this entry
    // throughout the test.
    SocketEntries.Send = [](int, const void*, int, int) {
        SocketEntries.SetLastError(10058);
        return -1;
    };
    // Caught by hand, since the error code is checked as well as the type.
    try {
        Conn.WriteLine("x");
        ADD_FAILURE() << "no exception";
    } catch (const ENySocketError& e) {
        EXPECT_EQ(e.ErrorCode, 10058);
    }
    EXPECT_FALSE(Conn.Binding().HandleAllocated());
    // The log runs on from the first half, so the second close makes two.
    EXPECT_EQ(Log.Count("disconnected"), 2);
}

TEST_F(ConnectionWrite, StreamGoesInSendBufferSizeBlocks)
{
    TReplaced<TSendEntry> send(SocketEntries.Send, RecordingSend);
    // Two full blocks and a rest: 65536 + 100 = 65636 bytes. No limits are queued, so the lengths
    // recorded below are the blocks as the connection offers them.
    const int64_t size = 2 * 32768 + 100;
    Peer.ExpectPattern(size);
    Open();
    TMemoryStream stream;
    stream.Write(TBytePattern::Window(0, size).data(), size);
    Conn.WriteFromStream(stream);
    EXPECT_TRUE(Peer.Finished()) << Peer.Error();
    EXPECT_EQ(GSendLengths, (std::vector<int> { 32768, 32768, 100 }));
    EXPECT_EQ(Log.Work,
        (std::vector<std::string> { "begin w 65636", "work w 32768", "work w 65536", "work w 65636", "end w" }));
}

// A memory stream that counts the asks for its size and, once, grows by
// `Growth` bytes of the pattern when a read reaches its end, as a file still
// being written does.
class TGrowingStream : public TMemoryStream {
public:
    int64_t Size() const override
    {
        ++SizeAsks;
        return TMemoryStream::Size();
    }
    // The read that reaches the end still returns only the old bytes; the growth happens after it
    // and shows up in the next read. FSize is looked at directly, so this check does not add to
    // SizeAsks.
    int64_t Read(void* buffer, int64_t count) override
    {
        const int64_t got = TMemoryStream::Read(buffer, count);
        if (Growth > 0 && FPosition == FSize) {
            const std::string more(TBytePattern::Window(static_cast<uint64_t>(FSize), static_cast<size_t>(Growth)));
            const int64_t at = FPosition;
            Write(more.data(), Growth);
            // Write moved the position past the new bytes. Without putting it back, the next read
            // would find the end and the growth would never be sent.
            FPosition = at;
            Growth = 0;
        }
        return got;
    }

    // Mutable because Size is const and still has to count.
    mutable int64_t SizeAsks = 0;
    int64_t Growth = 0;
};

// The size is not asked per block: a stream of thirty blocks asks as often
// as one of a single block; bytes added while it is sent go too.
TEST_F(ConnectionWrite, StreamSizeIsNotAskedPerBlock)
{
    struct Row {
        const char* Name;
        int64_t Size;
        int64_t Growth;
    };
    const Row rows[] = {
        { "one block", 1000, 0 },
        { "thirty blocks", 30 * 32768, 0 },
        { "grows while sent", 3 * 32768, 40000 },
    };
    // All three rows go over one connection, so the peer's steps are queued for all of them before
    // it starts.
    for (const Row& row : rows)
        Peer.ExpectPattern(static_cast<uint64_t>(row.Size + row.Growth));
    Open();
    std::vector<int64_t> asks;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TGrowingStream stream;
        stream.Write(TBytePattern::Window(0, static_cast<size_t>(row.Size)).data(), row.Size);
        stream.Growth = row.Growth;
        // Filling the stream may have asked for the size too; only the asks made by
        // WriteFromStream are to count.
        stream.SizeAsks = 0;
        Conn.WriteFromStream(stream);
        EXPECT_EQ(stream.Position(), row.Size + row.Growth);
        asks.push_back(stream.SizeAsks);
    }
    EXPECT_TRUE(Peer.Finished()) << Peer.Error();
    // Only the two streams of fixed size are compared, 1 block against 30. The growing one is
    // judged by its final position, 98304 + 40000 = 138304.
    EXPECT_EQ(asks[1], asks[0]);
}

TEST_F(ConnectionWrite, StreamFromPositionOrStartWithOrWithoutPrefix)
{
    Peer.ReadBytes(7).ReadBytes(10).ReadBytes(9);
    Open();
    TMemoryStream stream;
    stream.Write("0123456789", 10);
    stream.SetPosition(3);
    // With false the stream is sent from where it stands: from position 3 of 10, 7 bytes are left.
    Conn.WriteFromStream(stream, false);
    EXPECT_EQ(Peer.Received(), "3456789");
    EXPECT_EQ(Log.Work, (std::vector<std::string> { "begin w 7", "work w 7", "end w" }));

    // The first call left the position at the end, so the ten bytes can only come from going back
    // to the start.
    Conn.WriteFromStream(stream, true);
    EXPECT_EQ(Peer.Received(), "0123456789");

    Log.Work.clear();
    TMemoryStream five;
    five.Write("abcde", 5);
    // The third argument puts the count in front as four bytes, most significant first: 0 0 0 5
    // and then the data, 9 bytes in all.
    Conn.WriteFromStream(five, true, true);
    EXPECT_EQ(Peer.Received(), std::string("\0\0\0\5abcde", 9));
    // The announced work is the 5 bytes of the stream, without the 4 of the prefix.
    EXPECT_EQ(Log.Work.front(), "begin w 5");
}

// A stream that claims a size but delivers no byte.
class TEmptyClaimingStream : public TStream {
public:
    explicit TEmptyClaimingStream(int64_t size)
        : FSize(size)
    {
    }
    int64_t Read(void*, int64_t) override { return 0; }
    void Write(const void*, int64_t) override { }
    int64_t Size() const override { return FSize; }
    void SetSize(int64_t size) override { FSize = size; }
    int64_t Position() const override { return 0; }
    void SetPosition(int64_t) override { }

private:
    int64_t FSize;
};

TEST_F(ConnectionWrite, StreamThatDeliversNothingOrIsTooLongForPrefix)
{
    Peer.ReadUntilClose();
    Open();
    // 2147483648 is one more than the largest int32_t, so the count does not fit the prefix. The
    // shift is done in 64 bits because an int could not hold the result.
    TEmptyClaimingStream stream(int64_t(1) << 31);
    EXPECT_THROW(Conn.WriteFromStream(stream, true, true), ENyInvalidStreamCount);
    // The count is refused before any work is announced.
    EXPECT_TRUE(Log.Work.empty());
    EXPECT_THROW(Conn.WriteFromStream(stream, true, false), ENyNoDataToRead);
    // The end of the work is reported even though the write raised, so a listener that saw the
    // begin can finish.
    EXPECT_EQ(Log.Work, (std::vector<std::string> { "begin w 2147483648", "end w" }));
    // The peer reads until the close, so its step ends only now; the empty result shows that not
    // even a prefix went out.
    Conn.CloseConnection();
    EXPECT_EQ(Peer.Received(), "");
}

// The socket gets the secret; the interceptor sees one mask in its place,
// whatever its length and however the sends cut it.
TEST_F(ConnectionWrite, SecretsAreMaskedForTheInterceptor)
{
    struct Row {
        std::string Bytes;
        int32_t SecretStart;
        int32_t SecretLength;
        std::deque<int> Limits;
        // One entry for each send, even when that send brought nothing to show.
        std::vector<std::string> Seen;
    };
    // The mask appears with the first send that reaches the secret, and the rest of the secret
    // shows nothing. With limits { 4, 2 } the sends are "abSE", "CR" and "ETcd", seen as "ab***",
    // "" and "cd". A limit of 5 stops just before the secret, so the mask waits for the second
    // send. An empty secret is masked too, which keeps its length from showing.
    const std::vector<Row> rows = {
        { "pass hunter2\r\n", 5, 7, {}, { "pass ***\r\n" } },
        { "pass hunter2\r\n", 5, 7, { 3 }, { "pas", "s ***\r\n" } },
        { "pass hunter2\r\n", 5, 7, { 5 }, { "pass ", "***\r\n" } },
        { "pass hunter2\r\n", 5, 7, { 7 }, { "pass ***", "\r\n" } },
        { "pass \r\n", 5, 0, {}, { "pass ***\r\n" } },
        { "abSECRETcd", 2, 6, { 4, 2 }, { "ab***", "", "cd" } },
        { "abSECRET", 2, 6, { 2 }, { "ab", "***" } },
    };
    TReplaced<TSendEntry> send(SocketEntries.Send, RecordingSend);
    Listen();
    for (const Row& row : rows)
        Peer.ReadBytes(row.Bytes.size());
    Open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Bytes + " with " + std::to_string(row.Limits.size()) + " limits");
        GSendLimits = row.Limits;
        Intercept.Sent.clear();
        Conn.WriteBytesSecret(
            row.Bytes.data(), static_cast<int32_t>(row.Bytes.size()), row.SecretStart, row.SecretLength);
        EXPECT_EQ(Peer.Received(), row.Bytes);
        EXPECT_EQ(Intercept.Sent, row.Seen);
    }
}

// The secret runs to the end of the text but not over the line end, which the interceptor still
// sees.
TEST_F(ConnectionWrite, SecretLineMasksFromItsStartToTheEnd)
{
    Listen();
    Peer.ExpectLine("pass hunter2");
    Open();
    Conn.WriteLineSecret("pass hunter2", 5);
    EXPECT_TRUE(Peer.Finished()) << Peer.Error();
    EXPECT_EQ(Intercept.Sent, (std::vector<std::string> { "pass ***\r\n" }));
}

int64_t GTransmitCalls = 0;
// Sends nothing and returns a number that is not the file's size, so the result alone tells
// whether the hook or the connection did the work.
int64_t CountingTransmit(int32_t, const std::string&)
{
    ++GTransmitCalls;
    return 12345;
}

TEST_F(ConnectionWrite, FileContentsUseTheHookOnlyWithoutInterceptor)
{
    TReplaced<TFileTransmitHook> hook(FileTransmitHook, CountingTransmit);
    TTempDir dir;
    const std::string file = (dir / "upload.bin").string();
    WriteWholeFile(file, std::string(TBytePattern::Window(0, 3000)));
    // Only two of the three calls below send the file themselves; the third goes to the hook,
    // which puts nothing on the wire.
    Peer.ExpectPattern(3000).ExpectPattern(3000);
    Open();
    GTransmitCalls = 0;

    Listen();
    EXPECT_EQ(Conn.WriteFileContents(file, true), 3000);
    EXPECT_EQ(GTransmitCalls, 0);
    EXPECT_EQ(Log.Work.front(), "begin w 3000");

    // The interceptor stays set and is only switched off, which is enough to allow the hook. The
    // next call still avoids it because its second argument is false.
    Conn.SetInterceptEnabled(false);
    EXPECT_EQ(Conn.WriteFileContents(file, false), 3000);
    EXPECT_EQ(GTransmitCalls, 0);
    EXPECT_TRUE(Peer.Finished()) << Peer.Error();

    Log.Work.clear();
    EXPECT_EQ(Conn.WriteFileContents(file, true), 12345);
    EXPECT_EQ(GTransmitCalls, 1);
    // What the hook transmits is not reported as work of the connection.
    EXPECT_TRUE(Log.Work.empty());
}

TEST_F(ConnectionWrite, InterceptEnabledNeedsIntercept)
{
    EXPECT_THROW(Conn.SetInterceptEnabled(true), ENyInterceptPropIsNil);
    EXPECT_FALSE(Conn.InterceptEnabled());

    Listen();
    // Taking the interceptor away also switches the flag off, so the flag is not left on with
    // nothing to call.
    Conn.SetIntercept(nullptr);
    EXPECT_FALSE(Conn.InterceptEnabled());
}

TEST_F(ConnectionWrite, LoadingAcceptsEnabledFirstAndChecksThePairAtTheEnd)
{
    Conn.BeginLoading();
    Conn.SetInterceptEnabled(true);
    Conn.SetIntercept(&Intercept);
    Conn.EndLoading();
    EXPECT_TRUE(Conn.InterceptEnabled());

    // Without an interceptor the flag is accepted during loading, but EndLoading turns it off
    // instead of raising.
    TNyTCPConnection lonely(nullptr);
    lonely.BeginLoading();
    EXPECT_NO_THROW(lonely.SetInterceptEnabled(true));
    lonely.EndLoading();
    EXPECT_FALSE(lonely.InterceptEnabled());
}

TEST_F(ConnectionWrite, DestroyedInterceptorIsDropped)
{
    auto intercept = std::make_unique<TRecordingIntercept>();
    Conn.SetIntercept(intercept.get());
    Conn.SetInterceptEnabled(true);
    // The connection has to forget the pointer by itself here; otherwise the close below could
    // call into a destroyed object.
    intercept.reset();
    EXPECT_EQ(Conn.Intercept(), nullptr);
    EXPECT_FALSE(Conn.InterceptEnabled());
    EXPECT_NO_THROW(Conn.CloseConnection());
}

} // namespace
