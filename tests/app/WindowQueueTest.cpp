// The window's transfer queue driven through the window on Qt's offscreen platform: several
// entries downloaded into a folder while the listing walks elsewhere (pyftpdlib and vsftpd), a
// local tree uploaded, drops between the panes, DisConnect and Retry, and the question before a
// close with jobs left.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include "BytePattern.h"
#include "FtpServerFixture.h"
#include "IniFile.h"
#include "LocalPane.h"
#include "QueueModel.h"
#include "VsftpdFixture.h"
#include "WindowQueue.h"
#include "WindowTest.h"

namespace {
namespace fs = std::filesystem;

std::string BytesOf(int n, size_t size = 40000)
{
    return TBytePattern::Bytes(static_cast<uint64_t>(n) * 4099, size + static_cast<size_t>(n) * 313);
}

// A server of the test: where it listens, who logs in, and how a file is put into its root.
struct TServer {
    uint16_t Port;
    std::string User;
    std::string Password;
    std::function<void(const std::string&, const std::string&)> WriteFile;
    fs::path Root;
    // The window's default, active mode, in which the queue's sessions take their data
    // connections side by side.
    bool Passive = false;
};

class WindowQueueTest : public TWindowTest {
protected:
    void ConnectTo(const TServer& server)
    {
        Control<QLineEdit>("FtpServerEdit")->setText(QStringLiteral("127.0.0.1:%1").arg(server.Port));
        Control<QLineEdit>("UserIDEdit")->setText(QString::fromStdString(server.User));
        Control<QLineEdit>("PasswordEdit")->setText(QString::fromStdString(server.Password));
        Control<QCheckBox>("UsePassive")->setChecked(server.Passive);
        Click("ConnectButton");
        ASSERT_EQ(Button("ConnectButton")->text(), "DisConnect");
    }
    void OpenFolder(const std::string& name)
    {
        const int row = RowOf(name);
        ASSERT_GE(row, 0) << name;
        SelectRow(row);
        Click("DownloadButton");
    }
    void SelectAll(const std::vector<std::string>& names)
    {
        Listing()->clearSelection();
        for (const std::string& name : names) {
            const int row = RowOf(name);
            ASSERT_GE(row, 0) << name;
            SelectRow(row, Qt::ControlModifier);
        }
    }
    TQueueModel& Model() const { return *FWindow->QueueModel(); }
    // The window's events until every row of the queue has ended.
    bool AllEnded() const
    {
        if (Model().rowCount() == 0)
            return false;
        for (int row = 0; row < Model().rowCount(); ++row) {
            const TNyTransferState state = Model().Row(row).State;
            if (state == TNyTransferState::Queued || state == TNyTransferState::Running
                || state == TNyTransferState::Retrying)
                return false;
        }
        return true;
    }
    std::vector<std::string> States() const
    {
        std::vector<std::string> states;
        for (int row = 0; row < Model().rowCount(); ++row)
            states.push_back(Model().data(Model().index(row, TQueueModel::StateColumn)).toString().toStdString());
        return states;
    }
    // The rows come as the queue's events reach the window's thread.
    void WaitForRows(int rows)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return Model().rowCount() >= rows; }, DeadlineMs / 4));
        ASSERT_EQ(Model().rowCount(), rows);
    }
    void WaitForQueue()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return AllEnded(); }, DeadlineMs / 2));
    }

    // The local pane's list, and where its row of `name` lies once the folder is loaded.
    QTreeView* LocalView() const { return FWindow->LocalPane()->findChild<QTreeView*>("LocalListView"); }
    QPoint LocalRowPoint(const QString& name) const
    {
        QTreeView* view = LocalView();
        QModelIndex found;
        const bool loaded = QTest::qWaitFor(
            [&] {
                const QAbstractItemModel* model = view->model();
                for (int row = 0; row < model->rowCount(view->rootIndex()) && !found.isValid(); ++row)
                    if (model->index(row, 0, view->rootIndex()).data().toString() == name)
                        found = model->index(row, 0, view->rootIndex());
                return found.isValid();
            },
            DeadlineMs / 4);
        EXPECT_TRUE(loaded) << name.toStdString();
        return view->visualRect(found).center();
    }
    // A drag that enters `viewport`, moves to `at` and drops `data` there, as a user's drag ends;
    // true when the drop was taken.
    static bool Drop(QWidget* viewport, const QPoint& at, const QMimeData& data)
    {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        return enter.isAccepted() && move.isAccepted() && drop.isAccepted();
    }
    // What a drag of the listing's selected rows carries.
    std::unique_ptr<QMimeData> SelectedRowsData() const
    {
        return std::unique_ptr<QMimeData>(Listing()->model()->mimeData(Listing()->selectionModel()->selectedIndexes()));
    }
    static std::unique_ptr<QMimeData> LocalUrls(const std::vector<fs::path>& paths)
    {
        QList<QUrl> urls;
        for (const fs::path& path : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        return data;
    }

    // Five files and two folders (one with a folder inside) downloaded into one local folder,
    // the listing walking into another folder meanwhile.
    void DownloadsSevenEntries(const TServer& server)
    {
        const std::vector<std::string> files { "f1", "f2", "f3", "f4", "f5", "d1/a", "d1/sub/b", "d2/c" };
        for (size_t n = 0; n < files.size(); ++n)
            server.WriteFile("dl/" + files[n], BytesOf(static_cast<int>(n)));
        server.WriteFile("other/x", "x");
        ConnectTo(server);
        OpenFolder("dl");
        SelectAll({ "f1", "f2", "f3", "f4", "f5", "d1", "d2" });
        const fs::path target = FLocal / "into";
        fs::create_directory(target);
        FDialogs->FolderAnswers.push_back(target.string());
        Click("DownloadButton");
        EXPECT_EQ(FDialogs->FolderRequests, 1);
        EXPECT_TRUE(FDialogs->SavePresets.empty()) << "no save dialog per file";
        WaitForRows(8);
        EXPECT_FALSE(Control<QWidget>("QueuePane")->isHidden());

        // The browsing session is free while the files move.
        Click("BackButton");
        OpenFolder("other");
        EXPECT_GE(RowOf("x"), 0);
        WaitForQueue();
        for (const std::string& state : States())
            EXPECT_EQ(state, "done");
        for (size_t n = 0; n < files.size(); ++n) {
            SCOPED_TRACE(files[n]);
            EXPECT_TRUE(ReadWholeFile(target / files[n]) == BytesOf(static_cast<int>(n)));
        }
        EXPECT_GE(RowOf("x"), 0) << "the listing stays where the user went";
        EXPECT_EQ(Control<QLabel>("StatusBar1Panel2")->text().left(30), "0 queued, 0 running, 0 failed,");
    }
};

