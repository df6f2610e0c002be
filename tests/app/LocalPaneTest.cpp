// The local pane: where it starts, walking its folders, the order of its rows, what a drag of its
// rows carries and where remote entries dropped onto it are to go; and its place in the window.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include "LocalPane.h"
#include "RemoteListingModel.h"
#include "TempDir.h"
#include "TestHomeFolder.h"
#include "WindowTest.h"
#include "WindowTestSupport.h"

namespace fs = std::filesystem;

// Failures show the text, not its UTF-16 units.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {
// Far beyond what loading a folder of a few entries takes; only a pane that never shows them waits this long.
constexpr int LoadDeadlineMs = 30000;

QString ToQString(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// The names of the rows a pane's list shows, top down.
QStringList ShownNames(QTreeView* view)
{
    QStringList names;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
        names << model->index(row, 0, view->rootIndex()).data().toString();
    return names;
}
}

class LocalPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        fs::create_directories(FHome / "alpha" / "beta");
        WriteWholeFile(FHome / "note.txt", "n");
        WriteWholeFile(FHome / "alpha" / "inner.txt", "i");
    }

    void OpenPane()
    {
        FPane = std::make_unique<TLocalPane>(ToQString(FIni / "FtpHost.ini"));
        FPane->resize(600, 400);
        FPane->show();
    }

    template <class T> T* Part(const char* name) const
    {
        T* part = FPane->findChild<T*>(QLatin1String(name));
        if (!part)
            ADD_FAILURE() << "no part " << name;
        return part;
    }
    QTreeView* View() const { return Part<QTreeView>("LocalListView"); }
    QLineEdit* FolderEdit() const { return Part<QLineEdit>("LocalFolderEdit"); }
    QString Status() const { return Part<QLabel>("LocalStatus")->text(); }

    // True once the list shows exactly `names`, in that order.
    bool WaitForNames(const QStringList& names) const
    {
        return QTest::qWaitFor([&] { return ShownNames(View()) == names; }, LoadDeadlineMs);
    }
    // The list's row of `name` in the folder shown, once loaded; invalid when it never comes.
    QModelIndex RowOf(const QString& name) const
    {
        QModelIndex found;
        QTest::qWaitFor(
            [&] {
                const int row = ShownNames(View()).indexOf(name);
                found = row < 0 ? QModelIndex() : View()->model()->index(row, 0, View()->rootIndex());
                return found.isValid();
            },
            LoadDeadlineMs);
        return found;
    }
    QPoint PointOf(const QString& name) const { return View()->visualRect(RowOf(name)).center(); }
    void TypeFolder(const QString& text)
    {
        FolderEdit()->clear();
        QTest::keyClicks(FolderEdit(), text);
        QTest::keyClick(FolderEdit(), Qt::Key_Return);
    }

    TTestHomeFolder FHome;
    TTempDir FIni { "nyftp-ini" };
    std::unique_ptr<TLocalPane> FPane;
};

// What an earlier run remembered decides the start: the folder while it is one, else home; the
// working folder of the process never.
TEST_F(LocalPaneTest, StartsInTheRememberedFolderElseAtHome)
{
    enum class TAfter { NothingRemembered, Kept, Removed, ReplacedByAFile };
    struct TStartCase {
        const char* Name;
        TAfter After;
        bool StartsRemembered;
    };
    const TStartCase cases[] = {
        { "NothingRemembered", TAfter::NothingRemembered, false },
        { "RememberedFolder", TAfter::Kept, true },
        { "RememberedFolderGone", TAfter::Removed, false },
        { "RememberedFolderNowAFile", TAfter::ReplacedByAFile, false },
    };
    TTempDir working("nyftp-working");
    const QString oldWorking = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(ToQString(working.Path())));
    for (const TStartCase& row : cases) {
        SCOPED_TRACE(row.Name);
        const fs::path remembered = FHome / (std::string("kept-") + row.Name);
        fs::remove(FIni / "FtpHost.ini");
        if (row.After != TAfter::NothingRemembered) {
            fs::create_directory(remembered);
            OpenPane();
            FPane->SetFolder(ToQString(remembered));
            ASSERT_EQ(FPane->CurrentFolder(), ToQString(remembered));
        }
        if (row.After == TAfter::Removed || row.After == TAfter::ReplacedByAFile)
            fs::remove(remembered);
        if (row.After == TAfter::ReplacedByAFile)
            WriteWholeFile(remembered, "not a folder");
        OpenPane();
        const QString expected = ToQString(row.StartsRemembered ? remembered : FHome.Path());
        EXPECT_EQ(FPane->CurrentFolder(), expected);
        EXPECT_EQ(FolderEdit()->text(), expected);
        EXPECT_EQ(Status(), QString());
    }
    QDir::setCurrent(oldWorking);
}

