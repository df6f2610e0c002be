// The policy for an existing download target as both programs follow it,
// against pyftpdlib: each row is a local target (nothing, a file longer,
// shorter or as long as the remote file, a FIFO, a device, a folder, a
// NAME.part beside it), each column a rule: nyftp's refuse (no option),
// replace (--overwrite) and resume (--continue), and the window asked,
// answering Replace, Resume and Cancel. Replace and Resume end the same in
// both programs: the same files, the same failure text.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include <QLineEdit>

#include "BytePattern.h"
#include "FtpServerFixture.h"
#include "NyFtpRunner.h"
#include "NyFtpServerCase.h"
#include "TempDir.h"
#include "WindowTest.h"

namespace {
namespace fs = std::filesystem;

constexpr size_t RemoteSize = 1000;
const char* const RemoteName = "t.bin";

std::string RemoteBytes()
{
    return TBytePattern::Bytes(0, RemoteSize);
}

enum class TTarget { Missing, Longer, Shorter, Equal, Fifo, Device, Folder, PartialBeside };

// What became of the target: "missing", "fifo", "device", "folder", "remote" (the
// remote file's bytes), "before" (as it was), else its length; whether NAME.part
// stands beside it; the failure's text ({f}: the target as the program names it)
// and nyftp's exit status.
struct TOutcome {
    std::string Target;
    bool Part = false;
    std::string Failure {};
    int Status = 0;
};

bool operator==(const TOutcome& a, const TOutcome& b)
{
    return a.Target == b.Target && a.Part == b.Part && a.Failure == b.Failure;
}

std::ostream& operator<<(std::ostream& out, const TOutcome& outcome)
{
    return out << outcome.Target << (outcome.Part ? " +part" : "") << " [" << outcome.Failure << "]";
}

struct TFrontEndRow {
    const char* Name;
    TTarget Target;
    TOutcome Refuse;
    // nyftp --overwrite, and the window answered Replace.
    TOutcome Replace;
    // nyftp --continue, and the window answered Resume where it offers that.
    TOutcome Resume;
    // The window asks at all, and offers Resume.
    bool Asked;
    bool Offered;
    TOutcome Cancel;
};

void PrintTo(const TFrontEndRow& row, std::ostream* out)
{
    *out << row.Name;
}

const std::string Exists = "Destination file already exists.";

// Where the target lies: in a column's own folder, as every program that got it wrong would
// replace the system's own device.
fs::path TargetIn(const fs::path& folder, TTarget)
{
    return folder / RemoteName;
}

std::string Before(TTarget target)
{
    switch (target) {
    case TTarget::Longer:
        return RemoteBytes() + std::string(200, 'x');
    case TTarget::Shorter:
    case TTarget::PartialBeside:
        return RemoteBytes().substr(0, 400);
    case TTarget::Equal:
        return RemoteBytes();
    default:
        return {};
    }
}

void Make(const fs::path& folder, TTarget target)
{
    fs::create_directories(folder);
    const fs::path path = TargetIn(folder, target);
    switch (target) {
    case TTarget::Longer:
    case TTarget::Shorter:
    case TTarget::Equal:
        WriteWholeFile(path, Before(target));
        break;
    case TTarget::PartialBeside:
        WriteWholeFile(path.string() + ".part", Before(target));
        break;
    case TTarget::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case TTarget::Device:
        // A node of the null device, 1:3, that only this folder holds.
        ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0) << std::strerror(errno);
        break;
    case TTarget::Folder:
        fs::create_directory(path);
        break;
    case TTarget::Missing:
        break;
    }
}

TOutcome Found(const fs::path& folder, TTarget target)
{
    const fs::path path = TargetIn(folder, target);
    TOutcome outcome;
    outcome.Part = fs::exists(fs::symlink_status(path.string() + ".part"));
    const fs::file_status status = fs::symlink_status(path);
    if (!fs::exists(status))
        outcome.Target = "missing";
    else if (fs::is_fifo(status))
        outcome.Target = "fifo";
    else if (fs::is_character_file(status))
        outcome.Target = "device";
    else if (fs::is_directory(status))
        outcome.Target = "folder";
    else if (const std::string bytes = ReadWholeFile(path); bytes == RemoteBytes())
        outcome.Target = "remote";
    else if (bytes == Before(target))
        outcome.Target = "before";
    else
        outcome.Target = std::to_string(bytes.size()) + " bytes";
    return outcome;
}