TEST_F(WindowQueueTest, DownloadsSevenEntriesIntoAFolderFromPyftpdlib)
{
    TFtpServerFixture server;
    DownloadsSevenEntries({ server.Port(), TFtpServerFixture::User(), TFtpServerFixture::Password(),
        [&](const std::string& path, const std::string& bytes) { server.WriteFile(path, bytes); }, server.Root() });
}

TEST_F(WindowQueueTest, DownloadsSevenEntriesIntoAFolderFromVsftpd)
{
    TVsftpdFixture server;
    DownloadsSevenEntries({ server.Port(), TVsftpdFixture::User(), TVsftpdFixture::Password(),
        [&](const std::string& path, const std::string& bytes) { server.WriteFile(path, bytes); }, server.Root(),
        false });
}

// A local folder goes up with all below it, an empty folder too; two files chosen together go
// through the queue as well; the listing then shows what came.
TEST_F(WindowQueueTest, UploadsALocalTreeAndSeveralFiles)
{
    TFtpServerFixture server;
    server.WriteFile("up/.keep", "");
    const fs::path tree = FLocal / "tree";
    const std::vector<std::string> files { "a", "s/b", "s/t/c" };
    for (size_t n = 0; n < files.size(); ++n) {
        fs::create_directories((tree / files[n]).parent_path());
        WriteWholeFile(tree / files[n], BytesOf(static_cast<int>(n)));
    }
    fs::create_directories(tree / "e");
    WriteWholeFile(FLocal / "one", BytesOf(7));
    WriteWholeFile(FLocal / "two", BytesOf(8));

    ConnectTo({ server.Port(), TFtpServerFixture::User(), TFtpServerFixture::Password(), {}, {} });
    OpenFolder("up");
    EXPECT_TRUE(Control<QPushButton>("UploadFolderButton")->isEnabled());
    FDialogs->FolderAnswers.push_back(tree.string());
    Click("UploadFolderButton");
    FDialogs->OpenFilesAnswers.push_back({ (FLocal / "one").string(), (FLocal / "two").string() });
    Click("UploadButton");
    WaitForRows(5);
    WaitForQueue();
    for (const std::string& state : States())
        EXPECT_EQ(state, "done");
    for (size_t n = 0; n < files.size(); ++n) {
        SCOPED_TRACE(files[n]);
        EXPECT_TRUE(server.ReadFile("up/tree/" + files[n]) == BytesOf(static_cast<int>(n)));
    }
    EXPECT_TRUE(fs::is_directory(server.PathOf("up/tree/e")));
    EXPECT_TRUE(server.ReadFile("up/one") == BytesOf(7));
    EXPECT_TRUE(server.ReadFile("up/two") == BytesOf(8));
    // The listing again after the last upload into its folder.
    ASSERT_TRUE(QTest::qWaitFor([this] { return RowOf("two") >= 0 && RowOf("one") >= 0; }, DeadlineMs / 4));
    EXPECT_GE(RowOf("tree"), 0);
}

