// The mirror's plan from two trees: what is made, sent, removed, refused and noted, in order.

#include <gtest/gtest.h>

#include <set>

#include "NyMirrorPlan.h"

namespace {
using namespace std::chrono;

// Gives hand-written source and target trees to TNyMirrorPlan::Make and compares the actions,
// refusals and notes that come back. Small builders make the entries, one table drives most of the
// cases, and Lines and Paths flatten a plan to strings so that whole lists, order included, can be
// compared. The later tests look at what the flattening drops: kinds, reasons and times. Entries
// share this one time unless a case says otherwise, so File("x") on both sides is the same file
// and a row spells out only the difference it is about.
const sys_seconds T0 = sys_days(year(2026) / 12 / 30) + hours(10);

TNyTreeEntry Folder(const std::string& path)
{
    return { path, TNyTreeKind::Folder, -1, T0 };
}
// The defaults make two files of the same path equal. A time of nullopt stands for a side that
// could not tell it, which leaves the size alone to decide.
TNyTreeEntry File(const std::string& path, int64_t size = 5, std::optional<sys_seconds> time = T0)
{
    return { path, TNyTreeKind::File, size, time };
}
TNyTreeEntry Link(const std::string& path)
{
    return { path, TNyTreeKind::Link, -1, std::nullopt };
}

// One row of the table. Refused and Noted hold paths only; Unseen comes last with a default, so
// rows without a gap in the source's walk can leave it out.
struct TPlanCase {
    const char* Name;
    std::vector<TNyTreeEntry> Source;
    std::vector<TNyTreeEntry> Target;
    TNyMirrorPlan::TSettings Settings;
    std::vector<std::string> Actions;
    std::vector<std::string> Refused;
    std::vector<std::string> Noted;
    // What the source's walk could not see whole.
    std::set<std::string> Unseen {};
};

// Each action as its step and path: "mkdir a", "get a/x" ("put" for an upload), "rm x", "rmdir a".
std::vector<std::string> Lines(const TNyMirrorPlan& plan, bool upload)
{
    std::vector<std::string> lines;
    for (const TNyMirrorAction& action : plan.Actions()) {
        // A folder's removal is the starting value, so its case below has nothing to set. A step
        // added to the enum without a case here would also be printed as "rmdir".
        const char* step = "rmdir ";
        switch (action.Step) {
        case TNyMirrorStep::MakeFolder:
            step = "mkdir ";
            break;
        case TNyMirrorStep::Transfer:
            // The action itself does not tell the direction, so the caller passes it in.
            step = upload ? "put " : "get ";
            break;
        case TNyMirrorStep::RemoveFile:
            step = "rm ";
            break;
        case TNyMirrorStep::RemoveFolder:
            break;
        }
        lines.push_back(step + action.Path);
    }
    return lines;
}

// Serves refusals and notes alike, as both lists hold the same type.
std::vector<std::string> Paths(const std::vector<TNyMirrorRefusal>& refusals)
{
    std::vector<std::string> paths;
    for (const TNyMirrorRefusal& refusal : refusals)
        paths.push_back(refusal.Path);
    return paths;
}

// The defaults already compare times: with these settings a target file one second newer than its
// source is fetched again.
const TNyMirrorPlan::TSettings Download {};
// The flags go by position: upload, send all, delete, and whether the target keeps the times it is
// given. A field put between them would silently change what these constants mean.
const TNyMirrorPlan::TSettings DownloadDelete { false, false, true, true };
const TNyMirrorPlan::TSettings DownloadAll { false, true, false, true };
// With the last flag off, a remote time only tells when the file arrived. So 30 s newer than the
// source counts as the same, while 1 s older means the source changed since and the file is sent
// again.
const TNyMirrorPlan::TSettings Upload { true, false, false, false };
const TNyMirrorPlan::TSettings UploadDelete { true, false, true, false };
}

