// The end of a resumed download: whole, short, or the whole file sent again
// after the restart by a server that took the offset and ignored it.

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "BytePattern.h"
#include "NyPartFile.h"
#include "TempDir.h"

namespace {
struct TResumedCase {
    const char* Name;
    // The partial's length before the resume, and what it held after.
    int64_t Offset;
    int64_t After;
    // SIZE's answer; -1: none.
    int64_t Announced;
    enum class TEnd { Whole, Short, IgnoredRestart } End;
};

class NyPartFileResumedTest : public ::testing::TestWithParam<TResumedCase> { };

TEST_P(NyPartFileResumedTest, TheResumedPartialBecomesTheTargetOnlyWhenWhole)
{
    const TResumedCase& row = GetParam();
    TTempDir dir;
    const std::string target = (dir / "f").string();
    const std::string partial = TNyPartFile::PartialName(target);
    WriteWholeFile(partial, TBytePattern::Bytes(0, row.After));
    using TEnd = TResumedCase::TEnd;
    switch (row.End) {
    case TEnd::Whole:
        TNyPartFile::FinishResumed(partial, target, row.Announced, row.Offset);
        EXPECT_EQ(std::filesystem::file_size(target), static_cast<uintmax_t>(row.After));
        EXPECT_FALSE(std::filesystem::exists(partial));
        break;
    case TEnd::Short:
        EXPECT_THROW(TNyPartFile::FinishResumed(partial, target, row.Announced, row.Offset), ENyFTPIncompleteDownload);
        EXPECT_EQ(std::filesystem::file_size(partial), static_cast<uintmax_t>(row.After));
        EXPECT_FALSE(std::filesystem::exists(target));
        break;
    case TEnd::IgnoredRestart:
        EXPECT_THROW(TNyPartFile::FinishResumed(partial, target, row.Announced, row.Offset), ENyFTPResumeIgnored);
        // Cut back to what it held: its head stays good for a plain download.
        EXPECT_TRUE(ReadWholeFile(partial) == TBytePattern::Bytes(0, row.Offset));
        EXPECT_FALSE(std::filesystem::exists(target));
        break;
    }
}

using TEnd = TResumedCase::TEnd;
INSTANTIATE_TEST_SUITE_P(Ends, NyPartFileResumedTest,
    ::testing::Values(TResumedCase { "Whole", 400, 1000, 1000, TEnd::Whole },
        TResumedCase { "Short", 400, 900, 1000, TEnd::Short },
        // The file grew on the server by less than the partial: still the rest of it.
        TResumedCase { "GrewALittle", 400, 1399, 1000, TEnd::Whole },
        TResumedCase { "SentFromTheStart", 400, 1400, 1000, TEnd::IgnoredRestart },
        TResumedCase { "SentFromTheStartAndMore", 400, 1500, 1000, TEnd::IgnoredRestart },
        // Without a size nothing can be told.
        TResumedCase { "NoSize", 400, 1400, -1, TEnd::Whole },
        TResumedCase { "NothingResumed", 0, 1000, 1000, TEnd::Whole }),
    [](const ::testing::TestParamInfo<TResumedCase>& info) { return info.param.Name; });
} // namespace