// Remote rows dropped onto a local folder's row go into that folder, a remote folder with all
// below it; the rows left unselected and the folder the pane shows stay as they were.
TEST_F(WindowQueueTest, RemoteRowsDroppedOntoALocalFolderLandThere)
{
    TFtpServerFixture server;
    const std::vector<std::string> files { "f1", "f2", "d/a", "d/sub/b" };
    for (size_t n = 0; n < files.size(); ++n)
        server.WriteFile("dl/" + files[n], BytesOf(static_cast<int>(n)));
    server.WriteFile("dl/left", "left");
    fs::create_directory(FHome / "target");
    ConnectTo({ server.Port(), TFtpServerFixture::User(), TFtpServerFixture::Password(), {}, {} });
    OpenFolder("dl");
    SelectAll({ "f1", "f2", "d" });
    const std::unique_ptr<QMimeData> data = SelectedRowsData();
    ASSERT_TRUE(Drop(LocalView()->viewport(), LocalRowPoint(QStringLiteral("target")), *data));
    WaitForRows(static_cast<int>(files.size()));
    WaitForQueue();
    for (const std::string& state : States())
        EXPECT_EQ(state, "done");
    for (size_t n = 0; n < files.size(); ++n) {
        SCOPED_TRACE(files[n]);
        EXPECT_TRUE(ReadWholeFile(FHome / "target" / files[n]) == BytesOf(static_cast<int>(n)));
    }
    EXPECT_FALSE(fs::exists(FHome / "target" / "left"));
    EXPECT_FALSE(fs::exists(FHome / "f1")) << "not into the folder the pane shows";
    EXPECT_TRUE(FDialogs->Exceptions.empty());
    EXPECT_EQ(FDialogs->FolderRequests, 0) << "the drop names the folder";
}

// A local folder and a file dropped onto the listing go up into the folder it shows, whatever
// row they fall on.
TEST_F(WindowQueueTest, LocalPathsDroppedOntoTheListingLandInTheShownFolder)
{
    TFtpServerFixture server;
    server.WriteFile("up/inside/.keep", "");
    const fs::path tree = FLocal / "tree";
    const std::vector<std::string> files { "a", "s/b" };
    for (size_t n = 0; n < files.size(); ++n) {
        fs::create_directories((tree / files[n]).parent_path());
        WriteWholeFile(tree / files[n], BytesOf(static_cast<int>(n)));
    }
    WriteWholeFile(FLocal / "one", BytesOf(7));
    ConnectTo({ server.Port(), TFtpServerFixture::User(), TFtpServerFixture::Password(), {}, {} });
    OpenFolder("up");
    const int onto = RowOf("inside");
    ASSERT_GE(onto, 0);
    const QPoint at = Listing()->visualRect(Listing()->model()->index(onto, TRemoteListingModel::NameColumn)).center();
    ASSERT_TRUE(Drop(Listing()->viewport(), at, *LocalUrls({ tree, FLocal / "one" })));
    WaitForRows(3);
    WaitForQueue();
    for (const std::string& state : States())
        EXPECT_EQ(state, "done");
    for (size_t n = 0; n < files.size(); ++n) {
        SCOPED_TRACE(files[n]);
        EXPECT_TRUE(server.ReadFile("up/tree/" + files[n]) == BytesOf(static_cast<int>(n)));
    }
    EXPECT_TRUE(server.ReadFile("up/one") == BytesOf(7));
    EXPECT_FALSE(fs::exists(server.PathOf("up/inside/one")));
    EXPECT_TRUE(FDialogs->Exceptions.empty());
}

