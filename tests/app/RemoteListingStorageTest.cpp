// How the remote listing keeps its rows: every kind of row comes back as the same entry and shows
// the same texts, whatever its length, its fields' places in its line or its time against the
// listing's first; and rows that fill many of the model's blocks are all found, filtered and sorted.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>

#include "NyListing.h"
#include "RemoteListingModel.h"
#include "WindowTestSupport.h"

namespace {

// The check is an EXPECT, not an ASSERT, because gtest's fatal macros return void and cannot stand
// in a function that returns a value. A line that does not parse is therefore reported with its
// text, and the entry still goes to the caller as ParseLine left it.
TNyListingEntry Parsed(const std::string& line)
{
    TNyListingEntry entry;
    EXPECT_TRUE(TNyListing::ParseLine(line, entry)) << line;
    return entry;
}

// The mirror of Parsed: here the parse has to fail. The line is then put in RawLine by hand, as
// the listing does for a line it cannot read, so the row still has a text to show.
TNyListingEntry Unparsed(const std::string& line)
{
    TNyListingEntry entry;
    EXPECT_FALSE(TNyListing::ParseLine(line, entry)) << line;
    entry.RawLine = line;
    return entry;
}

// Fields set by hand, so that they need not stand in `raw`: "type=file;size=3; café" holds neither
// "adfrw" nor "bob", and the model has to keep those texts apart from the line. A `modified` of
// nullopt leaves the time unset and the column blank, while 0 is a real time, shown as 1970-01-01
// 00:00.
TNyListingEntry Facts(const std::string& name, int64_t size, std::optional<int64_t> modified, const std::string& raw)
{
    TNyListingEntry entry;
    entry.Name = name;
    entry.Kind = TNyListingKind::File;
    entry.Size = size;
    if (modified)
        entry.Modified = std::chrono::sys_seconds(std::chrono::seconds(*modified));
    entry.Permissions = "adfrw";
    entry.Owner = "bob";
    entry.Group = "users";
    entry.RawLine = raw;
    return entry;
}

// One row and what the model must show for it. Texts is indexed by the model's column number, so
// its order has to follow the column order. A null Texts[0] marks a name too long to write out;
// the test then works out the expected text from Entry.Name.
struct TStorageCase {
    const char* What;
    TNyListingEntry Entry;
    // Name, Size, Modified, Permissions and Owner as shown.
    const char16_t* Texts[5];
};

// 300 is above 255, the largest place one byte can hold, and 70000 is above 65535, the largest for
// two bytes. Shorter names would no longer reach the wider forms the last cases are there for.
const std::string LongName(300, 'n');
const std::string HugeName(70000, 'h');

// The first row's time is the one the others are kept against.
const std::vector<TStorageCase>& StorageCases()
{
    // Built on the first call, inside a running test, so a line that fails to parse is reported
    // there. The order matters: the first entry sets the listing's reference time, 2020-12-30.
    // Against it "old" (1900) lies 3818275200 seconds earlier and "late" (9999) some 251 billion
    // seconds later, and neither difference fits a signed 32-bit number.
    static const std::vector<TStorageCase> cases = {
        { "file", Parsed("-rw-r--r--    1 1000     1000         12345 Dec 30  2020 entry-00000001"),
            { u"entry-00000001", u"12.1 KiB", u"2020-12-30 00:00", u"rw-r--r--", u"1000" } },
        { "folder", Parsed("drwxr-x---    2 alice    staff         4096 Jan 02  2019 src"),
            { u"src", u"", u"2019-01-02 00:00", u"rwxr-x---", u"alice" } },
        { "link", Parsed("lrwxrwxrwx    1 root     root             7 Mar 04  2021 bin -> usr/bin"),
            { u"bin -> usr/bin", u"7 B", u"2021-03-04 00:00", u"rwxrwxrwx", u"root" } },
        { "DOS folder", Parsed("01-02-20  03:04PM       <DIR>          Program Files"),
            { u"Program Files", u"", u"2020-01-02 15:04", u"", u"" } },
        { "facts not in the line, no time", Facts("caf\xc3\xa9", 3, std::nullopt, "type=file;size=3; caf\xc3\xa9"),
            { u"caf\u00e9", u"3 B", u"", u"adfrw", u"bob" } },
        { "long before the first time", Facts("old", 0, -2208988800, "type=file;modify=19000101000000; old"),
            { u"old", u"0 B", u"1900-01-01 00:00", u"adfrw", u"bob" } },
        { "far after it", Facts("late", INT64_MAX, 253402300740, "type=file;modify=99991231235900; late"),
            { u"late", u"8589934592.0 GiB", u"9999-12-31 23:59", u"adfrw", u"bob" } },
        { "no size", Facts("dev", -1, 0, "type=OS.unix=chr; dev"),
            { u"dev", u"", u"1970-01-01 00:00", u"adfrw", u"bob" } },
        { "not UTF-8", Parsed("-rw-r--r--    1 ftp      ftp             10 Dec 30  2020 r\xe9sum\xe9"),
            { u"r\uFFFDsum\uFFFD", u"10 B", u"2020-12-30 00:00", u"rw-r--r--", u"ftp" } },
        { "no known format", Unparsed("total 12"), { u"total 12", u"", u"", u"", u"" } },
        { "no known format, not UTF-8", Unparsed("?? \xff\xfe"), { u"?? \uFFFD\uFFFD", u"", u"", u"", u"" } },
        { "nothing at all", TNyListingEntry {}, { u"", u"", u"", u"", u"" } },
        // Past a one-byte place: the places take two.
        { "long line", Parsed("-rw-r--r--    1 1000     1000             1 Dec 30  2020 " + LongName),
            { nullptr, u"1 B", u"2020-12-30 00:00", u"rw-r--r--", u"1000" } },
        { "name beyond the line, long", Facts(LongName, 5, 1609286400, "type=file;size=5; " + std::string(250, 'x')),
            { nullptr, u"5 B", u"2020-12-30 00:00", u"adfrw", u"bob" } },
        // Past a packed row's two-byte places: kept whole.
        { "huge line", Parsed("-rw-r--r--    1 1000     1000             2 Dec 30  2020 " + HugeName),
            { nullptr, u"2 B", u"2020-12-30 00:00", u"rw-r--r--", u"1000" } },
    };
    return cases;
}

// Nine separate EXPECTs, so one run names all the fields of a row that came back different, not
// just the first.
void ExpectSame(const TNyListingEntry& back, const TNyListingEntry& sent)
{
    EXPECT_EQ(back.Name, sent.Name);
    EXPECT_EQ(back.Kind, sent.Kind);
    EXPECT_EQ(back.Size, sent.Size);
    EXPECT_EQ(back.Modified, sent.Modified);
    EXPECT_EQ(back.LinkTarget, sent.LinkTarget);
    EXPECT_EQ(back.Permissions, sent.Permissions);
    EXPECT_EQ(back.Owner, sent.Owner);
    EXPECT_EQ(back.Group, sent.Group);
    EXPECT_EQ(back.RawLine, sent.RawLine);
}

QString Text(const TRemoteListingModel& model, int row, int column, int role = Qt::DisplayRole)
{
    return model.index(row, column).data(role).toString();
}

// FApplication stands before FModel because members are built in the order declared, and the model
// needs a running QApplication.
class RemoteListingStorageTest : public ::testing::Test {
protected:
    QApplication& FApplication = TestApplication();
    TRemoteListingModel FModel;
};

TEST_F(RemoteListingStorageTest, EveryKindOfRowComesBackAsItWent)
{
    const std::vector<TStorageCase>& cases = StorageCases();
    for (const TStorageCase& row : cases)
        FModel.Append(row.Entry);
    FModel.Publish(true);
    // Fatal, because the loop below uses the row number as the index into `cases`; a row too few
    // or too many would compare rows with the wrong case.
    ASSERT_EQ(FModel.rowCount(), static_cast<int>(cases.size()));
    for (int i = 0; i < FModel.rowCount(); ++i) {
        const TStorageCase& row = cases[static_cast<size_t>(i)];
        SCOPED_TRACE(row.What);
        ExpectSame(FModel.Entry(i), row.Entry);
        // For a long name the expected text comes from the model's own Shown, so those rows check
        // that the whole name is displayed, not how its bytes are converted.
        const QString name
            = row.Texts[0] ? QString::fromUtf16(row.Texts[0]) : TRemoteListingModel::Shown(row.Entry.Name);
        EXPECT_EQ(Text(FModel, i, TRemoteListingModel::NameColumn), name);
        for (int column = TRemoteListingModel::SizeColumn; column < TRemoteListingModel::ColumnCount; ++column)
            EXPECT_EQ(Text(FModel, i, column), QString::fromUtf16(row.Texts[column])) << column;
        for (int column = 0; column < TRemoteListingModel::ColumnCount; ++column)
            EXPECT_EQ(Text(FModel, i, column, Qt::ToolTipRole), TRemoteListingModel::Shown(row.Entry.RawLine));
        // True for a name that is there and is not a folder: "bin", a link, counts, "src", a
        // folder, does not, and "total 12" has an empty Name, so there is nothing to find.
        EXPECT_EQ(FModel.HoldsNonFolder(row.Entry.Name),
            !row.Entry.Name.empty() && row.Entry.Kind != TNyListingKind::Directory);
    }
}

// A listing as the window holds it: far more rows than one of the model's blocks takes, with
// a row kept whole among them, published in batches.
class RemoteListingManyRowsTest : public RemoteListingStorageTest {
protected:
    // HugeRow sits in the middle, so ordinary rows are stored both before and after the one kept
    // whole. Rows also serves as the modulus for the sizes in Row.
    static constexpr int Rows = 40000;
    static constexpr int HugeRow = 20000;

