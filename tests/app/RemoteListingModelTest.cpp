// The remote listing's rows on their own: what each column shows, the sort by a column with the
// folders first, the filter, LIST lines of no known format, names that are not UTF-8, rows that
// come in batches, and the window's selection read back as entries.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTableView>

#include "MainForm.h"
#include "NyListing.h"
#include "RemoteListingModel.h"
#include "TempDir.h"
#include "WindowTestSupport.h"

namespace {

TNyListingEntry Entry(const std::string& name, TNyListingKind kind, int64_t size = -1, int64_t modified = -1)
{
    TNyListingEntry entry;
    entry.Name = name;
    entry.Kind = kind;
    entry.Size = size;
    if (modified >= 0)
        entry.Modified = std::chrono::sys_seconds(std::chrono::seconds(modified));
    return entry;
}

// The row a LIST answer holding `line` gives, as the listing hands it over.
TNyListingEntry ListEntry(const std::string& line)
{
    TNyListingEntry entry;
    if (!TNyListing::ParseLine(line, entry))
        entry.RawLine = line;
    return entry;
}

class RemoteListingModelTest : public ::testing::Test {
protected:
    void Add(const std::vector<TNyListingEntry>& entries)
    {
        for (const TNyListingEntry& entry : entries)
            FModel.Append(entry);
        FModel.Publish(true);
    }
    QString Text(int row, int column = TRemoteListingModel::NameColumn) const
    {
        return FModel.index(row, column).data().toString();
    }
    // The names of the rows shown, in the order shown.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int row = 0; row < FModel.rowCount(); ++row)
            names.push_back(FModel.Entry(row).Name);
        return names;
    }

    // The model takes its icons from the application's style.
    QApplication& FApplication = TestApplication();
    TRemoteListingModel FModel;
};

// Size, time and name, each in its column; what the listing did not give stays blank.
struct TColumnsCase {
    const char* Name;
    TNyListingKind Kind;
    int64_t Size;
    // Seconds since 1970 in UTC; -1 for none.
    int64_t Modified;
    const char* LinkTarget;
    const char16_t* NameText;
    const char* SizeText;
    const char* ModifiedText;
};

const TColumnsCase ColumnsCases[] = {
    { "a.txt", TNyListingKind::File, 5, 1798624800, "", u"a.txt", "5 B", "2026-12-30 10:00" },
    { "pub", TNyListingKind::Directory, 4096, 1798624800, "", u"pub", "", "2026-12-30 10:00" },
    { "dev", TNyListingKind::Other, -1, -1, "", u"dev", "", "" },
    { "bin", TNyListingKind::Link, 7, 0, "/usr/bin", u"bin -> /usr/bin", "7 B", "1970-01-01 00:00" },
    { "bin", TNyListingKind::Link, -1, -1, "", u"bin", "", "" },
    { "edge", TNyListingKind::File, 1023, -1, "", u"edge", "1023 B", "" },
    { "kib", TNyListingKind::File, 1536, -1, "", u"kib", "1.5 KiB", "" },
    { "mib", TNyListingKind::File, 1048576, -1, "", u"mib", "1.0 MiB", "" },
    { "iso", TNyListingKind::File, 5368709120, -1, "", u"iso", "5.0 GiB", "" },
    { "huge", TNyListingKind::File, 99999999999999, -1, "", u"huge", "93132.3 GiB", "" },
    { "  lead \xff", TNyListingKind::File, 0, -1, "", u"  lead \uFFFD", "0 B", "" },
};