// While the window's own download runs, drops either way start nothing; once it has ended the
// same drops queue their files.
TEST_F(WindowQueueTest, DropsWhileAnOperationRunsDoNothing)
{
    TFtpServerFixture server;
    const size_t big = 48 << 20;
    server.WriteFile("w/big", BytesOf(1, big));
    server.WriteFile("w/small", BytesOf(2));
    WriteWholeFile(FLocal / "one", BytesOf(7));
    fs::create_directory(FHome / "target");
    ConnectTo({ server.Port(), TFtpServerFixture::User(), TFtpServerFixture::Password(), {}, {} });
    OpenFolder("w");
    SelectRow(RowOf("small"));
    const std::unique_ptr<QMimeData> remote = SelectedRowsData();
    const std::unique_ptr<QMimeData> local = LocalUrls({ FLocal / "one" });
    const QPoint target = LocalRowPoint(QStringLiteral("target"));
    const QPoint listing = Listing()->viewport()->rect().center();

    bool dropped = false;
    bool running = false;
    // Runs inside the download's wait, when the window first handles events.
    QTimer::singleShot(0, FWindow.get(), [&] {
        running = !Button("DownloadButton")->isEnabled();
        dropped = Drop(LocalView()->viewport(), target, *remote) && Drop(Listing()->viewport(), listing, *local);
        // The queued drops are handled while the download still runs.
        QCoreApplication::processEvents();
    });
    FDialogs->SaveAnswers.push_back((FLocal / "big").string());
    SelectRow(RowOf("big"));
    Click("DownloadButton");
    ASSERT_TRUE(running) << "the download ended before the drops";
    EXPECT_TRUE(dropped);
    QCoreApplication::processEvents();
    EXPECT_EQ(Model().rowCount(), 0);
    EXPECT_TRUE(ReadWholeFile(FLocal / "big") == BytesOf(1, big));
    EXPECT_FALSE(fs::exists(FHome / "target" / "small"));
    EXPECT_FALSE(fs::exists(server.PathOf("w/one")));

    SelectRow(RowOf("small"));
    ASSERT_TRUE(Drop(LocalView()->viewport(), target, *SelectedRowsData()));
    ASSERT_TRUE(Drop(Listing()->viewport(), listing, *local));
    WaitForRows(2);
    WaitForQueue();
    EXPECT_TRUE(ReadWholeFile(FHome / "target" / "small") == BytesOf(2));
    EXPECT_TRUE(server.ReadFile("w/one") == BytesOf(7));
    EXPECT_TRUE(FDialogs->Exceptions.empty());
}

// DisConnect stops the queue: what waited is cancelled, its rows stay; Retry sends them again
// with the login they were queued under.
TEST_F(WindowQueueTest, DisConnectCancelsTheQueueAndRetrySendsItAgain)
{
    TFtpServerFixture server;
    const size_t big = 48 << 20;
    server.WriteFile("q/big", BytesOf(1, big));
    for (int n = 2; n <= 4; ++n)
        server.WriteFile("q/f" + std::to_string(n), BytesOf(n));
    Control<QSpinBox>("Parallel transfers")->setValue(1);
    EXPECT_EQ(TIniFile(FWindow->IniFileName().toStdString()).ReadString("Server", "ParallelTransfers", ""), "1");
    ConnectTo({ server.Port(), TFtpServerFixture::User(), TFtpServerFixture::Password(), {}, {} });
    OpenFolder("q");
    // In this order: one session, and the big file first.
    std::vector<TNyListingEntry> entries(4);
    for (size_t n = 0; n < entries.size(); ++n)
        entries[n].Name = n == 0 ? "big" : "f" + std::to_string(n + 1);
    FWindow->DownloadEntries(entries, FLocal.Path().string());
    Click("ConnectButton");
    EXPECT_EQ(Button("ConnectButton")->text(), "Connect");
    WaitForRows(4);
    WaitForQueue();
    std::vector<std::string> states = States();
    EXPECT_TRUE(states[0] == "cancelled" || states[0] == "done") << states[0];
    for (size_t row = 1; row < states.size(); ++row)
        EXPECT_EQ(states[row], "cancelled") << "the files behind the big one never started";

    Click("Retry");
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            const std::vector<std::string> now = States();
            return std::all_of(now.begin(), now.end(), [](const std::string& state) { return state == "done"; });
        },
        DeadlineMs / 2))
        << States()[1];
    EXPECT_TRUE(ReadWholeFile(FLocal / "big") == BytesOf(1, big));
    for (int n = 2; n <= 4; ++n)
        EXPECT_TRUE(ReadWholeFile(FLocal / ("f" + std::to_string(n))) == BytesOf(n));
}