TEST_F(LocalPaneTest, StartsAtTheRootWithoutAHomeFolder)
{
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString((FHome / "gone").string()));
    OpenPane();
    qputenv("HOME", home);
    EXPECT_EQ(FPane->CurrentFolder(), "/");
}

// A folder that cannot be remembered is still shown, and the status line says why it will not come back.
TEST_F(LocalPaneTest, ShowsAFolderItCannotRemember)
{
    // A folder below a regular file can be made by nobody, not even by root.
    WriteWholeFile(FIni / "file", "x");
    FPane = std::make_unique<TLocalPane>(ToQString(FIni / "file" / "FtpHost.ini"));
    FPane->SetFolder(ToQString(FHome / "alpha"));
    EXPECT_EQ(FPane->CurrentFolder(), ToQString(FHome / "alpha"));
    EXPECT_TRUE(Status().startsWith("The folder is not remembered: ")) << Status().toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Each way of changing the folder, one after the other; a refused folder leaves everything as it
// was, with the reason in the status line and no box, and the last folder is where the next start is.
TEST_F(LocalPaneTest, WalksIntoFoldersAndUp)
{
    enum class TAction { DoubleClick, Enter, Backspace, UpButton, Type };
    struct TStep {
        const char* Name;
        TAction Action;
        const char* Argument;
        // Relative to home ("" is home itself).
        const char* Folder;
        const char* Status;
    };
    const TStep steps[] = {
        { "DoubleClickAFolder", TAction::DoubleClick, "alpha", "alpha", "" },
        { "EnterOnAFolder", TAction::Enter, "beta", "alpha/beta", "" },
        { "Backspace", TAction::Backspace, "", "alpha", "" },
        { "DoubleClickAFile", TAction::DoubleClick, "inner.txt", "alpha", "" },
        { "EnterOnAFile", TAction::Enter, "inner.txt", "alpha", "" },
        { "UpButton", TAction::UpButton, "", "", "" },
        { "TypedRelativeToTheFolderShown", TAction::Type, "alpha/beta", "alpha/beta", "" },
        { "TypedParents", TAction::Type, "../..", "", "" },
        { "TypedMissingFolder", TAction::Type, "/no/such/folder", "", "No such folder: /no/such/folder" },
        { "TypedFile", TAction::Type, "note.txt", "", "No such folder: note.txt" },
        { "TypedAbsolute", TAction::Type, "<home>/alpha", "alpha", "" },
    };
    const QMap<QString, QStringList> listings { { "", { "alpha", "note.txt" } }, { "alpha", { "beta", "inner.txt" } },
        { "alpha/beta", {} } };
    OpenPane();
    QString relative;
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        ASSERT_TRUE(WaitForNames(listings[relative]));
        const QString argument = QString::fromUtf8(step.Argument).replace("<home>", ToQString(FHome.Path()));
        switch (step.Action) {
        case TAction::DoubleClick: {
            // As the platform sends a double click: a click, then the second press and its release.
            const QPoint point = PointOf(argument);
            QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, point);
            QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, point);
            QTest::mouseRelease(View()->viewport(), Qt::LeftButton, {}, point);
            break;
        }
        case TAction::Enter:
            View()->setCurrentIndex(RowOf(argument));
            QTest::keyClick(View(), Qt::Key_Return);
            break;
        case TAction::Backspace:
            QTest::keyClick(View(), Qt::Key_Backspace);
            break;
        case TAction::UpButton:
            QTest::mouseClick(Part<QPushButton>("LocalUpButton"), Qt::LeftButton);
            break;
        case TAction::Type:
            TypeFolder(argument);
            break;
        }
        relative = QString::fromUtf8(step.Folder);
        const QString folder = QDir::cleanPath(ToQString(FHome.Path()) + "/" + relative);
        EXPECT_EQ(FPane->CurrentFolder(), folder);
        EXPECT_EQ(Status(), QString::fromUtf8(step.Status));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // A refused folder stays in the field for the user to mend.
        if (!*step.Status)
            EXPECT_EQ(FolderEdit()->text(), folder);
    }
    OpenPane();
    EXPECT_EQ(FPane->CurrentFolder(), ToQString(FHome / "alpha"));
}