TEST_F(RemoteListingModelTest, ShowsEachFactInItsColumn)
{
    for (const TColumnsCase& row : ColumnsCases) {
        TNyListingEntry entry = Entry(row.Name, row.Kind, row.Size, row.Modified);
        entry.LinkTarget = row.LinkTarget;
        FModel.Append(entry);
    }
    FModel.Publish(true);
    ASSERT_EQ(FModel.rowCount(), static_cast<int>(std::size(ColumnsCases)));
    for (int i = 0; i < FModel.rowCount(); ++i) {
        const TColumnsCase& row = ColumnsCases[i];
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(Text(i), QString::fromUtf16(row.NameText));
        EXPECT_EQ(Text(i, TRemoteListingModel::SizeColumn), QLatin1String(row.SizeText));
        EXPECT_EQ(Text(i, TRemoteListingModel::ModifiedColumn), QLatin1String(row.ModifiedText));
    }
    EXPECT_EQ(FModel.headerData(TRemoteListingModel::SizeColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
        QStringLiteral("Size"));
}

// Each field comes back as it went in, whether the line holds it or not.
TEST_F(RemoteListingModelTest, KeepsEveryFieldOfTheEntry)
{
    TNyListingEntry parsed = ListEntry("lrwxrwxrwx 1 alice staff 7 Jan 01 12:00 bin -> usr/bin");
    ASSERT_EQ(parsed.Kind, TNyListingKind::Link);
    TNyListingEntry facts = Entry("caf\xe9", TNyListingKind::File, 3, 1798624800);
    facts.Permissions = "adfrw";
    facts.Owner = "bob";
    facts.Group = "users";
    facts.RawLine = "type=file;size=3;perm=adfrw; caf\xe9";
    TNyListingEntry bare = Entry("x", TNyListingKind::File, 1);
    bare.Permissions = "rw-";
    bare.Owner = "carol";
    // Longer than a packed row: kept whole.
    TNyListingEntry longLine = parsed;
    longLine.RawLine += std::string(70000, ' ');
    longLine.Group = "wheel";
    Add({ parsed, facts, bare, longLine });
    const TNyListingEntry* sent[] = { &parsed, &facts, &bare, &longLine };
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const TNyListingEntry back = FModel.Entry(row);
        EXPECT_EQ(back.Name, sent[row]->Name);
        EXPECT_EQ(back.Kind, sent[row]->Kind);
        EXPECT_EQ(back.Size, sent[row]->Size);
        EXPECT_EQ(back.Modified, sent[row]->Modified);
        EXPECT_EQ(back.LinkTarget, sent[row]->LinkTarget);
        EXPECT_EQ(back.Permissions, sent[row]->Permissions);
        EXPECT_EQ(back.Owner, sent[row]->Owner);
        EXPECT_EQ(back.Group, sent[row]->Group);
        EXPECT_EQ(back.RawLine, sent[row]->RawLine);
    }
    EXPECT_EQ(Text(0, TRemoteListingModel::PermissionsColumn), QString::fromStdString(parsed.Permissions));
    EXPECT_EQ(Text(0, TRemoteListingModel::OwnerColumn), QStringLiteral("alice"));
    EXPECT_EQ(Text(2, TRemoteListingModel::OwnerColumn), QStringLiteral("carol"));
    EXPECT_EQ(Text(3), QStringLiteral("bin -> usr/bin"));
    EXPECT_EQ(Text(3, TRemoteListingModel::OwnerColumn), QStringLiteral("alice"));
}

// A name that is not UTF-8 shows with U+FFFD and keeps the server's bytes, which the commands send.
TEST_F(RemoteListingModelTest, ShowsBytesThatAreNotUtf8AsReplacementAndKeepsThem)
{
    Add({ ListEntry("-rw-r--r-- 1 0 0 3 Dec 30 10:00 caf\xe9"), Entry("\xc3\xa9t\xc3\xa9", TNyListingKind::File, 1) });
    EXPECT_EQ(Text(0), QStringLiteral("caf\uFFFD"));
    EXPECT_EQ(FModel.Entry(0).Name, "caf\xe9");
    EXPECT_EQ(Text(1), QStringLiteral("\u00e9t\u00e9"));
    EXPECT_EQ(FModel.index(0, 0).data(Qt::ToolTipRole).toString(),
        QStringLiteral("-rw-r--r-- 1 0 0 3 Dec 30 10:00 caf\uFFFD"));
}

// A LIST line of no known format keeps its line: shown in the Name column, its name left empty for
// the window to read as best it can, and every row's line is its tooltip.
TEST_F(RemoteListingModelTest, ALineOfNoKnownFormatShowsAsItCame)
{
    const std::string odd = "<< no listing at all >>";
    const std::string unix = "drwxr-xr-x 2 ftp ftp 4096 Jan 01 12:00 pub";
    Add({ ListEntry(odd), ListEntry(unix) });
    EXPECT_EQ(Text(0), QString::fromStdString(odd));
    EXPECT_TRUE(FModel.Entry(0).Name.empty());
    EXPECT_EQ(FModel.Entry(0).RawLine, odd);
    EXPECT_EQ(Text(1), QStringLiteral("pub"));
    for (int column = 0; column < TRemoteListingModel::ColumnCount; ++column) {
        EXPECT_EQ(FModel.index(0, column).data(Qt::ToolTipRole).toString(), QString::fromStdString(odd));
        EXPECT_EQ(FModel.index(1, column).data(Qt::ToolTipRole).toString(), QString::fromStdString(unix));
    }
    // No name to rely on: an upload of that name is not asked about.
    EXPECT_FALSE(FModel.HoldsNonFolder(odd));
}

