// The policy for an existing target as one table: what stands at the target
// (nothing, a file longer, shorter or as long as the source, a device, a
// FIFO, a folder, a NAME.part beside it) against each rule, and under Ask
// each answer, with the question the prompt was put.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NyFailure.h"
#include "NyPartFile.h"
#include "NyTargetPolicy.h"

namespace {
using K = TNyTargetKind;
constexpr auto Down = TNyTransferDirection::Download;
constexpr auto Up = TNyTransferDirection::Upload;

class TAnswering : public TNyTargetPrompt {
public:
    explicit TAnswering(TNyTargetAnswer answer)
        : FAnswer(answer)
    {
    }
    TNyTargetAnswer Ask(const TNyTargetQuestion& question) override
    {
        Asked.push_back(question.Target + " " + std::to_string(question.TargetSize) + "/"
            + std::to_string(question.SourceSize) + (question.Resumable ? " resumable" : "")
            + (question.Special ? " special" : "")
            + (question.Direction == TNyTransferDirection::Upload ? " upload" : ""));
        return FAnswer;
    }
    std::vector<std::string> Asked;

private:
    TNyTargetAnswer FAnswer;
};

std::string Describe(const TNyTargetAction& action)
{
    switch (action.Step) {
    case TNyTargetStep::WriteNew:
        return "new";
    case TNyTargetStep::Replace:
        return "replace";
    case TNyTargetStep::Resume:
        return "resume " + action.ResumeFile + " " + std::to_string(action.Offset);
    case TNyTargetStep::WriteStraight:
        return "straight";
    case TNyTargetStep::Skip:
        return "skip";
    case TNyTargetStep::Cancel:
        return "cancel";
    case TNyTargetStep::Refuse:
        break;
    }
    try {
        action.RaiseRefusal();
    } catch (const ENyFTPFileAlreadyExists& error) {
        return std::string("exists: ") + error.what();
    } catch (const ENyTransferUsageError& error) {
        return std::string("usage: ") + error.what();
    } catch (const ENyTransferLocalError& error) {
        return std::string("local: ") + error.what();
    }
    return "refused without a failure";
}

struct TTargetRow {
    const char* Name;
    TNyTransferDirection Direction;
    TNyTargetState State;
    int64_t SourceSize;
    // The step of each rule: Refuse, Replace, Resume, Resume with resumeReplaces, then Ask
    // answered Replace, Resume, Skip and Cancel.
    std::vector<std::string> Steps;
    // The question Ask puts, whatever the answer; empty: none.
    std::string Question;
};

void PrintTo(const TTargetRow& row, std::ostream* out)
{
    *out << row.Name;
}

TNyTargetState File(int64_t size, int64_t partial = -1)
{
    return { K::File, size, std::nullopt, partial };
}
TNyTargetState Of(K kind, int64_t partial = -1)
{
    return { kind, -1, std::nullopt, partial };
}

const std::string Exists = "exists: Destination file already exists.";
const std::string NotRegular = "usage: cannot continue f: not a regular file";
const std::string Folder = "local: f is a directory";

class NyTargetPolicyTest : public ::testing::TestWithParam<TTargetRow> { };

TEST_P(NyTargetPolicyTest, GivesTheStepOfEachRuleAndAnswer)
{
    const TTargetRow& row = GetParam();
    ASSERT_EQ(row.Steps.size(), 8u);
    const auto decide = [&](const TNyTargetPolicy& policy) {
        return Describe(policy.Decide(row.Direction, "f", row.State, row.SourceSize));
    };
    EXPECT_EQ(decide(TNyTargetPolicy(TNyTargetRule::Refuse)), row.Steps[0]) << "refuse";
    EXPECT_EQ(decide(TNyTargetPolicy(TNyTargetRule::Replace)), row.Steps[1]) << "replace";
    EXPECT_EQ(decide(TNyTargetPolicy(TNyTargetRule::Resume)), row.Steps[2]) << "resume";
    EXPECT_EQ(decide(TNyTargetPolicy(TNyTargetRule::Resume, nullptr, true)), row.Steps[3]) << "resume, replacing";
    const TNyTargetAnswer answers[]
        = { TNyTargetAnswer::Replace, TNyTargetAnswer::Resume, TNyTargetAnswer::Skip, TNyTargetAnswer::Cancel };
    for (size_t i = 0; i < 4; ++i) {
        TAnswering prompt(answers[i]);
        EXPECT_EQ(decide(TNyTargetPolicy(TNyTargetRule::Ask, &prompt)), row.Steps[4 + i]) << "ask, answer " << i;
        EXPECT_EQ(prompt.Asked, row.Question.empty() ? std::vector<std::string> {} : std::vector { row.Question })
            << "ask, answer " << i;
    }
}

const std::string TooLongPart = "local: cannot continue: f.part holds 1200 bytes, more than the remote file's 1000";

INSTANTIATE_TEST_SUITE_P(Targets, NyTargetPolicyTest,
    ::testing::Values(TTargetRow { "DownloadNew", Down, Of(K::Missing), 1000,
                          { "new", "new", "new", "new", "new", "new", "new", "new" }, "" },
        TTargetRow { "DownloadOntoLonger", Down, File(1200), 1000,
            { Exists, "replace", "local: cannot continue: f holds 1200 bytes, more than the remote file's 1000",
                "local: cannot continue: f holds 1200 bytes, more than the remote file's 1000", "replace", "skip",
                "skip", "cancel" },
            "f 1200/1000" },
        TTargetRow { "DownloadOntoShorter", Down, File(400), 1000,
            { Exists, "replace", "resume f 400", "resume f 400", "replace", "resume f 400", "skip", "cancel" },
            "f 400/1000 resumable" },
        TTargetRow { "DownloadOntoEmpty", Down, File(0), 1000,
            { Exists, "replace", "resume f 0", "resume f 0", "replace", "resume f 0", "skip", "cancel" },
            "f 0/1000 resumable" },
        // As long as the source: a resume has nothing to add, and Ask offers none.
        TTargetRow { "DownloadOntoEqual", Down, File(1000), 1000,
            { Exists, "replace", "resume f 1000", "resume f 1000", "replace", "skip", "skip", "cancel" },
            "f 1000/1000" },
        // Without the source's size no resume is offered; one asked for goes on from the file's end.
        TTargetRow { "DownloadWithoutSize", Down, File(400), -1,
            { Exists, "replace", "resume f 400", "resume f 400", "replace", "skip", "skip", "cancel" }, "f 400/-1" },
        TTargetRow { "DownloadOntoDevice", Down, Of(K::Device), 1000,
            { Exists, "straight", NotRegular, NotRegular, "straight", "skip", "skip", "cancel" }, "f -1/1000 special" },
        TTargetRow { "DownloadOntoFifo", Down, Of(K::Fifo), 1000,
            { Exists, "straight", NotRegular, NotRegular, "straight", "skip", "skip", "cancel" }, "f -1/1000 special" },
        TTargetRow { "DownloadOntoFolder", Down, Of(K::Folder), 1000,
            { Exists, Folder, NotRegular, NotRegular, Folder, Folder, Folder, Folder }, "" },
        // A NAME.part beside a missing target: a resume goes on with it.
        TTargetRow { "DownloadWithPartial", Down, Of(K::Missing, 400), 1000,
            { "new", "new", "resume f.part 400", "resume f.part 400", "new", "resume f.part 400", "skip", "cancel" },
            "f.part 400/1000 resumable" },
        // ... and beside a target that exists, which it would replace once whole.
        TTargetRow { "DownloadWithPartialOntoFile", Down, File(1000, 400), 1000,
            { Exists, "replace", Exists, "resume f.part 400", "replace", "resume f.part 400", "skip", "cancel" },
            "f.part 400/1000 resumable" },
        // A partial longer than the source is none of it: Ask leaves it to be replaced.
        TTargetRow { "DownloadWithLongerPartial", Down, Of(K::Missing, 1200), 1000,
            { "new", "new", TooLongPart, TooLongPart, "new", "new", "new", "new" }, "" },
        TTargetRow { "DownloadWithLongerPartialOntoFile", Down, File(400, 1200), 1000,
            { Exists, "replace", TooLongPart, TooLongPart, "replace", "resume f 400", "skip", "cancel" },
            "f 400/1000 resumable" },
        TTargetRow {
            "UploadNew", Up, Of(K::Missing), 1000, { "new", "new", "new", "new", "new", "new", "new", "new" }, "" },
        TTargetRow { "UploadOntoShorter", Up, File(400), 1000,
            { Exists, "replace", "resume f 400", "resume f 400", "replace", "resume f 400", "skip", "cancel" },
            "f 400/1000 resumable upload" },
        // An empty remote file: a resume from 0 is the whole file, so Ask offers none.
        TTargetRow { "UploadOntoEmpty", Up, File(0), 1000,
            { Exists, "replace", "resume f 0", "resume f 0", "replace", "skip", "skip", "cancel" }, "f 0/1000 upload" },
        TTargetRow { "UploadOntoEqual", Up, File(1000), 1000,
            { Exists, "replace", "resume f 1000", "resume f 1000", "replace", "skip", "skip", "cancel" },
            "f 1000/1000 upload" },
        TTargetRow { "UploadOntoLonger", Up, File(1200), 1000,
            { Exists, "replace",
                "local: cannot continue: the remote file holds 1200 bytes, more than the local file's 1000",
                "local: cannot continue: the remote file holds 1200 bytes, more than the local file's 1000", "replace",
                "skip", "skip", "cancel" },
            "f 1200/1000 upload" },
        // A remote file the server gives no size of: the whole file goes.
        TTargetRow { "UploadOntoFileWithoutSize", Up, File(-1), 1000,
            { Exists, "replace", "replace", "replace", "replace", "skip", "skip", "cancel" }, "f -1/1000 upload" }),
    [](const ::testing::TestParamInfo<TTargetRow>& info) { return std::string(info.param.Name); });

// Once the size is known, a resume chosen before it is checked again.
TEST(NyTargetPolicy, AResumeLongerThanTheSourceDoesNotFit)
{
    EXPECT_NO_THROW(TNyTargetPolicy::CheckResumeFits(Down, "f.part", 1000, 1000));
    EXPECT_NO_THROW(TNyTargetPolicy::CheckResumeFits(Down, "f.part", 1200, -1));
    EXPECT_THROW(TNyTargetPolicy::CheckResumeFits(Down, "f.part", 1001, 1000), ENyTransferLocalError);
    EXPECT_THROW(TNyTargetPolicy::CheckResumeFits(Up, "f", 1001, 1000), ENyTransferLocalError);
}

// The size check that every download's end goes through.
TEST(NyTargetPolicy, ADownloadShortOfTheSizeIsIncomplete)
{
    struct TCase {
        int64_t Received;
        int64_t Announced;
        const char* KeptAs;
        const char* Message; // nullptr: whole
    };
    for (const TCase& row :
        std::vector<TCase> { { 10, 20, "f.part", "Download incomplete: 10 of 20 bytes, kept as f.part" },
            { 0, 20, "", "Download incomplete: 0 of 20 bytes" }, { 20, 20, "f.part", nullptr },
            { 21, 20, "f.part", nullptr }, { 0, -1, "", nullptr } }) {
        try {
            TNyPartFile::CheckWhole(row.Received, row.Announced, row.KeptAs);
            EXPECT_EQ(row.Message, nullptr) << row.Received << " of " << row.Announced;
        } catch (const ENyFTPIncompleteDownload& error) {
            ASSERT_NE(row.Message, nullptr) << row.Received << " of " << row.Announced;
            EXPECT_STREQ(error.what(), row.Message);
            EXPECT_EQ(TNyFailure::Of(std::current_exception(), false).Kind, TNyFailureKind::Transient);
        }
    }
}
}
