#include "RemoteListingModel.h"

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QDateTime>
#include <QMimeData>
#include <QStyle>
#include <QTimeZone>

namespace {
// Rows are packed into blocks this large, far more than a packed row's 64 KiB.
constexpr size_t BlockSize = 1 << 20;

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

std::string_view TRemoteListingModel::Field(const TRow& row, TFieldIndex field) const
{
    if (row.Long) {
        const TNyListingEntry& entry = FLongRows[row.LongRow];
        const std::string* fields[FieldCount]
            = { &entry.Name, &entry.LinkTarget, &entry.Permissions, &entry.Owner, &entry.Group };
        return *fields[field];
    }
    return { row.Bytes + row.Fields[field].Offset, row.Fields[field].Length };
}

std::string_view TRemoteListingModel::RawLine(const TRow& row) const
{
    if (row.Long)
        return FLongRows[row.LongRow].RawLine;
    return { row.Bytes, row.RawLength };
}

QString TRemoteListingModel::Shown(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString TRemoteListingModel::NameText(const TRow& row) const
{
    const std::string_view name = Field(row, NameField);
    if (name.empty())
        return Shown(RawLine(row));
    QString text = Shown(name);
    if (const std::string_view target = Field(row, LinkTargetField); !target.empty())
        text += QStringLiteral(" -> ") + Shown(target);
    return text;
}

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
    const TRow& row = ShownRow(index.row());
    if (role == Qt::ToolTipRole)
        return Shown(RawLine(row));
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
        return Shown(Field(row, PermissionsField));
    case OwnerColumn:
        return Shown(Field(row, OwnerField));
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

char* TRemoteListingModel::Allocate(size_t size)
{
    if (FBlocks.empty() || BlockSize - FBlockUsed < size) {
        FBlocks.push_back(std::make_unique<char[]>(BlockSize));
        FBlockUsed = 0;
    }
    char* bytes = FBlocks.back().get() + FBlockUsed;
    FBlockUsed += size;
    return bytes;
}

void TRemoteListingModel::Clear()
{
    beginResetModel();
    FBlocks.clear();
    FBlockUsed = 0;
    FRows.clear();
    FLongRows.clear();
    FShown.clear();
    FShown.shrink_to_fit();
    FPublished = 0;
    endResetModel();
}

void TRemoteListingModel::Append(const TNyListingEntry& entry)
{
    TRow row;
    row.Size = entry.Size;
    row.Modified = entry.Modified ? entry.Modified->time_since_epoch().count() : NoTime;
    row.Kind = entry.Kind;
    if (!Pack(entry, row)) {
        row.Long = true;
        row.LongRow = FLongRows.size();
        FLongRows.push_back(entry);
    }
    FRows.push_back(row);
}

bool TRemoteListingModel::Pack(const TNyListingEntry& entry, TRow& row)
{
    const std::string_view raw = entry.RawLine;
    // A field that the line holds as it is (the name of a LIST line most often) is not stored twice.
    // The name and a link's target end the line; the other fields come early in it.
    const std::string* fields[FieldCount]
        = { &entry.Name, &entry.LinkTarget, &entry.Permissions, &entry.Owner, &entry.Group };
    size_t size = raw.size();
    size_t placed[FieldCount] = {};
    for (size_t i = 0; i < FieldCount; ++i) {
        const std::string& field = *fields[i];
        if (field.empty())
            continue;
        size_t found = std::string_view::npos;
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
    if (size > UINT16_MAX)
        return false;
    char* bytes = size == 0 ? nullptr : Allocate(size);
    if (!raw.empty())
        std::memcpy(bytes, raw.data(), raw.size());
    for (size_t i = 0; i < FieldCount; ++i) {
        const std::string& field = *fields[i];
        if (placed[i] >= raw.size() && !field.empty())
            std::memcpy(bytes + placed[i], field.data(), field.size());
        row.Fields[i] = { static_cast<uint16_t>(placed[i]), static_cast<uint16_t>(field.size()) };
    }
    row.Bytes = bytes;
    row.RawLength = static_cast<uint16_t>(raw.size());
    return true;
}

bool TRemoteListingModel::Passes(const TRow& row) const
{
    return FFilter.isEmpty() || NameText(row).contains(FFilter, Qt::CaseInsensitive);
}

void TRemoteListingModel::Publish(bool resort)
{
    std::vector<uint32_t> added;
    for (auto stored = static_cast<size_t>(FPublished); stored < FRows.size(); ++stored)
        if (Passes(FRows[stored]))
            added.push_back(static_cast<uint32_t>(stored));
    FPublished = static_cast<int64_t>(FRows.size());
    if (!added.empty()) {
        const int first = rowCount();
        beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
        FShown.insert(FShown.end(), added.begin(), added.end());
        endInsertRows();
    }
    if (resort && FSortColumn >= 0)
        sort(FSortColumn, FSortOrder);
}

bool TRemoteListingModel::Less(uint32_t left, uint32_t right) const
{
    const TRow& a = FRows[left];
    const TRow& b = FRows[right];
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
        order = Compare(Field(a, PermissionsField), Field(b, PermissionsField));
        break;
    case OwnerColumn:
        order = Compare(Field(a, OwnerField), Field(b, OwnerField));
        break;
    default:
        break;
    }
    if (order == 0 && FSortColumn != NameColumn)
        return false;
    if (FSortColumn == NameColumn) {
        const std::string_view aName = Field(a, NameField).empty() ? RawLine(a) : Field(a, NameField);
        const std::string_view bName = Field(b, NameField).empty() ? RawLine(b) : Field(b, NameField);
        order = CompareNames(aName, bName);
    }
    return FSortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
}

void TRemoteListingModel::Order(std::vector<uint32_t>& rows) const
{
    // Each sort starts from arrival order, so that rows alike stay in the order they came.
    std::sort(rows.begin(), rows.end());
    if (FSortColumn >= 0)
        std::stable_sort(rows.begin(), rows.end(), [this](uint32_t a, uint32_t b) { return Less(a, b); });
}

void TRemoteListingModel::sort(int column, Qt::SortOrder order)
{
    FSortColumn = column >= 0 && column < ColumnCount ? column : -1;
    FSortOrder = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<uint32_t> stored;
    stored.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before)
        stored.push_back(FShown[static_cast<size_t>(index.row())]);
    Order(FShown);
    // The selection and the current row follow their rows.
    std::vector<int> position(FRows.size(), -1);
    for (size_t row = 0; row < FShown.size(); ++row)
        position[FShown[row]] = static_cast<int>(row);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.push_back(index(position[stored[static_cast<size_t>(i)]], before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TRemoteListingModel::SetFilter(const QString& text)
{
    if (text == FFilter)
        return;
    beginResetModel();
    FFilter = text;
    FShown.clear();
    for (size_t stored = 0; stored < static_cast<size_t>(FPublished); ++stored)
        if (Passes(FRows[stored]))
            FShown.push_back(static_cast<uint32_t>(stored));
    Order(FShown);
    endResetModel();
}

TNyListingEntry TRemoteListingModel::Entry(int row) const
{
    const TRow& source = ShownRow(row);
    TNyListingEntry entry;
    entry.Name = Field(source, NameField);
    entry.Kind = source.Kind;
    entry.Size = source.Size;
    if (source.Modified != NoTime)
        entry.Modified = std::chrono::sys_seconds(std::chrono::seconds(source.Modified));
    entry.LinkTarget = Field(source, LinkTargetField);
    entry.Permissions = Field(source, PermissionsField);
    entry.Owner = Field(source, OwnerField);
    entry.Group = Field(source, GroupField);
    entry.RawLine = RawLine(source);
    return entry;
}

bool TRemoteListingModel::HoldsNonFolder(std::string_view name) const
{
    return std::any_of(FRows.begin(), FRows.end(), [&](const TRow& row) {
        return !name.empty() && Field(row, NameField) == name && row.Kind != TNyListingKind::Directory;
    });
}
