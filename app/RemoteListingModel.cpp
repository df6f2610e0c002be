/*
 * Stores listing entries as packed rows and serves them to a Qt view, decoding a row again each
 * time something of it is asked. Append goes through Pack and NewRow into the arena and tells the
 * view nothing; Publish then walks the new rows by their Next places and puts those that pass the
 * filter into FShown. Sorting and filtering work on FShown alone, a list of 32-bit places. Pack
 * and Row are two halves of one format and must change together. Stored times count from
 * FTimeBase, so it must not change while rows exist.
 */
#include "RemoteListingModel.h"

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QDateTime>
#include <QMimeData>
#include <QStyle>
#include <QTimeZone>

#include "NyException.h"

namespace {
// Rows are packed into blocks this large, far more than a packed row's 64 KiB. A row's place is
// its block and its offset in 32 bits: 4 GiB of rows, many times the listing limit's.
constexpr int BlockBits = 20;
constexpr size_t BlockSize = size_t { 1 } << BlockBits;
constexpr size_t MaxBlocks = size_t { 1 } << (32 - BlockBits);

// The first byte of a row's header.
constexpr uint8_t KindMask = 0x03;
// Places and lengths take two bytes, not one.
constexpr uint8_t WideRow = 0x04;
// The row's entry is kept whole; the header holds its index.
constexpr uint8_t LongRow = 0x08;
constexpr uint8_t HasSize = 0x10;
constexpr uint8_t HasTime = 0x20;
// The most a header takes: two bytes, the line's length, five places and lengths, two varints.
constexpr size_t MaxHeader = 2 + 2 + 5 * 4 + 2 * 10;

// Writes seven bits a byte, the lowest first, with the top bit set on each byte that another
// follows: 300 becomes 0xAC 0x02. A 64-bit value takes at most 10 bytes; `out` is left just past
// the last.
void PutVarint(char*& out, uint64_t value)
{
    while (value >= 0x80) {
        *out++ = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
}

uint64_t GetVarint(const char*& in)
{
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<uint8_t>(*in++);
        value |= static_cast<uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return value;
    }
}

// Small values of either sign take few bytes.
uint64_t ZigZag(int64_t value)
{
    // The sign goes to the lowest bit: 0, -1, 1, -2 become 0, 1, 2, 3. Left as it is, a negative
    // number would take all 10 varint bytes.
    return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}

int64_t UnZigZag(uint64_t value)
{
    return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

// Low byte first. The value must be at most 255 without `wide` and 65535 with it, as higher bits
// are dropped.
void PutNumber(char*& out, size_t value, bool wide)
{
    *out++ = static_cast<char>(value & 0xff);
    if (wide)
        *out++ = static_cast<char>(value >> 8);
}

size_t GetNumber(const char*& in, bool wide)
{
    size_t value = static_cast<uint8_t>(*in++);
    if (wide)
        value |= static_cast<size_t>(static_cast<uint8_t>(*in++)) << 8;
    return value;
}

int Compare(std::string_view left, std::string_view right)
{
    return left.compare(right);
}

// Names sort as people read them: any case alike first, the bytes then.
int CompareNames(std::string_view left, std::string_view right)
{
    const size_t length = std::min(left.size(), right.size());
    for (size_t i = 0; i < length; ++i) {
        const auto a = static_cast<unsigned char>(left[i]);
        const auto b = static_cast<unsigned char>(right[i]);
        const int la = a >= 'A' && a <= 'Z' ? a + ('a' - 'A') : a;
        const int lb = b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b;
        if (la != lb)
            return la < lb ? -1 : 1;
    }
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    // Names that differ in case alone are told apart by their bytes, "README" before "readme", so
    // only identical names compare equal.
    return Compare(left, right);
}

template <typename T> int CompareValues(T left, T right)
{
    return left < right ? -1 : left > right ? 1 : 0;
}
}

TRemoteListingModel::TRemoteListingModel(QObject* parent)
    : QAbstractTableModel(parent)
{
    const QStyle* style = QApplication::style();
    FFolderIcon = style->standardIcon(QStyle::SP_DirIcon);
    FFileIcon = style->standardIcon(QStyle::SP_FileIcon);
    FLinkIcon = style->standardIcon(QStyle::SP_FileLinkIcon);
}

TRemoteListingModel::~TRemoteListingModel() = default;

int TRemoteListingModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FShown.size());
}

int TRemoteListingModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// A row does not cross blocks, so a block may end in unused bytes. A place that has reached the
// end of a block with another behind it moves to that one: with 1048000 bytes used in block 0,
// place 1048000 becomes 1048576. In the last block it stays as it is.
uint32_t TRemoteListingModel::Start(uint32_t place) const
{
    const size_t block = place >> BlockBits;
    if (block + 1 < FBlocks.size() && (place & (BlockSize - 1)) == FBlockEnds[block])
        return static_cast<uint32_t>((block + 1) << BlockBits);
    return place;
}

uint32_t TRemoteListingModel::End() const
{
    return FBlocks.empty() ? 0 : static_cast<uint32_t>(((FBlocks.size() - 1) << BlockBits) | FBlockEnds.back());
}

const char* TRemoteListingModel::Bytes(uint32_t place) const
{
    return FBlocks[place >> BlockBits].get() + (place & (BlockSize - 1));
}

// Decodes one row in the order Pack writes it. The views of a packed row stay good until Clear,
// since blocks do not move when more are added; those of a long row point into FLongRows, whose
// entries move when the vector grows, so use a TRow before the next Append.
TRemoteListingModel::TRow TRemoteListingModel::Row(uint32_t place) const
{
    const char* const start = Bytes(place);
    const char* in = start;
    const auto flags = static_cast<uint8_t>(*in++);
    TRow row;
    row.Kind = static_cast<TNyListingKind>(flags & KindMask);
    if (flags & LongRow) {
        const TNyListingEntry& entry = FLongRows[GetVarint(in)];
        row.Size = entry.Size;
        row.Modified = entry.Modified ? entry.Modified->time_since_epoch().count() : NoTime;
        row.Raw = entry.RawLine;
        row.Fields[NameField] = entry.Name;
        row.Fields[LinkTargetField] = entry.LinkTarget;
        row.Fields[PermissionsField] = entry.Permissions;
        row.Fields[OwnerField] = entry.Owner;
        row.Fields[GroupField] = entry.Group;
        row.Next = Start(place + static_cast<uint32_t>(in - start));
        return row;
    }
    const bool wide = flags & WideRow;
    const auto present = static_cast<uint8_t>(*in++);
    const size_t rawLength = GetNumber(in, wide);
    size_t places[FieldCount] = {};
    size_t lengths[FieldCount] = {};
    for (size_t i = 0; i < FieldCount; ++i)
        if (present & (1 << i)) {
            places[i] = GetNumber(in, wide);
            lengths[i] = GetNumber(in, wide);
        }
    if (flags & HasSize)
        row.Size = UnZigZag(GetVarint(in));
    // Added unsigned, where wrapping is defined, to match the unsigned difference in Pack. A row
    // with this flag implies that FTimeBase is set.
    row.Modified = flags & HasTime
        ? static_cast<int64_t>(static_cast<uint64_t>(*FTimeBase) + static_cast<uint64_t>(UnZigZag(GetVarint(in))))
        : NoTime;
    row.Raw = { in, rawLength };
    // The row's length is not stored: it ends where its line ends or where the furthest field
    // behind the line does. A 60-byte line with a 5-byte field placed at 60 ends at 65.
    size_t end = rawLength;
    for (size_t i = 0; i < FieldCount; ++i) {
        row.Fields[i] = { in + places[i], lengths[i] };
        end = std::max(end, places[i] + lengths[i]);
    }
    row.Next = Start(place + static_cast<uint32_t>(in + end - start));
    return row;
}

QString TRemoteListingModel::Shown(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The link's target is part of the text, so the filter finds a link by its target too.
QString TRemoteListingModel::NameText(const TRow& row)
{
    const std::string_view name = row.Fields[NameField];
    if (name.empty())
        return Shown(row.Raw);
    QString text = Shown(name);
    if (const std::string_view target = row.Fields[LinkTargetField]; !target.empty())
        text += QStringLiteral(" -> ") + Shown(target);
    return text;
}

// Divides by 1024 until the value is below 1024 or the units run out: 1536 gives "1.5 KiB", and 5
// TiB stays in the last unit as "5120.0 GiB".
QString TRemoteListingModel::SizeText(int64_t bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    static const char* const units[] = { "KiB", "MiB", "GiB" };
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QVariant TRemoteListingModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TRow row = ShownRow(index.row());
    if (role == Qt::ToolTipRole)
        return Shown(row.Raw);
    if (role == Qt::DecorationRole && index.column() == NameColumn)
        return row.Kind == TNyListingKind::Directory ? FFolderIcon
            : row.Kind == TNyListingKind::Link       ? FLinkIcon
                                                     : FFileIcon;
    if (role == Qt::TextAlignmentRole && index.column() == SizeColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case NameColumn:
        return NameText(row);
    case SizeColumn:
        // A folder's size is the server's bookkeeping, not its contents.
        return row.Size < 0 || row.Kind == TNyListingKind::Directory ? QString() : SizeText(row.Size);
    case ModifiedColumn:
        if (row.Modified == NoTime)
            return QString();
        return QDateTime::fromSecsSinceEpoch(row.Modified, QTimeZone::utc())
            .toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    case PermissionsColumn:
        return Shown(row.Fields[PermissionsField]);
    case OwnerColumn:
        return Shown(row.Fields[OwnerField]);
    default:
        return {};
    }
}

QVariant TRemoteListingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const titles[ColumnCount] = { "Name", "Size", "Modified", "Permissions", "Owner" };
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section]) : QVariant();
}