    static std::string Name(int number)
    {
        char name[32];
        std::snprintf(name, sizeof name, "entry-%08d", number);
        return name;
    }
    // The same number gives the same entry each time, so a test can rebuild the line it expects
    // instead of keeping 40000 of them. 7919 and 40000 share no factor, so the formula gives a
    // different size for each number: 1 gives 7919, 5 gives 39595, 6 gives 7514. HugeRow is the
    // exception with its fixed size of 2, which one other row has too.
    static TNyListingEntry Row(int number)
    {
        if (number == HugeRow)
            return Parsed("-rw-r--r--    1 1000     1000             2 Dec 30  2020 " + HugeName);
        char line[96];
        // Sizes that go down and up again, so that a sort by size moves every row.
        std::snprintf(line, sizeof line, "-rw-r--r--    1 1000     1000         %8d Dec 30  2020 %s",
            (number * 7919) % Rows, Name(number).c_str());
        return Parsed(line);
    }
    // Publish empties the pending count, which is why the test for exactly 4096 is met again for
    // the next batch. 40000 rows make nine full batches, 36864 rows, and the last Publish shows
    // the remaining 3136.
    void SetUp() override
    {
        for (int number = 0; number < Rows; ++number) {
            FModel.Append(Row(number));
            if (FModel.PendingRows() == 4096)
                FModel.Publish(false);
        }
        FModel.Publish(true);
    }
};

TEST_F(RemoteListingManyRowsTest, EveryRowIsShownInArrivalOrder)
{
    ASSERT_EQ(FModel.rowCount(), Rows);
    // ASSERT stops at the first wrong row; one shifted row would otherwise report thousands of
    // failures.
    for (int row = 0; row < Rows; ++row)
        ASSERT_EQ(FModel.Entry(row).RawLine, Row(row).RawLine) << row;
    EXPECT_TRUE(FModel.HoldsNonFolder(Name(Rows - 1)));
    EXPECT_TRUE(FModel.HoldsNonFolder(HugeName));
    // Numbers run from 0 to Rows - 1, so entry-00040000 was never added.
    EXPECT_FALSE(FModel.HoldsNonFolder(Name(Rows)));
}

TEST_F(RemoteListingManyRowsTest, FilterFindsRowsInEveryBlock)
{
    // entry-000x9999 for x of 0..3: a row of each block, the last row among them.
    FModel.SetFilter(QStringLiteral("9999"));
    std::vector<std::string> names;
    for (int row = 0; row < FModel.rowCount(); ++row)
        names.push_back(FModel.Entry(row).Name);
    EXPECT_EQ(names, (std::vector<std::string> { Name(9999), Name(19999), Name(29999), Name(39999) }));
    FModel.SetFilter(QString());
    EXPECT_EQ(FModel.rowCount(), Rows);
}

TEST_F(RemoteListingManyRowsTest, SortBySizeKeepsTheSelectionOnItsRows)
{
    // A selection model without a view: it follows the model's layout change by itself. The rows
    // are picked before the sort, while the row number still equals the entry's number.
    QItemSelectionModel selection(&FModel);
    const int picked[] = { 0, 12345, HugeRow, Rows - 1 };
    for (int row : picked)
        selection.select(FModel.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    FModel.sort(TRemoteListingModel::SizeColumn, Qt::DescendingOrder);
    ASSERT_EQ(FModel.rowCount(), Rows);
    // Not a strict comparison, because two rows have the size 2 and may stand next to each other.
    for (int row = 1; row < Rows; ++row)
        ASSERT_GE(FModel.Entry(row - 1).Size, FModel.Entry(row).Size) << row;
    std::vector<std::string> selected;
    for (const QModelIndex& index : selection.selectedRows())
        selected.push_back(FModel.Entry(index.row()).Name);
    // Sorted by name, so the check does not depend on the order in which the selection lists its
    // rows. "entry-..." comes before the name made of h's, hence HugeName last in the expected
    // list.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<std::string> { Name(0), Name(12345), Name(Rows - 1), HugeName }));
}

} // namespace
