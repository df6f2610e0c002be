#include "LocalSortModel.h"

#include <QDateTime>
#include <QFileSystemModel>

namespace {
// QFileSystemModel's columns.
enum { NameColumn, SizeColumn, TypeColumn, ModifiedColumn };
}

TLocalSortModel::TLocalSortModel(QFileSystemModel* source, QObject* parent)
    : QSortFilterProxyModel(parent)
    , FSource(source)
{
    FCollator.setNumericMode(true);
    FCollator.setCaseSensitivity(Qt::CaseInsensitive);
    setSourceModel(source);
}

Qt::DropActions TLocalSortModel::supportedDragActions() const
{
    return Qt::CopyAction;
}

bool TLocalSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const bool leftFolder = FSource->isDir(left);
    // The view reverses the comparison for a descending column; folders stay on top all the same.
    if (leftFolder != FSource->isDir(right))
        return leftFolder == (sortOrder() == Qt::AscendingOrder);
    switch (left.column()) {
    case SizeColumn:
        if (FSource->size(left) != FSource->size(right))
            return FSource->size(left) < FSource->size(right);
        break;
    case TypeColumn:
        if (int order = FCollator.compare(FSource->type(left), FSource->type(right)))
            return order < 0;
        break;
    case ModifiedColumn:
        if (FSource->lastModified(left) != FSource->lastModified(right))
            return FSource->lastModified(left) < FSource->lastModified(right);
        break;
    default:
        break;
    }
    // Equal values, and the name column: by name, so that the order never depends on the load.
    const QModelIndex leftName = left.siblingAtColumn(NameColumn);
    const QModelIndex rightName = right.siblingAtColumn(NameColumn);
    return FCollator.compare(FSource->fileName(leftName), FSource->fileName(rightName)) < 0;
}