TEST_F(LocalPaneTest, UpStopsAtTheRoot)
{
    OpenPane();
    FPane->SetFolder("/");
    EXPECT_EQ(FPane->CurrentFolder(), "/");
    EXPECT_FALSE(Part<QPushButton>("LocalUpButton")->isEnabled());
    QTest::keyClick(View(), Qt::Key_Backspace);
    EXPECT_EQ(FPane->CurrentFolder(), "/");
    FPane->SetFolder(ToQString(FHome.Path()));
    EXPECT_TRUE(Part<QPushButton>("LocalUpButton")->isEnabled());
}

// Folders on top whichever way a column runs; sizes by bytes, times by time, names in natural
// order without regard to case.
TEST_F(LocalPaneTest, SortsFoldersFirstByTheColumnsValue)
{
    // Natural order is the locale's (the C locale compares plainly).
    const QLocale oldLocale;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const fs::path folder = FHome / "sorted";
    fs::create_directories(folder / "Cdir");
    fs::create_directories(folder / "bdir");
    WriteWholeFile(folder / "b.txt", std::string(300, 'b'));
    WriteWholeFile(folder / "a10.txt", std::string(10, 'a'));
    WriteWholeFile(folder / "a2.txt", std::string(2000, 'a'));
    const auto now = fs::file_time_type::clock::now();
    const std::pair<const char*, int> hoursAgo[]
        = { { "Cdir", 5 }, { "bdir", 5 }, { "a10.txt", 3 }, { "b.txt", 2 }, { "a2.txt", 1 } };
    for (const auto& [name, hours] : hoursAgo)
        fs::last_write_time(folder / name, now - std::chrono::hours(hours));
    struct TSortCase {
        const char* Name;
        int Column;
        Qt::SortOrder Order;
        QStringList Names;
    };
    const TSortCase cases[] = {
        { "NameUp", 0, Qt::AscendingOrder, { "bdir", "Cdir", "a2.txt", "a10.txt", "b.txt" } },
        { "NameDown", 0, Qt::DescendingOrder, { "Cdir", "bdir", "b.txt", "a10.txt", "a2.txt" } },
        { "SizeUp", 1, Qt::AscendingOrder, { "bdir", "Cdir", "a10.txt", "b.txt", "a2.txt" } },
        { "SizeDown", 1, Qt::DescendingOrder, { "Cdir", "bdir", "a2.txt", "b.txt", "a10.txt" } },
        { "ModifiedUp", 3, Qt::AscendingOrder, { "bdir", "Cdir", "a10.txt", "b.txt", "a2.txt" } },
        { "ModifiedDown", 3, Qt::DescendingOrder, { "Cdir", "bdir", "a2.txt", "b.txt", "a10.txt" } },
    };
    OpenPane();
    FPane->SetFolder(ToQString(folder));
    for (const TSortCase& row : cases) {
        SCOPED_TRACE(row.Name);
        View()->header()->setSortIndicator(row.Column, row.Order);
        EXPECT_TRUE(WaitForNames(row.Names)) << ShownNames(View()).join(", ").toStdString();
    }
    QLocale::setDefault(oldLocale);
}