// The expected outcome with {f} named as the program names the target.
TOutcome Named(TOutcome outcome, const std::string& name)
{
    for (size_t at; (at = outcome.Failure.find("{f}")) != std::string::npos;)
        outcome.Failure.replace(at, 3, name);
    return outcome;
}

class NyTargetFrontEndsTest : public TWindowTest, public ::testing::WithParamInterface<TFrontEndRow> {
protected:
    static TFtpServerFixture& Server() { return TFtpServerFixture::Shared(); }

    TOutcome RunNyFtp(const std::string& column, const std::vector<std::string>& options)
    {
        const TTarget target = GetParam().Target;
        const fs::path folder = FLocal / ("nyftp-" + column);
        Make(folder, target);
        std::vector<std::string> arguments = options;
        arguments.push_back("get");
        arguments.push_back(TNyFtpServerCase::Of(Server()).UrlBase + "/" + RemoteName);
        const TNyFtpRun run = ::RunNyFtp(arguments, folder);
        TOutcome outcome = Found(folder, target);
        outcome.Status = run.ExitStatus;
        const std::string prefix = std::string("nyftp: get /") + RemoteName + ": ";
        if (run.ExitStatus != 0) {
            EXPECT_EQ(run.Err.rfind(prefix, 0), 0u) << run.Err;
            if (run.Err.rfind(prefix, 0) == 0 && !run.Err.empty())
                outcome.Failure = run.Err.substr(prefix.size(), run.Err.size() - prefix.size() - 1);
        } else {
            EXPECT_EQ(run.Err, "");
        }
        return outcome;
    }

    void Connect()
    {
        Control<QLineEdit>("FtpServerEdit")
            ->setText(QString::fromStdString("127.0.0.1:" + std::to_string(Server().Port())));
        Control<QLineEdit>("UserIDEdit")->setText(QString::fromLatin1(TFtpServerFixture::User()));
        Control<QLineEdit>("PasswordEdit")->setText(QString::fromLatin1(TFtpServerFixture::Password()));
        Click("ConnectButton");
        ASSERT_GE(RowOf(RemoteName), 0);
    }

    // The window's download into the column's folder, the question answered `answer`.
    TOutcome RunWindow(const std::string& column, TResumeChoice answer, bool expectTransfer)
    {
        const TFrontEndRow& row = GetParam();
        const fs::path folder = FLocal / ("window-" + column);
        Make(folder, row.Target);
        FDialogs->SaveAnswers.push_back(TargetIn(folder, row.Target).string());
        if (row.Offered)
            FDialogs->ResumeAnswers.push_back(answer);
        else
            FDialogs->ReplaceAnswers.push_back(answer == TResumeChoice::Replace);
        const size_t resumeQuestions = FDialogs->ResumeQuestions.size();
        const size_t replaceQuestions = FDialogs->ReplaceQuestions.size();
        const size_t boxes = FDialogs->Exceptions.size();
        Listing()->setCurrentIndex(Model()->index(RowOf(RemoteName), TRemoteListingModel::NameColumn));
        Click("DownloadButton");
        const size_t asked
            = FDialogs->ResumeQuestions.size() - resumeQuestions + FDialogs->ReplaceQuestions.size() - replaceQuestions;
        EXPECT_EQ(asked, row.Asked ? 1u : 0u) << column;
        EXPECT_EQ(FDialogs->ResumeQuestions.size() - resumeQuestions, row.Offered ? 1u : 0u) << column;
        FDialogs->ResumeAnswers.clear();
        FDialogs->ReplaceAnswers.clear();
        TOutcome outcome = Found(folder, row.Target);
        if (FDialogs->Exceptions.size() > boxes)
            outcome.Failure = FDialogs->Exceptions.back();
        else if (expectTransfer)
            // A download that did not come whole is never shown as complete.
            EXPECT_EQ(FWindow->StatusPanelText(1).toStdString(), "Transfer complete.") << column;
        return outcome;
    }

