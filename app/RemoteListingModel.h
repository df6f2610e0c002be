#pragma once
// The rows of the remote listing for the window's table: Name, Size, Modified, Permissions and
// Owner. A listing of a million rows must fit the window in about twice its bytes, so the rows
// are kept compactly: each row's bytes (its line as it came, then those of its fields that the
// line does not hold as they are) lie in an arena of large blocks behind a header of a few bytes
// saying where its fields lie, its size, time and kind. A row too long for the header's 16-bit
// offsets (64 KiB, far beyond any real line) keeps its entry whole beside the arena.
// The texts are made when the view asks.
//
// The entries keep the server's bytes, so that the commands name an entry by them, never by the
// text on screen (which shows bytes that are not UTF-8 as U+FFFD). A LIST line of no known format
// shows as it came in the Name column; every row's line is its tooltip.
//
// Rows come while the listing arrives: Append stores one, Publish shows those stored since the
// last Publish, one insertion for the lot. Shown are the rows whose name holds the filter's text
// (any case), in arrival order until a column is sorted: folders first, then by the column, ties
// kept in arrival order.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>

#include "NyListingEntry.h"

class TRemoteListingModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn { NameColumn, SizeColumn, ModifiedColumn, PermissionsColumn, OwnerColumn, ColumnCount };
    // What a drag of rows out of the listing carries.
    static constexpr const char* EntriesMimeType = "application/x-nyftp-remote-entries";

    explicit TRemoteListingModel(QObject* parent = nullptr);
    ~TRemoteListingModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    // Every row gone, the sort and the filter staying.
    void Clear();
    // Stores the entry; it shows from the next Publish on.
    void Append(const TNyListingEntry& entry);
    // Rows stored but not yet shown.
    int64_t PendingRows() const { return FRowCount - FPublished; }
    // Shows the rows stored since the last Publish, after those shown; `resort`: in the order of
    // the sorted column, as at the end of a listing.
    void Publish(bool resort);
    void SetFilter(const QString& text);
    QString Filter() const { return FFilter; }

    // The entry of a shown row, as the listing gave it (a LIST line of no known format: only its RawLine).
    TNyListingEntry Entry(int row) const;
    // The listing, shown or not, holds something other than a folder under exactly `name`.
    bool HoldsNonFolder(std::string_view name) const;
    // What the Name column shows for bytes from the server: UTF-8, anything else as U+FFFD.
    static QString Shown(std::string_view bytes);
    // A size for people: bytes below a KiB, else KiB, MiB or GiB with one decimal.
    static QString SizeText(int64_t bytes);

private:
    enum TFieldIndex { NameField, LinkTargetField, PermissionsField, OwnerField, GroupField, FieldCount };
    // A stored row read back: views into the arena (or into a long row's entry).
    struct TRow {
        TNyListingKind Kind = TNyListingKind::Other;
        int64_t Size = -1;
        // Seconds since the epoch; NoTime when the listing gave none.
        int64_t Modified = 0;
        std::string_view Raw;
        std::string_view Fields[FieldCount];
        // The place of the row after it, or the end of the rows.
        uint32_t Next = 0;
    };
    static constexpr int64_t NoTime = INT64_MIN;

    // Room for a new row's header and bytes.
    char* NewRow(size_t size);
    // The row at `place`, or the end of the rows: a place at the end of a block goes on to the next.
    uint32_t Start(uint32_t place) const;
    // The place after the last row.
    uint32_t End() const;
    // True when the entry fits a packed row; else it is kept as a long row.
    bool Pack(const TNyListingEntry& entry);
    const char* Bytes(uint32_t place) const;
    TRow Row(uint32_t place) const;
    // The text of the Name column.
    static QString NameText(const TRow& row);
    bool Passes(const TRow& row) const;
    // Arrival order, then the sort of FSortColumn when one is set.
    void Order(std::vector<uint32_t>& rows) const;
    bool Less(uint32_t left, uint32_t right) const;
    TRow ShownRow(int row) const { return Row(FShown[static_cast<size_t>(row)]); }

    // Each row is a few bytes of header (kind, which fields it has, their places, size and time
    // as varints) and then its bytes, one after the other in blocks of the arena. A row is known
    // by its place (block and offset), which grows with arrival order.
    std::vector<std::unique_ptr<char[]>> FBlocks;
    // The bytes used of each block.
    std::vector<uint32_t> FBlockEnds;
    int64_t FRowCount = 0;
    std::vector<TNyListingEntry> FLongRows;
    // Times are stored as their distance from the first one, which is short in most listings.
    std::optional<int64_t> FTimeBase;
    int64_t FPublished = 0;
    // Where the rows not yet published start.
    uint32_t FPublishedEnd = 0;
    // The places of the rows shown, in the order shown.
    std::vector<uint32_t> FShown;
    QString FFilter;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    QIcon FFolderIcon, FFileIcon, FLinkIcon;
};
