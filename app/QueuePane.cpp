#include "QueuePane.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "QueueModel.h"
#include "WindowQueue.h"

namespace {
bool Retryable(const TQueueModel::TRow& row)
{
    return row.State == TNyTransferState::Failed || row.State == TNyTransferState::Cancelled;
}
}

TQueuePane::TQueuePane(TQueueModel& model, int parallel, QWidget* parent)
    : QWidget(parent)
    , FModel(model)
    , FView(new QTableView(this))
    , FParallel(new QSpinBox(this))
{
    setObjectName(QStringLiteral("QueuePane"));
    FView->setObjectName(QStringLiteral("QueueView"));
    FView->setAccessibleName(QStringLiteral("Transfer queue"));
    FView->setModel(&model);
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FView->verticalHeader()->hide();
    FView->horizontalHeader()->setStretchLastSection(true);
    FView->setWordWrap(false);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    QPushButton* cancel = AddButton(QStringLiteral("Cancel"));
    QPushButton* retry = AddButton(QStringLiteral("Retry"));
    QPushButton* clear = AddButton(QStringLiteral("Clear finished"));
    buttons->addWidget(cancel);
    buttons->addWidget(retry);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    auto* label = new QLabel(QStringLiteral("Parallel transfers"), this);
    FParallel->setObjectName(QStringLiteral("Parallel transfers"));
    FParallel->setAccessibleName(QStringLiteral("Parallel transfers"));
    FParallel->setRange(TWindowQueue::MinParallel, TWindowQueue::MaxParallel);
    FParallel->setValue(parallel);
    label->setBuddy(FParallel);
    buttons->addWidget(label);
    buttons->addWidget(FParallel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FView, 1);
    layout->addLayout(buttons);

    FTabStops = { FView, cancel, retry, clear, FParallel };

    connect(cancel, &QPushButton::clicked, this, [this] { emit CancelAsked(SelectedRows()); });
    connect(retry, &QPushButton::clicked, this, [this] {
        std::vector<int> rows = SelectedRows();
        // Without a selection every job that failed goes again.
        if (rows.empty())
            for (int row = 0; row < FModel.rowCount(); ++row)
                rows.push_back(row);
        rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int row) { return !Retryable(FModel.Row(row)); }),
            rows.end());
        emit RetryAsked(rows);
    });
    connect(clear, &QPushButton::clicked, this, [this] { FModel.ClearFinished(); });
    connect(FParallel, &QSpinBox::valueChanged, this, [this](int value) { emit ParallelChanged(value); });
}

std::vector<int> TQueuePane::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : FView->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QPushButton* TQueuePane::AddButton(const QString& caption)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(caption);
    button->setAccessibleName(caption);
    return button;
}