Qt::ItemFlags TRemoteListingModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TRemoteListingModel::mimeTypes() const
{
    return { QLatin1String(EntriesMimeType) };
}

QMimeData* TRemoteListingModel::mimeData(const QModelIndexList&) const
{
    // The payload stays empty: the window that takes the drop downloads the listing's selection,
    // which it holds itself, by the server's bytes.
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(EntriesMimeType), {});
    return mime;
}

Qt::DropActions TRemoteListingModel::supportedDragActions() const
{
    return Qt::CopyAction;
}

// Hands out `size` bytes in one piece, opening a new block when the last has too little left, and
// counts the row. The caller must fill them all, since a walk will decode them. A packed row takes
// at most 44 + 65535 bytes, so a fresh block has room for it.
char* TRemoteListingModel::NewRow(size_t size)
{
    if (FBlocks.empty() || BlockSize - FBlockEnds.back() < size) {
        if (FBlocks.size() == MaxBlocks)
            throw ENyException("The listing is too large to show.");
        FBlocks.push_back(std::make_unique<char[]>(BlockSize));
        FBlockEnds.push_back(0);
    }
    char* bytes = FBlocks.back().get() + FBlockEnds.back();
    FBlockEnds.back() += static_cast<uint32_t>(size);
    ++FRowCount;
    return bytes;
}

// Everything that refers to stored rows goes in one model reset. FTimeBase may go only because the
// rows counted from it go as well; the next entry with a time sets a new one.
void TRemoteListingModel::Clear()
{
    beginResetModel();
    FBlocks.clear();
    FBlockEnds.clear();
    FRowCount = 0;
    FLongRows.clear();
    FTimeBase.reset();
    FShown.clear();
    FShown.shrink_to_fit();
    FPublished = 0;
    FPublishedEnd = 0;
    endResetModel();
}

void TRemoteListingModel::Append(const TNyListingEntry& entry)
{
    // Must come before Pack, which subtracts the base from the entry's time.
    if (entry.Modified && !FTimeBase)
        FTimeBase = entry.Modified->time_since_epoch().count();
    if (Pack(entry))
        return;
    char header[1 + 10];
    char* out = header;
    *out++ = static_cast<char>(static_cast<uint8_t>(entry.Kind) | LongRow);
    // The count before push_back is the index the entry is about to get.
    PutVarint(out, FLongRows.size());
    const auto size = static_cast<size_t>(out - header);
    FLongRows.push_back(entry);
    std::memcpy(NewRow(size), header, size);
}