TEST(NyMirrorPlanTest, PlansFromTheTwoTrees)
{
    // Order matters in the expected actions. Folders are made parents first, before any file goes
    // into them. Removal runs the other way: for old/deep/f, old/g and gone the files go first, in
    // the target's order, then old/deep, then old, since a folder must be empty before rmdir can
    // take it.
    const std::vector<TPlanCase> cases {
        { "everything new: folders first, parents before children, then the files",
            { Folder("a"), File("a/x"), Folder("a/c"), File("a/c/y"), Folder("empty"), File("top") }, {}, Download,
            { "mkdir a", "mkdir a/c", "mkdir empty", "get a/x", "get a/c/y", "get top" }, {}, {} },
        { "the same size and time: nothing", { Folder("a"), File("a/x") }, { Folder("a"), File("a/x") }, Download, {},
            {}, {} },
        { "another size", { File("x", 5) }, { File("x", 6) }, Download, { "get x" }, {}, {} },
        { "another time on a side that keeps times", { File("x", 5, T0) }, { File("x", 5, T0 + seconds(1)) }, Download,
            { "get x" }, {}, {} },
        { "no time on one side: the size decides", { File("x", 5, std::nullopt) }, { File("x", 5) }, Download, {}, {},
            {} },
        { "--all sends what is the same", { File("x") }, { File("x") }, DownloadAll, { "get x" }, {}, {} },
        { "upload without MFMT: a newer remote file is the same", { File("x", 5, T0) },
            { File("x", 5, T0 + seconds(30)) }, Upload, {}, {}, {} },
        { "upload without MFMT: an older remote file is sent again", { File("x", 5, T0) },
            { File("x", 5, T0 - seconds(1)) }, Upload, { "put x" }, {}, {} },
        { "--delete: files first, then folders deepest first", { File("keep") },
            { Folder("old"), Folder("old/deep"), File("old/deep/f"), File("old/g"), File("keep"), File("gone") },
            DownloadDelete, { "rm old/deep/f", "rm old/g", "rm gone", "rmdir old/deep", "rmdir old" }, {}, {} },
        { "--delete keeps what the source still has inside a kept folder", { Folder("a"), File("a/x") },
            { Folder("a"), File("a/x"), File("a/y") }, DownloadDelete, { "rm a/y" }, {}, {} },
        { "without --delete nothing goes", { File("keep") }, { File("keep"), File("gone") }, Download, {}, {}, {} },
        { "a local link in the way of a download: refused, its subtree left alone",
            { Folder("d"), File("d/x"), File("f") }, { Link("d"), Link("f") }, DownloadDelete, {}, { "d", "f" }, {} },
        { "a local link removed by --delete is the link itself", {}, { Link("l") }, DownloadDelete, { "rm l" }, {},
            {} },
        { "a local link is skipped on upload, and --delete spares what the server has there", { Link("l"), File("x") },
            { Folder("l"), File("l/inner") }, UploadDelete, { "put x" }, {}, { "l" } },
        { "a link on the server is skipped on download", { Link("l") }, {}, Download, {}, {}, { "l" } },
        { "a file against a folder: refused, the folder's contents kept", { File("a"), Folder("b") },
            { Folder("a"), File("a/in"), File("b") }, DownloadDelete, {}, { "a", "b" }, {} },
        { "--delete spares what lies below a folder the walk could not list or went no deeper into",
            { Folder("a"), Folder("a/locked"), Folder("a/deep") },
            { Folder("a"), Folder("a/locked"), File("a/locked/f"), Folder("a/locked/sub"), File("a/locked/sub/g"),
                Folder("a/deep"), Folder("a/deep/cut"), File("a/deep/cut/h"), File("a/gone") },
            DownloadDelete, { "rm a/gone" }, {}, {}, { "a/locked", "a/deep/cut" } },
        { "--delete spares a refused name's counterpart and the folders it lies in", { File("keep") },
            { File("keep"), Folder("x"), Folder("x/y"), File("x/y/odd"), File("x/other"), File("gone") }, UploadDelete,
            { "rm x/other", "rm gone" }, {}, {}, { "x/y/odd" } },
        { "--delete removes nothing when the source's root could not be read", {}, { Folder("d"), File("d/f") },
            UploadDelete, {}, {}, {}, { "" } },
    };
    for (const TPlanCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Unseen paths limit what --delete may remove. With "a/deep/cut" unseen its file h stays,
        // yet "a/gone" goes, because a itself was listed. With "x/y/odd" unseen, x and x/y stay as
        // well, since they still hold it, but "x/other" goes. The empty path is the root, so it
        // spares the whole target.
        const TNyMirrorPlan plan = TNyMirrorPlan::Make(c.Source, c.Target, c.Settings, c.Unseen);
        EXPECT_EQ(Lines(plan, c.Settings.Upload), c.Actions);
        EXPECT_EQ(Paths(plan.Refusals()), c.Refused);
        EXPECT_EQ(Paths(plan.Notes()), c.Noted);
    }
}

TEST(NyMirrorPlanTest, RefusalsCarryTheSideTheyAreAboutAndTheirReason)
{
    const auto download = TNyMirrorPlan::Make({ File("f") }, { Link("f") }, Download);
    // Stops the test here if the count is off, as indexing an empty list below would be undefined.
    ASSERT_EQ(download.Refusals().size(), 1u);
    EXPECT_EQ(download.Refusals()[0].Kind, TNyFailureKind::Local);
    EXPECT_EQ(download.Refusals()[0].Reason, TNyMirrorReason::TargetLink);
    // The two entries clash crosswise: f is a file where the server has a folder, d the reverse.
    // Refusals follow the source's order, so f is checked first.
    const auto upload = TNyMirrorPlan::Make({ File("f"), Folder("d") }, { Folder("f"), File("d") }, Upload);
    ASSERT_EQ(upload.Refusals().size(), 2u);
    // The obstacle lies on the server here, hence Refused, where the local link above gave Local.
    EXPECT_EQ(upload.Refusals()[0].Kind, TNyFailureKind::Refused);
    EXPECT_EQ(upload.Refusals()[0].Reason, TNyMirrorReason::FolderWhereFile);
    EXPECT_EQ(upload.Refusals()[1].Kind, TNyFailureKind::Refused);
    EXPECT_EQ(upload.Refusals()[1].Reason, TNyMirrorReason::FileWhereFolder);
}

// A link of the source is noted, not refused: it is no failure.
TEST(NyMirrorPlanTest, ASkippedLinkIsANoteOfNoFailureKind)
{
    const auto plan = TNyMirrorPlan::Make({ Link("l") }, {}, Upload);
    EXPECT_TRUE(plan.Refusals().empty());
    ASSERT_EQ(plan.Notes().size(), 1u);
    EXPECT_EQ(plan.Notes()[0].Reason, TNyMirrorReason::SourceLink);
    // The kind is optional: refusals carry one, a note has none.
    EXPECT_EQ(plan.Notes()[0].Kind, std::nullopt);
}

TEST(NyMirrorPlanTest, ATransferCarriesTheSourceTime)
{
    // The carriage return shows that the plan hands a path on unchanged. Names are judged earlier,
    // by the walks that build the trees.
    const auto plan = TNyMirrorPlan::Make({ File("a\rb", 5, T0) }, {}, Upload);
    ASSERT_EQ(plan.Actions().size(), 1u);
    EXPECT_EQ(plan.Actions()[0].Path, "a\rb");
    EXPECT_EQ(plan.Actions()[0].Modified, T0);
}
