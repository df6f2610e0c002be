// The remote listing's own actions driven through the window against pyftpdlib on 127.0.0.1:
// its context menu and keys, rename, new folder, deleting several rows with the folders' contents,
// the URL of a row, the filter box, the Download button's caption, and local files dropped onto
// the listing.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "AwkwardTree.h"
#include "FtpServerFixture.h"
#include "NyFTP.h"
#include "NyFtpRunner.h"
#include "NyLogDebug.h"
#include "VsftpdFixture.h"
#include "WindowTest.h"

namespace {
namespace fs = std::filesystem;

class ListingActionsTest : public TWindowTest {
protected:
    // A server of the test's own: what one test deletes or renames is no other test's.
    void ConnectInto(const std::string& folder)
    {
        ConnectInto(folder, FServer.Port(), TFtpServerFixture::User(), TFtpServerFixture::Password());
    }
    void ConnectInto(const std::string& folder, uint16_t port, const char* user, const char* password)
    {
        Control<QLineEdit>("FtpServerEdit")->setText(QStringLiteral("127.0.0.1:%1").arg(port));
        Control<QLineEdit>("UserIDEdit")->setText(QLatin1String(user));
        Control<QLineEdit>("PasswordEdit")->setText(QLatin1String(password));
        Click("ConnectButton");
        ASSERT_TRUE(FWindow->NyFTP1()->IsConnected()) << FWindow->StatusPanelText(1).toStdString();
        const int row = RowOf(folder);
        ASSERT_GE(row, 0) << folder;
        DoubleClickRow(row);
        ASSERT_TRUE(
            Control<QLabel>("Panel3")->text().startsWith(QString::fromStdString("Current directory is: /" + folder)));
    }
    QAction* Action(const char* name) const { return Control<QAction>(name); }
    void Trigger(const char* name) { Action(name)->trigger(); }
    // Rows of the trace that hold `text`.
    int TraceCount(const std::string& text) const
    {
        int count = 0;
        for (int row = 0; row < Trace()->count(); ++row)
            count += Trace()->item(row)->text().toStdString().find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    // The trace and the messages shown, for a failure's message.
    std::string Report() const
    {
        std::string text;
        for (int row = 0; row < Trace()->count(); ++row)
            text += Trace()->item(row)->text().toStdString().substr(0, 120) + "\n";
        for (const std::string& message : FDialogs->Exceptions)
            text += message + "\n";
        return text;
    }

    TFtpServerFixture FServer;
};

// Each entry of the menu does what its button or key does.
struct TActionCase {
    const char* Name;
    const char* Action;
    // The row selected first (empty: none).
    const char* Row;
    const char* TraceLine;
    int Count;
};

void PrintTo(const TActionCase& row, std::ostream* out)
{
    *out << row.Name;
}

class ListingMenuTest : public ListingActionsTest, public ::testing::WithParamInterface<TActionCase> { };

TEST_P(ListingMenuTest, ActionActsAsItsButton)
{
    const TActionCase& row = GetParam();
    FServer.WriteFile("menu/sub/inner.txt", "inner");
    FServer.WriteFile("menu/file.txt", "file");
    ASSERT_NO_FATAL_FAILURE(ConnectInto("menu"));
    if (*row.Row)
        SelectRow(RowOf(row.Row));
    FDialogs->SaveAnswers.push_back((FLocal / "file.txt").string());
    const fs::path upload = FLocal / "up.txt";
    WriteWholeFile(upload, "up");
    FDialogs->OpenAnswers.push_back(upload.string());
    const int before = TraceCount(row.TraceLine);
    Trigger(row.Action);

    EXPECT_EQ(TraceCount(row.TraceLine) - before, row.Count);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << Report();
}

INSTANTIATE_TEST_SUITE_P(Actions, ListingMenuTest,
    ::testing::Values(
        TActionCase { "DownloadGetsTheFile", "DownloadAction", "file.txt", "Sent: retr file.txt<EOL>", 1 },
        TActionCase { "DownloadOpensTheFolder", "DownloadAction", "sub", "Sent: CWD sub<EOL>", 1 },
        TActionCase { "OpenChangesIntoTheFolder", "OpenAction", "sub", "Sent: CWD sub<EOL>", 1 },
        TActionCase { "OpenLeavesAFile", "OpenAction", "file.txt", "Sent: retr file.txt<EOL>", 0 },
        TActionCase { "UploadHereSendsIntoThisFolder", "UploadHereAction", "", "Sent: STOR up.txt<EOL>", 1 },
        TActionCase { "DeleteDeletesTheRow", "DeleteAction", "file.txt", "Sent: DELE file.txt<EOL>", 1 },
        TActionCase { "RefreshListsAgain", "RefreshAction", "", "Sent: MLSD<EOL>", 1 }),
    [](const ::testing::TestParamInfo<TActionCase>& info) { return info.param.Name; });

// While a listing runs, the menu's actions start nothing, as the buttons and keys do.
TEST_F(ListingActionsTest, ActionsDuringAListingStartNothing)
{
    FServer.WriteFile("busy/sub/inner.txt", "inner");
    FServer.WriteFile("busy/file.txt", "file");
    ASSERT_NO_FATAL_FAILURE(ConnectInto("busy"));
    SelectRow(RowOf("file.txt"));
    SelectRow(RowOf("sub"), Qt::ControlModifier);
    FDialogs->NewNameAnswers.push_back("renamed");
    FDialogs->NewFolderAnswers.push_back("made");
    QApplication::clipboard()->clear();
    bool acted = false;
    FWindow->NyLogDebug1()->OnLogItem = [&](TComponent* sender, std::string& text) {
        FWindow->NyLogDebug1LogItem(sender, text);
        if (acted || !text.starts_with("Sent: MLSD"))
            return;
        acted = true;
        for (const char* name : { "DownloadAction", "UploadHereAction", "OpenAction", "RenameAction", "NewFolderAction",
                 "DeleteAction", "RefreshAction", "CopyUrlAction" })
            Trigger(name);
    };
    const int listings = TraceCount("Sent: MLSD");
    Trigger("RefreshAction");

    EXPECT_TRUE(acted);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << Report();
    EXPECT_EQ(TraceCount("Sent: MLSD") - listings, 1);
    EXPECT_TRUE(FDialogs->NewNameQuestions.empty());
    EXPECT_EQ(FDialogs->NewFolderQuestions, 0);
    EXPECT_TRUE(FDialogs->DeleteManyQuestions.empty());
    EXPECT_TRUE(FDialogs->SavePresets.empty());
    EXPECT_EQ(FDialogs->OpenRequests, 0);
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    EXPECT_EQ(TraceCount("Sent: CWD sub"), 0);
    EXPECT_TRUE(fs::exists(FServer.PathOf("busy/file.txt")));
}

// The window holds the listing's entries, so a listing keeps to the component's limit: past it the
// failure is shown, and the session stands.
TEST_F(ListingActionsTest, AListingPastTheLimitFailsAndTheSessionStands)
{
    const int files = 50;
    for (int i = 0; i < files; ++i)
        FServer.WriteFile("big/entry-" + std::to_string(1000 + i), "x");
    ASSERT_NO_FATAL_FAILURE(ConnectInto("big"));
    ASSERT_EQ(Rows(), files);
    FWindow->NyFTP1()->MaxListingSize = 600;
    QTest::keyClick(Listing(), Qt::Key_F5);

    ASSERT_EQ(FDialogs->Exceptions.size(), 1u) << Report();
    EXPECT_EQ(FDialogs->Exceptions[0], "Directory listing larger than 600 bytes received.");
    EXPECT_LT(Rows(), files);
    EXPECT_TRUE(FWindow->NyFTP1()->IsConnected());
    EXPECT_TRUE(Button("DownloadButton")->isEnabled());
}

// Rename by F2 or by the menu: RNFR and RNTO with the server's bytes, then the listing anew.
TEST_F(ListingActionsTest, RenameByKeyOrMenuSendsTheNewName)
{
    FServer.WriteFile("ren/  old name.txt", "a");
    FServer.WriteFile("ren/second", "b");
    ASSERT_NO_FATAL_FAILURE(ConnectInto("ren"));

    SelectRow(RowOf("  old name.txt"));
    FDialogs->NewNameAnswers.push_back("new name.txt");
    Listing()->setFocus();
    QTest::keyClick(Listing(), Qt::Key_F2);
    SelectRow(RowOf("second"));
    FDialogs->NewNameAnswers.push_back(" third");
    Trigger("RenameAction");
    // Cancelled, or the same name: nothing is sent.
    SelectRow(RowOf(" third"));
    FDialogs->NewNameAnswers.push_back(std::nullopt);
    Trigger("RenameAction");
    FDialogs->NewNameAnswers.push_back(" third");
    Trigger("RenameAction");

    EXPECT_TRUE(FDialogs->Exceptions.empty()) << Report();
    EXPECT_EQ(
        FDialogs->NewNameQuestions, (std::vector<std::string> { "  old name.txt", "second", " third", " third" }));
    EXPECT_EQ(FServer.ReadFile("ren/new name.txt"), "a");
    EXPECT_EQ(FServer.ReadFile("ren/ third"), "b");
    EXPECT_FALSE(fs::exists(FServer.PathOf("ren/  old name.txt")));
    EXPECT_GE(RowOf("new name.txt"), 0);
    EXPECT_EQ(RowOf("second"), -1);
    EXPECT_EQ(TraceCount("Sent: RNFR "), 2);
}

// A name that is not UTF-8 shows with U+FFFD in the dialog: left as shown, it is not renamed to that text.
TEST_F(ListingActionsTest, ANameLeftAsTheDialogShowedItIsNoRename)
{
    // vsftpd sends a name's bytes as they are.
    TVsftpdFixture server;
    server.WriteFile("raw/caf\xe9", "latin-1");
    ASSERT_NO_FATAL_FAILURE(ConnectInto("raw", server.Port(), TVsftpdFixture::User(), TVsftpdFixture::Password()));
    SelectRow(RowOf("caf\xe9"));
    FDialogs->NewNameAnswers.push_back("caf\xef\xbf\xbd");
    Trigger("RenameAction");
    FDialogs->NewNameAnswers.push_back("cafe");
    Trigger("RenameAction");

    EXPECT_TRUE(FDialogs->Exceptions.empty()) << Report();
    EXPECT_EQ(FDialogs->NewNameQuestions, (std::vector<std::string> { "caf\xe9", "caf\xe9" }));
    EXPECT_EQ(TraceCount("Sent: RNFR "), 1);
    EXPECT_TRUE(fs::exists(server.PathOf("raw/cafe")));
    EXPECT_FALSE(fs::exists(server.PathOf("raw/caf\xe9")));
}

// A folder made from the menu is listed at once.
TEST_F(ListingActionsTest, NewFolderIsMadeAndListed)
{
    FServer.WriteFile("mk/file", "x");
    ASSERT_NO_FATAL_FAILURE(ConnectInto("mk"));
    FDialogs->NewFolderAnswers.push_back(" fresh folder");
    Trigger("NewFolderAction");
    FDialogs->NewFolderAnswers.push_back(std::nullopt);
    Trigger("NewFolderAction");

    EXPECT_TRUE(FDialogs->Exceptions.empty()) << Report();
    EXPECT_EQ(FDialogs->NewFolderQuestions, 2);
    EXPECT_TRUE(fs::is_directory(FServer.PathOf("mk/ fresh folder")));
    const int row = RowOf(" fresh folder");
    ASSERT_GE(row, 0);
    EXPECT_EQ(Model()->Entry(row).Kind, TNyListingKind::Directory);
    EXPECT_EQ(TraceCount("Sent: MKD "), 1);
}

// A name that would leave the folder or break the command line is refused before anything is sent.
TEST_F(ListingActionsTest, NamesThatNoCommandCarriesAreRefusedBeforeSending)
{
    FServer.WriteFile("bad/file", "x");
    ASSERT_NO_FATAL_FAILURE(ConnectInto("bad"));
    const std::string names[] = { "a/b", "/abs", "a\rb", "a\nb", std::string("a\0b", 3) };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const size_t boxes = FDialogs->Exceptions.size();
        SelectRow(RowOf("file"));
        FDialogs->NewNameAnswers.push_back(name);
        Trigger("RenameAction");
        FDialogs->NewFolderAnswers.push_back(name);
        Trigger("NewFolderAction");
        ASSERT_EQ(FDialogs->Exceptions.size(), boxes + 2);
        EXPECT_NE(FDialogs->Exceptions.back().find("Invalid name"), std::string::npos) << FDialogs->Exceptions.back();
    }
    EXPECT_EQ(TraceCount("Sent: RNFR"), 0);
    EXPECT_EQ(TraceCount("Sent: MKD"), 0);
    EXPECT_TRUE(fs::exists(FServer.PathOf("bad/file")));
    EXPECT_EQ(std::distance(fs::directory_iterator(FServer.PathOf("bad")), fs::directory_iterator()), 1);
}

// Several rows are asked about once and deleted each, a folder with all it holds (names with blanks
// of every kind among them); one row is asked about by its name, as before.
struct TDeleteManyCase {
    const char* Name;
    bool Answer;
};

class ListingDeleteManyTest : public ListingActionsTest, public ::testing::WithParamInterface<TDeleteManyCase> { };

TEST_P(ListingDeleteManyTest, AsksOnceAndDeletesFoldersWithTheirContents)
{
    MakeAwkwardTree(
        [this](const std::string& name, const std::string& bytes) { FServer.WriteFile("dm/" + name, bytes); },
        FServer.PathOf("dm/tree"), false);
    FServer.WriteFile("dm/tree/deeper/deepest/last.txt", "last");
    FServer.WriteFile("dm/ lone.txt", "lone");
    FServer.WriteFile("dm/keep.txt", "keep");
    // Listed by the server as a folder: what it points to is no part of the tree.
    FServer.WriteFile("dm/outside/kept.txt", "kept");
    fs::create_directory_symlink("../../outside", FServer.PathOf("dm/tree/deeper/to-outside"));
    ASSERT_NO_FATAL_FAILURE(ConnectInto("dm"));
    ASSERT_GE(RowOf("tree"), 0);
    SelectRow(RowOf("tree"));
    SelectRow(RowOf(" lone.txt"), Qt::ControlModifier);
    ASSERT_EQ(FWindow->SelectedEntries().size(), 2u);
    FDialogs->DeleteManyAnswers.push_back(GetParam().Answer);
    Listing()->setFocus();
    QTest::keyClick(Listing(), Qt::Key_Delete);

    EXPECT_TRUE(FDialogs->Exceptions.empty()) << Report();
    EXPECT_EQ(FDialogs->DeleteManyQuestions, std::vector<int> { 2 });
    EXPECT_TRUE(FDialogs->DeleteQuestions.empty());
    EXPECT_EQ(fs::exists(FServer.PathOf("dm/tree")), !GetParam().Answer);
    EXPECT_EQ(fs::exists(FServer.PathOf("dm/ lone.txt")), !GetParam().Answer);
    EXPECT_EQ(RowOf("tree") >= 0, !GetParam().Answer);
    EXPECT_TRUE(fs::exists(FServer.PathOf("dm/keep.txt")));
    EXPECT_TRUE(fs::exists(FServer.PathOf("dm/outside/kept.txt")));
    EXPECT_GE(RowOf("keep.txt"), 0);
    EXPECT_EQ(TraceCount("Sent: RMD "), GetParam().Answer ? 4 : 0);
    EXPECT_TRUE(Control<QLabel>("Panel3")->text().startsWith(QStringLiteral("Current directory is: /dm ")));

    // One row: its own question, as the Delete button always asked.
    SelectRow(RowOf("keep.txt"));
    QTest::keyClick(Listing(), Qt::Key_Delete);
    ASSERT_EQ(FDialogs->DeleteQuestions.size(), 1u);
    EXPECT_EQ(FDialogs->DeleteQuestions[0].Name, "keep.txt");
    EXPECT_EQ(FDialogs->DeleteManyQuestions.size(), 1u);
    EXPECT_FALSE(fs::exists(FServer.PathOf("dm/keep.txt")));
}

INSTANTIATE_TEST_SUITE_P(Answers, ListingDeleteManyTest,
    ::testing::Values(TDeleteManyCase { "Delete", true }, TDeleteManyCase { "Cancel", false }),
    [](const ::testing::TestParamInfo<TDeleteManyCase>& info) { return info.param.Name; });

// The URL of each selected row: its path from the root percent-encoded, a folder's with its "/",
// never the password.
TEST_F(ListingActionsTest, CopyUrlPutsTheSelectedRowsAddressesOnTheClipboard)
{
    FServer.WriteFile("cu/a b%.txt", "x");
    FServer.WriteFile("cu/sub/inner", "y");
    ASSERT_NO_FATAL_FAILURE(ConnectInto("cu"));
    QApplication::clipboard()->clear();
    SelectRow(RowOf("a b%.txt"));
    SelectRow(RowOf("sub"), Qt::ControlModifier);
    Trigger("CopyUrlAction");

    const QString base = QStringLiteral("ftp://127.0.0.1:%1/%2Fcu/").arg(FServer.Port());
    const QString text = QApplication::clipboard()->text();
    const QStringList urls = text.split(QLatin1Char('\n'));
    EXPECT_TRUE(urls.contains(base + QStringLiteral("a%20b%25.txt"))) << text.toStdString();
    EXPECT_TRUE(urls.contains(base + QStringLiteral("sub/"))) << text.toStdString();
    EXPECT_EQ(urls.size(), 2);
    EXPECT_FALSE(text.contains(QLatin1String(TFtpServerFixture::Password())));
    EXPECT_FALSE(text.contains(QLatin1String(TFtpServerFixture::User())));
}

// A URL's path counts from the login folder: where that is not the root, the copied address still
// names the entry shown, which nyftp then fetches (and not the file of the same path below the
// login folder).
TEST_F(ListingActionsTest, CopiedUrlNamesTheEntryBelowAnotherLoginFolder)
{
    const std::string home = std::string(TFtpServerFixture::HomedDir()).substr(1) + "/";
    FServer.WriteFile(home + "sub/f.txt", "the shown file\n");
    FServer.WriteFile(home + home + "sub/f.txt", "another file\n");
    ASSERT_NO_FATAL_FAILURE(
        ConnectInto("home", FServer.Port(), TFtpServerFixture::HomedUser(), TFtpServerFixture::Password()));
    for (const char* folder : { "homed", "sub" }) {
        ASSERT_GE(RowOf(folder), 0) << folder;
        DoubleClickRow(RowOf(folder));
    }
    ASSERT_TRUE(Control<QLabel>("Panel3")->text().startsWith(QStringLiteral("Current directory is: /home/homed/sub")));
    QApplication::clipboard()->clear();
    SelectRow(RowOf("f.txt"));
    Trigger("CopyUrlAction");
    const std::string url = QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(url, "ftp://127.0.0.1:" + std::to_string(FServer.Port()) + "/%2Fhome/homed/sub/f.txt");

    ASSERT_EQ(url.rfind("ftp://", 0), 0u) << url;
    const std::string withLogin = "ftp://" + std::string(TFtpServerFixture::HomedUser()) + ":"
        + TFtpServerFixture::Password() + "@" + url.substr(6);
    const TNyFtpRun run = RunNyFtp({ "get", withLogin, "-" }, FLocal.Path());
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, "the shown file\n");
}