// Folders first in either order, then by the column; rows alike keep the order they came in.
struct TSortCase {
    const char* Name;
    int Column;
    Qt::SortOrder Order;
    std::vector<std::string> Names;
};

const TSortCase SortCases[] = {
    { "SizeUp", TRemoteListingModel::SizeColumn, Qt::AscendingOrder,
        { "dir-b", "dir-a", "nosize", "small", "same-1", "same-2", "Big" } },
    { "SizeDown", TRemoteListingModel::SizeColumn, Qt::DescendingOrder,
        { "dir-b", "dir-a", "Big", "same-1", "same-2", "small", "nosize" } },
    { "TimeUp", TRemoteListingModel::ModifiedColumn, Qt::AscendingOrder,
        { "dir-a", "dir-b", "nosize", "same-1", "same-2", "Big", "small" } },
    { "TimeDown", TRemoteListingModel::ModifiedColumn, Qt::DescendingOrder,
        { "dir-b", "dir-a", "small", "Big", "same-1", "same-2", "nosize" } },
    { "NameUpInAnyCase", TRemoteListingModel::NameColumn, Qt::AscendingOrder,
        { "dir-a", "dir-b", "Big", "nosize", "same-1", "same-2", "small" } },
    { "NameDown", TRemoteListingModel::NameColumn, Qt::DescendingOrder,
        { "dir-b", "dir-a", "small", "same-2", "same-1", "nosize", "Big" } },
};

class RemoteListingSortTest : public RemoteListingModelTest, public ::testing::WithParamInterface<TSortCase> { };

TEST_P(RemoteListingSortTest, PutsFoldersFirstThenOrdersByTheColumn)
{
    Add({ Entry("small", TNyListingKind::File, 10, 4000), Entry("dir-b", TNyListingKind::Directory, 4096, 2000),
        Entry("same-1", TNyListingKind::File, 500, 3000), Entry("Big", TNyListingKind::File, 1 << 30, 3500),
        Entry("same-2", TNyListingKind::File, 500, 3000), Entry("dir-a", TNyListingKind::Directory, 4096, 1000),
        Entry("nosize", TNyListingKind::File) });
    FModel.sort(GetParam().Column, GetParam().Order);
    EXPECT_EQ(Names(), GetParam().Names);
    // Back to the order the rows came in when no column is sorted.
    FModel.sort(-1, Qt::AscendingOrder);
    EXPECT_EQ(Names(), (std::vector<std::string> { "small", "dir-b", "same-1", "Big", "same-2", "dir-a", "nosize" }));
}

INSTANTIATE_TEST_SUITE_P(Columns, RemoteListingSortTest, ::testing::ValuesIn(SortCases),
    [](const ::testing::TestParamInfo<TSortCase>& info) { return std::string(info.param.Name); });

// Rows whose name holds the text in any case; the rows filtered out still count for an upload's
// question, and rows that come later are filtered as they come.
TEST_F(RemoteListingModelTest, FilterShowsTheNamesHoldingItsTextInAnyCase)
{
    Add({ Entry("Report.PDF", TNyListingKind::File, 1), Entry("notes.txt", TNyListingKind::File, 2),
        Entry("reports", TNyListingKind::Directory), Entry("caf\xc3\xa9", TNyListingKind::File, 3) });
    FModel.sort(TRemoteListingModel::SizeColumn, Qt::DescendingOrder);
    FModel.SetFilter(QStringLiteral("rEPort"));
    EXPECT_EQ(Names(), (std::vector<std::string> { "reports", "Report.PDF" }));
    EXPECT_TRUE(FModel.HoldsNonFolder("notes.txt"));
    EXPECT_FALSE(FModel.HoldsNonFolder("reports"));

    FModel.Append(Entry("old-report", TNyListingKind::File, 9));
    FModel.Append(Entry("other", TNyListingKind::File, 8));
    FModel.Publish(true);
    EXPECT_EQ(Names(), (std::vector<std::string> { "reports", "old-report", "Report.PDF" }));

    FModel.SetFilter(QStringLiteral("\u00c9"));
    EXPECT_EQ(Names(), (std::vector<std::string> { "caf\xc3\xa9" }));
    FModel.SetFilter(QString());
    EXPECT_EQ(FModel.rowCount(), 6);
}