// Lays the row out before taking any room, so that false leaves the arena as it was. In a 60-byte
// line ending in "a.txt" the name gets place 55 and length 5 and adds nothing; a group of 4 bytes
// that the line lacks gets place 60 and makes the row's bytes 64.
bool TRemoteListingModel::Pack(const TNyListingEntry& entry)
{
    const std::string_view raw = entry.RawLine;
    // A field that the line holds as it is (the name of a LIST line most often) is not stored twice.
    // The name and a link's target end the line; the other fields come early in it.
    const std::string* fields[FieldCount]
        = { &entry.Name, &entry.LinkTarget, &entry.Permissions, &entry.Owner, &entry.Group };
    size_t size = raw.size();
    size_t placed[FieldCount] = {};
    uint8_t present = 0;
    for (size_t i = 0; i < FieldCount; ++i) {
        const std::string& field = *fields[i];
        if (field.empty())
            continue;
        present |= static_cast<uint8_t>(1 << i);
        size_t found = std::string_view::npos;
        // Whichever match is found, the same bytes are read back.
        if (i >= PermissionsField)
            found = raw.find(field);
        else if (raw.ends_with(field))
            found = raw.size() - field.size();
        else
            found = raw.rfind(field);
        if (found != std::string_view::npos) {
            placed[i] = found;
        } else {
            placed[i] = size;
            size += field.size();
        }
    }
    // Places and lengths are at most `size`, so this one test keeps them all within two bytes.
    if (size > UINT16_MAX)
        return false;
    const bool wide = size > UINT8_MAX;
    // The kind lies in the two lowest bits, so a TNyListingKind above 3 would run into the flags.
    uint8_t flags = static_cast<uint8_t>(entry.Kind) | (wide ? WideRow : 0);
    char header[MaxHeader];
    // The first two bytes are filled in last: the flags are not complete until size and time are
    // written.
    char* out = header + 2;
    PutNumber(out, raw.size(), wide);
    for (size_t i = 0; i < FieldCount; ++i)
        if (present & (1 << i)) {
            PutNumber(out, placed[i], wide);
            PutNumber(out, fields[i]->size(), wide);
        }
    // -1 means no size and is left out; Row then keeps its default of -1. A size of 0 is stored.
    if (entry.Size != -1) {
        flags |= HasSize;
        PutVarint(out, ZigZag(entry.Size));
    }
    if (entry.Modified) {
        flags |= HasTime;
        // Subtracted unsigned, so that times far apart wrap instead of overflowing. A time 60
        // seconds before the base is -60, which ZigZag makes 119: one byte.
        const auto time = static_cast<uint64_t>(entry.Modified->time_since_epoch().count());
        PutVarint(out, ZigZag(static_cast<int64_t>(time - static_cast<uint64_t>(*FTimeBase))));
    }
    header[0] = static_cast<char>(flags);
    header[1] = static_cast<char>(present);
    const auto headerSize = static_cast<size_t>(out - header);
    char* bytes = NewRow(headerSize + size);
    std::memcpy(bytes, header, headerSize);
    bytes += headerSize;
    if (!raw.empty())
        std::memcpy(bytes, raw.data(), raw.size());
    // A field found in the line has a place below the line's length, so only those behind it are
    // copied. The test for empty matters when the line is empty, as an absent field's place is 0.
    for (size_t i = 0; i < FieldCount; ++i)
        if (placed[i] >= raw.size() && !fields[i]->empty())
            std::memcpy(bytes + placed[i], fields[i]->data(), fields[i]->size());
    return true;
}

bool TRemoteListingModel::Passes(const TRow& row) const
{
    return FFilter.isEmpty() || NameText(row).contains(FFilter, Qt::CaseInsensitive);
}

void TRemoteListingModel::Publish(bool resort)
{
    std::vector<uint32_t> added;
    const uint32_t end = End();
    // Start is needed here because rows appended since may have opened a new block, while
    // FPublishedEnd still names the end of the old one.
    for (uint32_t place = Start(FPublishedEnd); place != end;) {
        const TRow row = Row(place);
        if (Passes(row))
            added.push_back(place);
        place = row.Next;
    }
    // Rows that the filter holds back count as published too, so PendingRows drops to 0 either
    // way.
    FPublished = FRowCount;
    FPublishedEnd = end;
    // An insertion of no rows would give the view a range whose last row lies before its first.
    if (!added.empty()) {
        const int first = rowCount();
        beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
        FShown.insert(FShown.end(), added.begin(), added.end());
        endInsertRows();
    }
    if (resort && FSortColumn >= 0)
        sort(FSortColumn, FSortOrder);
}

// Decodes both rows on each comparison. A missing time is NoTime, the smallest value, and so comes
// first in ascending order.
bool TRemoteListingModel::Less(uint32_t left, uint32_t right) const
{
    const TRow a = Row(left);
    const TRow b = Row(right);
    const bool aFolder = a.Kind == TNyListingKind::Directory;
    const bool bFolder = b.Kind == TNyListingKind::Directory;
    // Folders come first in either order.
    if (aFolder != bFolder)
        return aFolder;
    int order = 0;
    switch (FSortColumn) {
    case SizeColumn:
        order = CompareValues(a.Size, b.Size);
        break;
    case ModifiedColumn:
        order = CompareValues(a.Modified, b.Modified);
        break;
    case PermissionsColumn:
        order = Compare(a.Fields[PermissionsField], b.Fields[PermissionsField]);
        break;
    case OwnerColumn:
        order = Compare(a.Fields[OwnerField], b.Fields[OwnerField]);
        break;
    default:
        break;
    }
    if (order == 0 && FSortColumn != NameColumn)
        return false;
    if (FSortColumn == NameColumn) {
        const std::string_view aName = a.Fields[NameField].empty() ? a.Raw : a.Fields[NameField];
        const std::string_view bName = b.Fields[NameField].empty() ? b.Raw : b.Fields[NameField];
        order = CompareNames(aName, bName);
    }
    // Descending order turns the test round instead of the finished list, so folders stay on top
    // and ties stay in arrival order.
    return FSortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
}