// The filter box shows the rows whose name holds its text; the listing's own keys still act on them.
TEST_F(ListingActionsTest, FilterBoxNarrowsTheRows)
{
    FServer.WriteFile("fl/Alpha.txt", "a");
    FServer.WriteFile("fl/beta.txt", "b");
    FServer.WriteFile("fl/alphabet", "c");
    ASSERT_NO_FATAL_FAILURE(ConnectInto("fl"));
    auto* filter = Control<QLineEdit>("ListingFilterEdit");
    EXPECT_EQ(filter->placeholderText(), QStringLiteral("Filter"));
    EXPECT_EQ(filter->accessibleName(), QStringLiteral("Filter"));
    filter->setFocus();
    QTest::keyClicks(filter, QStringLiteral("ALPHA"));
    EXPECT_EQ(Rows(), 2);
    EXPECT_GE(RowOf("Alpha.txt"), 0);
    EXPECT_GE(RowOf("alphabet"), 0);
    EXPECT_EQ(RowOf("beta.txt"), -1);

    // A refresh keeps the filter.
    QTest::keyClick(Listing(), Qt::Key_F5);
    EXPECT_EQ(Rows(), 2);
    filter->clear();
    EXPECT_EQ(Rows(), 3);
}

// The Download button's caption follows the current row however it moves: "Change dir" on a
// folder, "Download" on a file and wherever no row is current.
TEST_F(ListingActionsTest, DownloadCaptionFollowsTheCurrentRow)
{
    enum class TMove {
        Click,
        KeyDown,
        KeyUp,
        KeyHome,
        KeyEnd,
        RightClick,
        MenuRefresh,
        KeyRefresh,
        FilterHidingIt,
        SortAgain
    };
    struct TCaptionCase {
        const char* Name;
        // The row clicked first.
        const char* Start;
        TMove Move;
        // The row the move goes to, for a click; empty: none.
        const char* Onto;
        const char* Caption;
    };
    // By name, the folder first: b, a.txt, c.txt.
    const TCaptionCase cases[] = {
        { "ClickOnAFolder", "a.txt", TMove::Click, "b", "Change dir" },
        { "ClickOnAFile", "b", TMove::Click, "c.txt", "Download" },
        { "ArrowDownOntoAFile", "b", TMove::KeyDown, "", "Download" },
        { "ArrowUpOntoAFolder", "a.txt", TMove::KeyUp, "", "Change dir" },
        { "CtrlHomeOntoAFolder", "c.txt", TMove::KeyHome, "", "Change dir" },
        { "CtrlEndOntoAFile", "b", TMove::KeyEnd, "", "Download" },
        { "RightClickOnAFolder", "c.txt", TMove::RightClick, "b", "Change dir" },
        { "RightClickOnAFile", "b", TMove::RightClick, "a.txt", "Download" },
        { "RefreshFromTheMenu", "b", TMove::MenuRefresh, "", "Download" },
        { "RefreshByItsKey", "b", TMove::KeyRefresh, "", "Download" },
        { "FilterHidingTheRow", "b", TMove::FilterHidingIt, "", "Download" },
        { "SortKeepsTheRow", "b", TMove::SortAgain, "", "Change dir" },
    };
    FServer.WriteFile("cap/a.txt", "a");
    FServer.WriteFile("cap/b/inner", "i");
    FServer.WriteFile("cap/c.txt", "c");
    ASSERT_NO_FATAL_FAILURE(ConnectInto("cap"));
    auto* filter = Control<QLineEdit>("ListingFilterEdit");
    QHeaderView* header = Listing()->horizontalHeader();
    for (const TCaptionCase& row : cases) {
        SCOPED_TRACE(row.Name);
        filter->clear();
        header->setSortIndicator(TRemoteListingModel::NameColumn, Qt::AscendingOrder);
        ASSERT_EQ(RowOf("b"), 0);
        ASSERT_EQ(RowOf("c.txt"), 2);
        SelectRow(RowOf(row.Start));
        Listing()->setFocus();
        const QPoint onto = *row.Onto
            ? Listing()->visualRect(Model()->index(RowOf(row.Onto), TRemoteListingModel::NameColumn)).center()
            : QPoint();
        switch (row.Move) {
        case TMove::Click:
            QTest::mouseClick(Listing()->viewport(), Qt::LeftButton, {}, onto);
            break;
        case TMove::KeyDown:
            QTest::keyClick(Listing(), Qt::Key_Down);
            break;
        case TMove::KeyUp:
            QTest::keyClick(Listing(), Qt::Key_Up);
            break;
        case TMove::KeyHome:
            QTest::keyClick(Listing(), Qt::Key_Home, Qt::ControlModifier);
            break;
        case TMove::KeyEnd:
            QTest::keyClick(Listing(), Qt::Key_End, Qt::ControlModifier);
            break;
        case TMove::RightClick:
            QTest::mouseClick(Listing()->viewport(), Qt::RightButton, {}, onto);
            // A right click opens the menu as a context-menu event, which a synthetic click does not send.
            Listing()->customContextMenuRequested(onto);
            Control<QMenu>("ListingMenu")->hide();
            break;
        case TMove::MenuRefresh:
            Trigger("RefreshAction");
            break;
        case TMove::KeyRefresh:
            QTest::keyClick(Listing(), Qt::Key_F5);
            break;
        case TMove::FilterHidingIt:
            filter->setText(QStringLiteral(".txt"));
            ASSERT_EQ(RowOf("b"), -1);
            break;
        case TMove::SortAgain:
            header->setSortIndicator(TRemoteListingModel::NameColumn, Qt::DescendingOrder);
            break;
        }
        EXPECT_EQ(Button("DownloadButton")->text().toStdString(), row.Caption);
        EXPECT_EQ(CurrentRow() >= 0,
            *row.Start && row.Move != TMove::MenuRefresh && row.Move != TMove::KeyRefresh
                && row.Move != TMove::FilterHidingIt);
    }
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << Report();
}

