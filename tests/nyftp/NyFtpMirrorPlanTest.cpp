// The mirror's plan from two trees: what is made, sent, removed, refused and noted, in order.

#include <gtest/gtest.h>

#include <set>

#include "NyFtpErrors.h"
#include "NyFtpMirrorPlan.h"

namespace {
using namespace std::chrono;

// A fixed moment in whole seconds, so the cases can shift it by one second and get the same result
// on each run.
const sys_seconds T0 = sys_days(year(2026) / 12 / 30) + hours(10);

// A folder carries -1 in place of a size.
TNyFtpTreeEntry Folder(const std::string& path)
{
    return { path, TNyFtpTreeKind::Folder, -1, T0 };
}
// With the defaults, two entries of the same path are equal in size and time, so a case spells out
// only what should differ. Passing nullopt stands for a side that gave no time.
TNyFtpTreeEntry File(const std::string& path, int64_t size = 5, std::optional<sys_seconds> time = T0)
{
    return { path, TNyFtpTreeKind::File, size, time };
}
// A link has neither size nor time, so the plan has nothing but its kind and path to go by.
TNyFtpTreeEntry Link(const std::string& path)
{
    return { path, TNyFtpTreeKind::Link, -1, std::nullopt };
}

// One row of the table: two trees and the settings go in, and the expected lines and paths come
// out. The rows fill the members by position, so a new member belongs at the end with a default,
// as Unseen has, or the existing rows shift.
struct TPlanCase {
    const char* Name;
    std::vector<TNyFtpTreeEntry> Source;
    std::vector<TNyFtpTreeEntry> Target;
    TNyFtpMirrorPlan::TSettings Settings;
    std::vector<std::string> Actions;
    std::vector<std::string> Refused;
    std::vector<std::string> Noted;
    // What the source's walk could not see whole.
    std::set<std::string> Unseen {};
};

// Turns the actions into text in plan order, so a case checks the order as well as the content.
std::vector<std::string> Lines(const TNyFtpMirrorPlan& plan, bool upload)
{
    std::vector<std::string> lines;
    for (const TNyFtpMirrorAction& action : plan.Actions())
        lines.push_back(TNyFtpMirrorPlan::Describe(action, upload));
    return lines;
}

// Serves both refusals and notes, and keeps the path alone; the status of a refusal is checked in
// a test of its own.
std::vector<std::string> Paths(const std::vector<TNyFtpMirrorRefusal>& refusals)
{
    std::vector<std::string> paths;
    for (const TNyFtpMirrorRefusal& refusal : refusals)
        paths.push_back(refusal.Path);
    return paths;
}

// The flags are positional. As the cases use them they mean: upload, send even what is the same,
// delete, and whether the target keeps the source's times. With the last one off a newer target
// counts as up to date and only an older one is sent again; with it on, a difference of one second
// is enough.
const TNyFtpMirrorPlan::TSettings Download {};
const TNyFtpMirrorPlan::TSettings DownloadDelete { false, false, true, true };
const TNyFtpMirrorPlan::TSettings DownloadAll { false, true, false, true };
const TNyFtpMirrorPlan::TSettings Upload { true, false, false, false };
const TNyFtpMirrorPlan::TSettings UploadDelete { true, false, true, false };
}

TEST(NyFtpMirrorPlanTest, PlansFromTheTwoTrees)
{
    // The order matters wherever a step needs another done first: "a" is made before "a/c", and
    // "old/deep/f" goes before "old/deep", which goes before "old", as a folder must be empty to
    // be removed. Paths in Unseen protect themselves, what lies below them and the folders above
    // them: with "x/y/odd" unseen, x and x/y stay and only x/other is removed from there. An empty
    // path means the root, which protects the whole target.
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
        // Names the case in a failure message, since the checks below share the same lines for the
        // whole table.
        SCOPED_TRACE(c.Name);
        const TNyFtpMirrorPlan plan = TNyFtpMirrorPlan::Make(c.Source, c.Target, c.Settings, c.Unseen);
        // Compares complete lists, so an extra action fails a case just as a missing one does. An
        // empty list is a real expectation: nothing may be planned.
        EXPECT_EQ(Lines(plan, c.Settings.Upload), c.Actions);
        EXPECT_EQ(Paths(plan.Refusals()), c.Refused);
        EXPECT_EQ(Paths(plan.Notes()), c.Noted);
    }
}

// The same kind of conflict gets a different status depending on where the obstacle is: a link in
// the local tree is a local file error, a folder on the server in the place of a file is a
// refusal.
TEST(NyFtpMirrorPlanTest, RefusalsCarryTheSideTheyAreAbout)
{
    const auto download = TNyFtpMirrorPlan::Make({ File("f") }, { Link("f") }, Download);
    // Ends the test before the index below could reach into an empty list.
    ASSERT_EQ(download.Refusals().size(), 1u);
    EXPECT_EQ(download.Refusals()[0].Status, NyFtpExit::LocalFile);
    const auto upload = TNyFtpMirrorPlan::Make({ File("f") }, { Folder("f") }, Upload);
    ASSERT_EQ(upload.Refusals().size(), 1u);
    EXPECT_EQ(upload.Refusals()[0].Status, NyFtpExit::Refused);
}

// The plan keeps the raw carriage return in the path and takes the step; only Describe turns it
// into a visible backslash and r.
TEST(NyFtpMirrorPlanTest, ATransferCarriesTheSourceTimeAndALineShowsControlsEscaped)
{
    const auto plan = TNyFtpMirrorPlan::Make({ File("a\rb", 5, T0) }, {}, Upload);
    ASSERT_EQ(plan.Actions().size(), 1u);
    // The time comes from the source entry, as the target tree is empty here.
    EXPECT_EQ(plan.Actions()[0].Modified, T0);
    EXPECT_EQ(TNyFtpMirrorPlan::Describe(plan.Actions()[0], true), "put a\\rb");
}