// Stored rows show only when published, in one insertion for the lot; a clear keeps the sort.
TEST_F(RemoteListingModelTest, RowsShowInBatchesWhilePublished)
{
    std::vector<int> inserted;
    QObject::connect(&FModel, &QAbstractItemModel::rowsInserted,
        [&](const QModelIndex&, int first, int last) { inserted.push_back(last - first + 1); });
    // Longer than a packed row may be: the row keeps its entry whole.
    const std::string longName(70000, 'n');
    for (int i = 0; i < 3; ++i)
        FModel.Append(Entry("f" + std::to_string(i), TNyListingKind::File, 10 - i));
    EXPECT_EQ(FModel.rowCount(), 0);
    EXPECT_EQ(FModel.PendingRows(), 3);
    FModel.Publish(false);
    FModel.Append(Entry(longName, TNyListingKind::File, 1));
    FModel.Append(Entry("f3", TNyListingKind::File, 0));
    FModel.Publish(false);
    EXPECT_EQ(inserted, (std::vector<int> { 3, 2 }));
    EXPECT_EQ(FModel.Entry(3).Name, longName);
    EXPECT_EQ(FModel.Entry(4).Name, "f3");
    EXPECT_EQ(FModel.PendingRows(), 0);

    FModel.sort(TRemoteListingModel::SizeColumn, Qt::AscendingOrder);
    FModel.Clear();
    EXPECT_EQ(FModel.rowCount(), 0);
    Add({ Entry("b", TNyListingKind::File, 2), Entry("a", TNyListingKind::File, 1) });
    EXPECT_EQ(Names(), (std::vector<std::string> { "a", "b" }));
}

// The selection and the current row follow their rows when the order changes.
TEST_F(RemoteListingModelTest, SelectionFollowsItsRowsThroughASort)
{
    Add({ Entry("c", TNyListingKind::File, 3), Entry("a", TNyListingKind::File, 1),
        Entry("b", TNyListingKind::File, 2) });
    QTableView view;
    view.setModel(&FModel);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setCurrentIndex(FModel.index(0, 0));
    FModel.sort(TRemoteListingModel::SizeColumn, Qt::AscendingOrder);
    EXPECT_EQ(view.currentIndex().row(), 2);
    EXPECT_EQ(FModel.Entry(view.currentIndex().row()).Name, "c");
}

// A drag of rows carries the type the window takes as remote entries.
TEST_F(RemoteListingModelTest, DraggedRowsCarryTheRemoteEntriesType)
{
    Add({ Entry("a", TNyListingKind::File, 1) });
    EXPECT_TRUE(FModel.flags(FModel.index(0, 0)) & Qt::ItemIsDragEnabled);
    const std::unique_ptr<QMimeData> mime(FModel.mimeData({ FModel.index(0, 0) }));
    EXPECT_TRUE(mime->hasFormat(QLatin1String(TRemoteListingModel::EntriesMimeType)));
    EXPECT_EQ(FModel.mimeTypes(), QStringList { QLatin1String(TRemoteListingModel::EntriesMimeType) });
}

// The window's selection as entries: the rows selected, in the order shown, by the server's bytes.
TEST(RemoteListingSelectionTest, SelectedEntriesAreTheSelectedRowsInTheOrderShown)
{
    TestApplication();
    TTempDir ini("nyftp-ini");
    TfrmMain window(std::make_unique<TScriptedDialogs>(), QString::fromStdString(ini.Path().string()));
    auto* view = window.findChild<QTableView*>(QStringLiteral("DirectoryListBox"));
    ASSERT_NE(view, nullptr);
    auto* model = static_cast<TRemoteListingModel*>(view->model());
    for (const TNyListingEntry& entry :
        { Entry("z\xff", TNyListingKind::File, 30), Entry("y", TNyListingKind::File, 10),
            Entry("x", TNyListingKind::Directory), Entry("w", TNyListingKind::File, 20) })
        model->Append(entry);
    model->Publish(true);
    EXPECT_TRUE(window.SelectedEntries().empty());
    // Selected in the order z, x, y; shown by size: x (a folder), y, z.
    for (int row : { 0, 2, 1 })
        view->selectionModel()->select(model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->horizontalHeader()->setSortIndicator(TRemoteListingModel::SizeColumn, Qt::AscendingOrder);
    std::vector<std::string> names;
    for (const TNyListingEntry& entry : window.SelectedEntries())
        names.push_back(entry.Name);
    EXPECT_EQ(names, (std::vector<std::string> { "x", "y", "z\xff" }));
}

}