void TRemoteListingModel::Order(std::vector<uint32_t>& rows) const
{
    // Each sort starts from arrival order, so that rows alike stay in the order they came.
    std::sort(rows.begin(), rows.end());
    if (FSortColumn >= 0)
        std::stable_sort(rows.begin(), rows.end(), [this](uint32_t a, uint32_t b) { return Less(a, b); });
}

// A column out of range, such as -1, ends sorting and brings back arrival order. Qt wants the
// change announced, the persistent indexes moved, and only then the end reported.
void TRemoteListingModel::sort(int column, Qt::SortOrder order)
{
    FSortColumn = column >= 0 && column < ColumnCount ? column : -1;
    FSortOrder = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after the signal, since views may make persistent indexes in answer to it. Places are
    // noted because row numbers are about to change.
    const QModelIndexList before = persistentIndexList();
    std::vector<uint32_t> stored;
    stored.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before)
        stored.push_back(FShown[static_cast<size_t>(index.row())]);
    Order(FShown);
    // The selection and the current row follow their rows: the few places they hold, sorted, are
    // looked up for each row shown.
    std::vector<uint32_t> held = stored;
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    // Say rows 0 and 2 are selected, with places 500 and 20: `held` is {20, 500}. If the sort puts
    // place 20 in row 0 and 500 in row 1, `moved` becomes {0, 1}. Order only permutes FShown, so
    // every held place is found and no -1 remains.
    std::vector<int> moved(held.size(), -1);
    for (size_t row = 0; row < FShown.size() && !held.empty(); ++row)
        if (const auto found = std::lower_bound(held.begin(), held.end(), FShown[row]);
            found != held.end() && *found == FShown[row])
            moved[static_cast<size_t>(found - held.begin())] = static_cast<int>(row);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const auto found = std::lower_bound(held.begin(), held.end(), stored[static_cast<size_t>(i)]);
        after.push_back(index(moved[static_cast<size_t>(found - held.begin())], before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Builds FShown anew from the published rows; those still pending wait for Publish, which applies
// the new filter to them.
void TRemoteListingModel::SetFilter(const QString& text)
{
    if (text == FFilter)
        return;
    beginResetModel();
    FFilter = text;
    FShown.clear();
    // Both the walk and its end go through Start. Were FPublishedEnd left at the end of a block
    // that has since got a successor, the walk would step over it and run on into pending rows.
    const uint32_t published = Start(FPublishedEnd);
    for (uint32_t place = Start(0); place != published;) {
        const TRow row = Row(place);
        if (Passes(row))
            FShown.push_back(place);
        place = row.Next;
    }
    Order(FShown);
    endResetModel();
}

// Copies the bytes, so the entry stays good after Clear. `row` must be below rowCount().
TNyListingEntry TRemoteListingModel::Entry(int row) const
{
    const TRow source = ShownRow(row);
    TNyListingEntry entry;
    entry.Name = source.Fields[NameField];
    entry.Kind = source.Kind;
    entry.Size = source.Size;
    if (source.Modified != NoTime)
        entry.Modified = std::chrono::sys_seconds(std::chrono::seconds(source.Modified));
    entry.LinkTarget = source.Fields[LinkTargetField];
    entry.Permissions = source.Fields[PermissionsField];
    entry.Owner = source.Fields[OwnerField];
    entry.Group = source.Fields[GroupField];
    entry.RawLine = source.Raw;
    return entry;
}

bool TRemoteListingModel::HoldsNonFolder(std::string_view name) const
{
    // Rows without a name would match an empty one.
    if (name.empty())
        return false;
    // Rows filtered out or pending are visited too; names are compared byte for byte, case
    // included.
    for (uint32_t place = Start(0); place != End();) {
        const TRow row = Row(place);
        if (row.Fields[NameField] == name && row.Kind != TNyListingKind::Directory)
            return true;
        place = row.Next;
    }
    return false;
}