// A failure is one line in the trace, no message box.
TEST_F(WindowQueueTest, AFailedJobIsALineInTheTrace)
{
    TFtpServerFixture server;
    server.WriteFile("m/f1", BytesOf(1));
    ConnectTo({ server.Port(), TFtpServerFixture::User(), TFtpServerFixture::Password(), {}, {} });
    OpenFolder("m");
    fs::remove(server.PathOf("m/f1"));
    TNyListingEntry gone;
    gone.Name = "f1";
    FWindow->DownloadEntries({ gone }, FLocal.Path().string());
    WaitForQueue();
    ASSERT_EQ(States().size(), 1u);
    EXPECT_EQ(States()[0].rfind("failed: 550 ", 0), 0u) << States()[0];
    EXPECT_TRUE(FDialogs->Exceptions.empty());
    bool traced = false;
    for (int row = 0; row < Trace()->count(); ++row)
        traced = traced || Trace()->item(row)->text().startsWith("Failed: /m/f1: 550 ");
    EXPECT_TRUE(traced);
}

// Closing with jobs left asks first, with their count; a No keeps the window and the jobs.
TEST_F(WindowQueueTest, ClosingWithJobsLeftAsks)
{
    TFtpServerFixture server;
    server.WriteFile("w/big", BytesOf(1));
    server.WriteFile("w/small", BytesOf(2));
    Control<QSpinBox>("Parallel transfers")->setValue(1);
    ConnectTo({ server.Port(), TFtpServerFixture::User(), TFtpServerFixture::Password(), {}, {} });
    OpenFolder("w");
    SelectAll({ "big", "small" });
    FDialogs->FolderAnswers.push_back(FLocal.Path().string());
    // Frozen, the server moves nothing: both jobs are still to do when the window closes.
    server.Freeze();
    Click("DownloadButton");
    FDialogs->CloseQueueAnswers = { false, true };
    EXPECT_FALSE(FWindow->close());
    ASSERT_EQ(FDialogs->CloseQueueQuestions.size(), 1u);
    EXPECT_EQ(FDialogs->CloseQueueQuestions[0], 2);
    EXPECT_TRUE(FWindow->isVisible());
    EXPECT_TRUE(FWindow->close());
    EXPECT_EQ(FDialogs->CloseQueueQuestions.size(), 2u);
    EXPECT_TRUE(QTest::qWaitFor([this] { return FWindow->Queue()->Unfinished() == 0; }, DeadlineMs / 4))
        << "the close cancelled them";
    EXPECT_FALSE(fs::exists(FLocal / "small"));
    EXPECT_FALSE(fs::exists(FLocal / "big"));
}
}

namespace {
// Over TLS, the queue's sessions trust the certificate the user accepted at the Connect, which the
// system's check alone refuses.
TEST_F(WindowQueueTest, SessionsTrustTheCertificateAcceptedAtTheConnect)
{
    TVsftpdFixture server(TVsftpdTLS::Explicit);
    server.WriteFile("tls/one", BytesOf(1));
    server.WriteFile("tls/two", BytesOf(2));
    FDialogs->CertificateAnswers.push_back(TCertificateChoice::AcceptOnce);
    Control<QCheckBox>("UseTLS")->setChecked(true);
    ConnectTo({ server.Port(), TVsftpdFixture::User(), TVsftpdFixture::Password(), {}, {} });
    ASSERT_EQ(FDialogs->CertificateQuestions.size(), 1u);
    OpenFolder("tls");
    SelectAll({ "one", "two" });
    FDialogs->FolderAnswers.push_back(FLocal.Path().string());
    Click("DownloadButton");
    WaitForRows(2);
    WaitForQueue();
    for (const std::string& state : States())
        EXPECT_EQ(state, "done");
    EXPECT_TRUE(ReadWholeFile(FLocal / "one") == BytesOf(1));
    EXPECT_TRUE(ReadWholeFile(FLocal / "two") == BytesOf(2));
    EXPECT_EQ(FDialogs->CertificateQuestions.size(), 1u) << "the sessions ask nothing";
}
}
