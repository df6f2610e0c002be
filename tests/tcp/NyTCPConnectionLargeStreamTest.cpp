// A read until the peer closes is not capped at 2 GiB: 5 GiB arrive byte-exact
// and the work totals pass 2^32. The bytes are made and checked on the fly.

#include <gtest/gtest.h>

#include "BytePattern.h"
#include "ConnectionFixture.h"

namespace {

// A stream that keeps nothing: every write must be the byte pattern at its offset.
class TPatternCheckingStream : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    void Write(const void* buffer, int64_t count) override
    {
        if (Mismatch < 0) {
            int64_t at = TBytePattern::FirstMismatch(
                static_cast<uint64_t>(FPosition), static_cast<const char*>(buffer), static_cast<size_t>(count));
            if (at >= 0)
                Mismatch = FPosition + at;
        }
        FPosition += count;
        FSize = std::max(FSize, FPosition);
    }
    int64_t Size() const override { return FSize; }
    void SetSize(int64_t size) override
    {
        FSize = size;
        FPosition = std::min(FPosition, size);
    }
    int64_t Position() const override { return FPosition; }
    void SetPosition(int64_t position) override { FPosition = position; }

    int64_t Mismatch = -1;

private:
    int64_t FSize = 0;
    int64_t FPosition = 0;
};

TEST(ConnectionLargeStream, FiveGiBUntilClose)
{
    const int64_t total = int64_t(5) << 30;
    TNyTCPConnection conn(nullptr);
    int64_t begins = 0, ends = 0, lastWork = 0;
    conn.OnWorkBegin = [&](TComponent*, TWorkMode, int64_t) { ++begins; };
    conn.OnWork = [&](TComponent*, TWorkMode, int64_t count) { lastWork = count; };
    conn.OnWorkEnd = [&](TComponent*, TWorkMode) { ++ends; };
    TScriptedPeer peer;
    peer.SendPattern(static_cast<uint64_t>(total)).Close();
    peer.Start();
    ConnectToPeer(conn, peer.Port());

    TPatternCheckingStream stream;
    conn.ReadToStream(stream, -1, true);
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(stream.Position(), total);
    EXPECT_EQ(stream.Size(), total);
    EXPECT_EQ(stream.Mismatch, -1);
    EXPECT_EQ(lastWork, total);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
}

} // namespace