// The rows the user selected drag out as their file URLs, names with a space or non-ASCII bytes
// percent-encoded, and as copies only.
TEST_F(LocalPaneTest, DragOfSelectedFilesCarriesTheirUrls)
{
    const std::string spaced = "two words.txt";
    const std::string accented = "gr\xC3\xBC\xC3\x9F"
                                 "e.txt";
    WriteWholeFile(FHome / spaced, "s");
    WriteWholeFile(FHome / accented, "a");
    OpenPane();
    for (const std::string& name : { spaced, accented }) {
        const QModelIndex index = RowOf(QString::fromStdString(name));
        ASSERT_TRUE(index.isValid()) << name;
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::ControlModifier, View()->visualRect(index).center());
    }
    const QModelIndexList selected = View()->selectionModel()->selectedIndexes();
    std::unique_ptr<QMimeData> data(View()->model()->mimeData(selected));
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat("text/uri-list"));
    QStringList lines = QString::fromLatin1(data->data("text/uri-list")).split("\r\n", Qt::SkipEmptyParts);
    lines.sort();
    const QString base = "file://" + QString::fromLatin1(QUrl::toPercentEncoding(ToQString(FHome.Path()), "/"));
    EXPECT_EQ(lines, QStringList({ base + "/gr%C3%BC%C3%9Fe.txt", base + "/two%20words.txt" }));
    std::vector<std::string> paths;
    for (const QUrl& url : data->urls())
        paths.push_back(url.toLocalFile().toStdString());
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string> { (FHome / accented).string(), (FHome / spaced).string() }));
    EXPECT_TRUE(View()->dragEnabled());
    EXPECT_EQ(View()->model()->supportedDragActions(), Qt::CopyAction);
}

