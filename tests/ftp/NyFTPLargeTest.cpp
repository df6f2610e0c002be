// Transfers past the 2 GiB mark: a 3 GiB upload and download through the
// component against the loopback server, checked byte for byte. They take
// minutes and several GiB of disk, so they run only with NY_LARGE_TESTS=1
// (tests/ftp/large-transfer.sh sets it).

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BytePattern.h"
#include "FileStream.h"
#include "FtpServerFixture.h"
#include "NyFTP.h"
#include "TempDir.h"

namespace {

constexpr int64_t LargeSize = int64_t(3) << 30;

// A read-only stream of `size` pattern bytes, made as it is read.
class TPatternStream : public TStream {
public:
    explicit TPatternStream(int64_t size)
        : FSize(size)
    {
    }
    int64_t Read(void* buffer, int64_t count) override
    {
        int64_t done = 0;
        char* out = static_cast<char*>(buffer);
        while (done < count && FPosition < FSize) {
            const size_t piece = static_cast<size_t>(
                std::min<int64_t>({ count - done, FSize - FPosition, int64_t(TBytePattern::MaxWindow) }));
            const std::string_view window = TBytePattern::Window(static_cast<uint64_t>(FPosition), piece);
            std::copy(window.begin(), window.end(), out + done);
            done += static_cast<int64_t>(piece);
            FPosition += static_cast<int64_t>(piece);
        }
        return done;
    }
    void Write(const void*, int64_t) override { throw EWriteError("read-only"); }
    int64_t Size() const override { return FSize; }
    void SetSize(int64_t) override { throw EWriteError("read-only"); }
    int64_t Position() const override { return FPosition; }
    void SetPosition(int64_t position) override { FPosition = position; }

private:
    int64_t FSize;
    int64_t FPosition = 0;
};

// The offset of the first byte of the file that differs from the pattern
// (the file's size when it is shorter, -1 when all match and the size is right).
int64_t PatternMismatch(const std::filesystem::path& file, int64_t size)
{
    TFileStream stream(file, TFileStream::TMode::fmOpenRead);
    std::vector<char> block(TBytePattern::MaxWindow);
    int64_t offset = 0;
    while (offset < size) {
        const int64_t got = stream.Read(block.data(), static_cast<int64_t>(block.size()));
        if (got == 0)
            return offset;
        const int64_t bad = TBytePattern::FirstMismatch(
            static_cast<uint64_t>(offset), block.data(), static_cast<size_t>(std::min(got, size - offset)));
        if (bad >= 0)
            return bad;
        offset += got;
    }
    return stream.Size() == size ? -1 : size;
}

class FTPLargeTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        const char* enabled = std::getenv("NY_LARGE_TESTS");
        if (!enabled || std::string(enabled) != "1")
            GTEST_SKIP() << "set NY_LARGE_TESTS=1 to run the 3 GiB transfers";
    }
};

TEST_P(FTPLargeTest, ThreeGiBUpAndDownByteExact)
{
    TFtpServerFixture server;
    TTempDir local;
    TNyFTP ftp(nullptr);
    ftp.Host = TFtpServerFixture::Host();
    ftp.Port = server.Port();
    ftp.User = TFtpServerFixture::User();
    ftp.Password = TFtpServerFixture::Password();
    ftp.Passive = GetParam();
    int64_t begun = -1;
    int64_t done = 0;
    ftp.OnWorkBegin = [&](TComponent*, TWorkMode, int64_t max) { begun = max; };
    ftp.OnWork = [&](TComponent*, TWorkMode, int64_t count) { done = count; };
    ftp.OpenSession(true);

    TPatternStream source(LargeSize);
    ftp.UploadFromStream(source, "large.bin", false);
    EXPECT_EQ(begun, LargeSize);
    EXPECT_EQ(done, LargeSize);
    EXPECT_EQ(ftp.QueryFileSize("large.bin"), LargeSize);
    EXPECT_EQ(PatternMismatch(server.PathOf("large.bin"), LargeSize), -1);

    done = 0;
    ftp.DownloadToFile("large.bin", local / "large.bin", false);
    EXPECT_EQ(begun, 0);
    EXPECT_EQ(done, LargeSize);
    EXPECT_EQ(std::filesystem::file_size(local / "large.bin"), static_cast<uintmax_t>(LargeSize));
    EXPECT_EQ(PatternMismatch(local / "large.bin", LargeSize), -1);
    ftp.EndSession();
}

INSTANTIATE_TEST_SUITE_P(Modes, FTPLargeTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Passive" : "Active"; });

}