// Local files and folders dropped onto the listing are told by their paths; other URLs are not taken.
TEST_F(ListingActionsTest, DroppedLocalFilesAreToldByTheirPaths)
{
    QSignalSpy dropped(FWindow.get(), &TfrmMain::LocalPathsDropped);
    QWidget* viewport = Listing()->viewport();
    const QPoint at = viewport->rect().center();
    const QString file = QString::fromStdString((FLocal / "a file.txt").string());
    const QString folder = QString::fromStdString((FLocal / "folder").string());

    QMimeData remote;
    remote.setUrls({ QUrl(QStringLiteral("https://example.org/x")) });
    QDragEnterEvent refused(at, Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &refused);
    EXPECT_FALSE(refused.isAccepted());

    QMimeData local;
    local.setUrls(
        { QUrl::fromLocalFile(file), QUrl(QStringLiteral("https://example.org/x")), QUrl::fromLocalFile(folder) });
    QDragEnterEvent enter(at, Qt::CopyAction, &local, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &local, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());

    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toStringList(), (QStringList { file, folder }));
}

// The filter lies before the listing in the tab order, the listing's order after it as it was.
TEST_F(ListingActionsTest, FilterComesBeforeTheListingInTheTabOrder)
{
    QWidget* widget = Control<QWidget>("ListingFilterEdit");
    do
        widget = widget->nextInFocusChain();
    while (!(widget->focusPolicy() & Qt::TabFocus));
    EXPECT_EQ(widget, Listing());
    for (const char* name : { "DownloadAction", "UploadHereAction", "OpenAction", "RenameAction", "NewFolderAction",
             "DeleteAction", "RefreshAction", "CopyUrlAction" })
        EXPECT_NE(Action(name), nullptr) << name;
}

}
