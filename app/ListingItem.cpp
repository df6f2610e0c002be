/*
 * Builds a listing row's text from the entry moved into the item. The flag given at construction
 * decides in data() between the raw line and the padded columns of FactsText, and both turn the
 * server's bytes into text through Shown.
 */
#include "ListingItem.h"

#include <QDateTime>
#include <QTimeZone>

namespace {
// Wide enough for sizes below 10 TB to stay in line.
constexpr int SizeWidth = 13;
// "yyyy-MM-dd hh:mm"
constexpr int TimeWidth = 16;
const char* const ColumnGap = "  ";

QString SizeColumn(const TNyListingEntry& entry)
{
    if (entry.Kind == TNyListingKind::Directory)
        return QStringLiteral("<DIR>");
    if (entry.Kind == TNyListingKind::Link)
        return QStringLiteral("<LINK>");
    // A negative size means that none was given; 0 is a real size and shows as "0".
    return entry.Size < 0 ? QString() : QString::number(entry.Size);
}

QString TimeColumn(const TNyListingEntry& entry)
{
    if (!entry.Modified)
        return {};
    // The bare count is read as seconds, so Modified must tick in whole seconds.
    const qint64 seconds = entry.Modified->time_since_epoch().count();
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}
}

TListingItem::TListingItem(TNyListingEntry entry, bool machine)
    : QListWidgetItem(nullptr, ItemType)
    , FEntry(std::move(entry))
    , FMachine(machine)
{
}

QVariant TListingItem::data(int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QListWidgetItem::data(role);
    return FMachine ? FactsText(FEntry) : Shown(FEntry.RawLine);
}

QString TListingItem::FactsText(const TNyListingEntry& entry)
{
    // Padding never cuts: a size of 14 digits stays whole and pushes the rest of its row one place
    // right.
    QString text = SizeColumn(entry).rightJustified(SizeWidth) + QLatin1String(ColumnGap)
        + TimeColumn(entry).leftJustified(TimeWidth) + QLatin1String(ColumnGap) + Shown(entry.Name);
    if (!entry.LinkTarget.empty())
        text += QStringLiteral(" -> ") + Shown(entry.LinkTarget);
    return text;
}

QString TListingItem::Shown(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
