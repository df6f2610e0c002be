#pragma once
// The order of the local pane's rows: folders before files whichever way a column is sorted, each
// column by its value (bytes, time) rather than by the text shown, names in natural order
// ("file2" before "file10"). Drags carry copies only: the pane never moves the user's files away.

#include <QCollator>
#include <QSortFilterProxyModel>

class QFileSystemModel;

class TLocalSortModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit TLocalSortModel(QFileSystemModel* source, QObject* parent = nullptr);

    Qt::DropActions supportedDragActions() const override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QFileSystemModel* FSource;
    QCollator FCollator;
};