// Remote entries go into the folder they are dropped onto, else into the folder shown; the pane
// takes nothing else.
TEST_F(LocalPaneTest, DropOfRemoteEntriesNamesTheTargetFolder)
{
    enum class TTarget { Row, EmptySpace, FolderField, PaneItself };
    struct TDropCase {
        const char* Name;
        TTarget Target;
        const char* Row;
        const char* MimeType;
        // Relative to home; nullptr: refused.
        const char* Folder;
    };
    const TDropCase cases[] = {
        { "OntoAFolderRow", TTarget::Row, "alpha", TRemoteListingModel::EntriesMimeType, "alpha" },
        { "OntoAFileRow", TTarget::Row, "note.txt", TRemoteListingModel::EntriesMimeType, "" },
        { "OntoEmptySpace", TTarget::EmptySpace, "", TRemoteListingModel::EntriesMimeType, "" },
        { "OntoTheFolderField", TTarget::FolderField, "", TRemoteListingModel::EntriesMimeType, "" },
        { "OntoThePaneOutsideTheList", TTarget::PaneItself, "", TRemoteListingModel::EntriesMimeType, "" },
        { "LocalFilesOntoAFolderRow", TTarget::Row, "alpha", "text/uri-list", nullptr },
        { "LocalFilesOntoEmptySpace", TTarget::EmptySpace, "", "text/uri-list", nullptr },
    };
    OpenPane();
    ASSERT_TRUE(WaitForNames({ "alpha", "note.txt" }));
    QSignalSpy dropped(FPane.get(), &TLocalPane::RemoteEntriesDropped);
    for (const TDropCase& row : cases) {
        SCOPED_TRACE(row.Name);
        dropped.clear();
        QWidget* target = nullptr;
        QPoint position;
        switch (row.Target) {
        case TTarget::Row:
            target = View()->viewport();
            position = PointOf(row.Row);
            break;
        case TTarget::EmptySpace:
            target = View()->viewport();
            position = QPoint(View()->viewport()->width() / 2, View()->viewport()->height() - 5);
            ASSERT_FALSE(View()->indexAt(position).isValid());
            break;
        case TTarget::FolderField:
            target = FolderEdit();
            position = FolderEdit()->rect().center();
            break;
        case TTarget::PaneItself:
            target = FPane.get();
            position = Part<QLabel>("LocalStatus")->geometry().center();
            break;
        }
        QMimeData data;
        // The remote listing's payload may be empty; a file list is never.
        data.setData(row.MimeType, QByteArray(row.Folder ? "" : "file:///etc/hostname\r\n"));
        QDragEnterEvent enter(position, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_EQ(enter.isAccepted(), row.Folder != nullptr);
        QDragMoveEvent move(position, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        EXPECT_EQ(move.isAccepted(), row.Folder != nullptr);
        QDropEvent drop(position, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        EXPECT_EQ(drop.isAccepted(), row.Folder != nullptr);
        if (!row.Folder) {
            EXPECT_EQ(dropped.count(), 0);
            continue;
        }
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
        ASSERT_EQ(dropped.count(), 1);
        EXPECT_EQ(dropped.at(0).at(0).toString(), QDir::cleanPath(ToQString(FHome.Path()) + "/" + row.Folder));
    }
    // A drop changes nothing of the pane.
    EXPECT_EQ(FPane->CurrentFolder(), ToQString(FHome.Path()));
}

TEST_F(LocalPaneTest, EveryPartHasAnAccessibleName)
{
    OpenPane();
    const std::pair<const char*, const char*> names[] = { { "LocalFolderEdit", "Local folder" },
        { "LocalUpButton", "Up" }, { "LocalListView", "Local files" }, { "LocalStatus", "Local status" } };
    for (const auto& [part, name] : names)
        EXPECT_EQ(Part<QWidget>(part)->accessibleName(), QLatin1String(name)) << part;
    EXPECT_EQ(Part<QPushButton>("LocalUpButton")->text(), "Up");
    const QAbstractItemModel* model = View()->model();
    QStringList headers;
    for (int column = 0; column < model->columnCount(View()->rootIndex()); ++column)
        headers << model->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({ "Name", "Size", "Type", "Date Modified" }));
}

// The pane in the window: left of the remote listing, both in the listing's old place above the
// trace, its controls after the window's own in the focus chain, its folder in the window's FtpHost.ini.
class LocalPaneWindowTest : public TWindowTest { };

TEST_F(LocalPaneWindowTest, SitsLeftOfTheRemoteListing)
{
    auto* panes = Control<QSplitter>("PaneSplitter");
    ASSERT_NE(panes, nullptr);
    auto* outer = Control<QSplitter>("Splitter1");
    EXPECT_EQ(panes->orientation(), Qt::Horizontal);
    EXPECT_EQ(outer->indexOf(panes), 0);
    EXPECT_EQ(outer->indexOf(Trace()), outer->count() - 1);
    ASSERT_EQ(panes->count(), 2);
    EXPECT_EQ(panes->widget(0), FWindow->LocalPane());
    EXPECT_EQ(panes->widget(1), Listing()->parentWidget());
    // The filter sits over the listing it filters.
    EXPECT_EQ(Control<QLineEdit>("ListingFilterEdit")->parentWidget(), Listing()->parentWidget());
    EXPECT_GE(FWindow->width(), 900);
    // Both panes usable: each takes a fair share of the width.
    EXPECT_GE(FWindow->LocalPane()->width(), FWindow->width() / 4);
    EXPECT_GE(Listing()->width(), FWindow->width() / 4);

    // Growing the window grows the panes; the trace keeps its height.
    const int traceHeight = Trace()->height();
    const int panesHeight = panes->height();
    FWindow->resize(FWindow->width(), FWindow->height() + 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(Trace()->height(), traceHeight);
    EXPECT_EQ(panes->height(), panesHeight + 200);
}

TEST_F(LocalPaneWindowTest, ControlsComeAfterTheWindowsOwnInTheFocusChain)
{
    // After the Sites button come the pane's controls, then the queue's.
    const char* tabOrder[]
        = { "AbortButton", "SitesButton", "LocalFolderEdit", "LocalUpButton", "LocalListView", "UploadFolderButton" };
    QWidget* widget = Button("AbortButton");
    for (size_t i = 1; i < std::size(tabOrder); ++i) {
        do
            widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus));
        EXPECT_EQ(widget->objectName(), QLatin1String(tabOrder[i]));
    }
}

TEST_F(LocalPaneWindowTest, RemembersTheFolderInTheWindowsSettings)
{
    fs::create_directory(FHome / "site");
    EXPECT_EQ(FWindow->LocalPane()->CurrentFolder(), ToQString(FHome.Path()));
    FWindow->LocalPane()->SetFolder(ToQString(FHome / "site"));
    OpenWindow();
    EXPECT_EQ(FWindow->LocalPane()->CurrentFolder(), ToQString(FHome / "site"));
    // Another settings folder knows nothing of it.
    TTempDir otherIni("nyftp-ini");
    OpenWindow(otherIni.Path());
    EXPECT_EQ(FWindow->LocalPane()->CurrentFolder(), ToQString(FHome.Path()));
}