    std::string WindowName(const std::string& column) const
    {
        return TargetIn(FLocal / ("window-" + column), GetParam().Target).string();
    }
    static std::string ToolName() { return RemoteName; }
};

TEST_P(NyTargetFrontEndsTest, BothProgramsEndAlike)
{
    const TFrontEndRow& row = GetParam();
    if (row.Target == TTarget::Device && ::geteuid() != 0)
        GTEST_SKIP() << "a device node of the test's own needs root";
    Server().WriteFile(RemoteName, RemoteBytes());

    const TOutcome refused = RunNyFtp("refuse", {});
    EXPECT_EQ(refused, Named(row.Refuse, ToolName())) << "nyftp, no option";
    EXPECT_EQ(refused.Status, row.Refuse.Status);
    const TOutcome replaced = RunNyFtp("replace", { "--overwrite" });
    EXPECT_EQ(replaced, Named(row.Replace, ToolName())) << "nyftp --overwrite";
    EXPECT_EQ(replaced.Status, row.Replace.Status);
    const TOutcome resumed = RunNyFtp("resume", { "--continue" });
    EXPECT_EQ(resumed, Named(row.Resume, ToolName())) << "nyftp --continue";
    EXPECT_EQ(resumed.Status, row.Resume.Status);

    Connect();
    const bool transfers = row.Replace.Failure.empty();
    EXPECT_EQ(RunWindow("replace", TResumeChoice::Replace, transfers), Named(row.Replace, WindowName("replace")))
        << "window, Replace";
    if (row.Offered) {
        EXPECT_EQ(RunWindow("resume", TResumeChoice::Resume, true), Named(row.Resume, WindowName("resume")))
            << "window, Resume";
    }
    EXPECT_EQ(
        RunWindow("cancel", TResumeChoice::Cancel, !row.Asked && transfers), Named(row.Cancel, WindowName("cancel")))
        << "window, Cancel";
}

const TOutcome Whole { "remote" };

INSTANTIATE_TEST_SUITE_P(Targets, NyTargetFrontEndsTest,
    ::testing::Values(TFrontEndRow { "Missing", TTarget::Missing, Whole, Whole, Whole, false, false, Whole },
        TFrontEndRow { "Longer", TTarget::Longer, { "before", false, Exists, 3 }, Whole,
            { "before", false, "cannot continue: {f} holds 1200 bytes, more than the remote file's 1000", 3 }, true,
            false, { "before" } },
        TFrontEndRow {
            "Shorter", TTarget::Shorter, { "before", false, Exists, 3 }, Whole, Whole, true, true, { "before" } },
        // As long as the remote file: a resume has nothing to fetch.
        TFrontEndRow {
            "Equal", TTarget::Equal, { "remote", false, Exists, 3 }, Whole, Whole, true, false, { "remote" } },
        // Written into as they stand, never replaced by a file, never resumed.
        TFrontEndRow { "Fifo", TTarget::Fifo, { "fifo", false, Exists, 3 }, { "fifo" },
            { "fifo", false, "cannot continue {f}: not a regular file", 2 }, true, false, { "fifo" } },
        TFrontEndRow { "Device", TTarget::Device, { "device", false, Exists, 3 }, { "device" },
            { "device", false, "cannot continue {f}: not a regular file", 2 }, true, false, { "device" } },
        // Never written, and refused before anything is sent.
        TFrontEndRow { "Folder", TTarget::Folder, { "folder", false, Exists, 3 },
            { "folder", false, "{f} is a directory", 3 },
            { "folder", false, "cannot continue {f}: not a regular file", 2 }, false, false,
            { "folder", false, "{f} is a directory", 3 } },
        // What an earlier download kept: a resume goes on with it, a whole download removes it.
        TFrontEndRow { "PartialBeside", TTarget::PartialBeside, Whole, Whole, Whole, true, true, { "missing", true } }),
    [](const ::testing::TestParamInfo<TFrontEndRow>& info) { return std::string(info.param.Name); });
}
