#include "QueueModel.h"

#include <algorithm>

#include "NyByteFormat.h"

namespace {
QString ToQString(const std::string& text)
{
    return QString::fromStdString(text);
}

bool Ended(TNyTransferState state)
{
    return state == TNyTransferState::Done || state == TNyTransferState::Failed || state == TNyTransferState::Cancelled;
}
}

TQueueModel::TQueueModel(TRetriesOf retriesOf, QObject* parent, TNow now)
    : QAbstractTableModel(parent)
    , FRetriesOf(std::move(retriesOf))
    , FNow(std::move(now))
{
}

QString TQueueModel::StateText(TNyTransferState state, const std::string& reason, int32_t retry, int32_t retries)
{
    switch (state) {
    case TNyTransferState::Queued:
        return QStringLiteral("queued");
    case TNyTransferState::Running:
        return QStringLiteral("running");
    case TNyTransferState::Retrying:
        return QStringLiteral("retrying %1 of %2: %3").arg(retry).arg(retries).arg(ToQString(reason).simplified());
    case TNyTransferState::Done:
        return QStringLiteral("done");
    case TNyTransferState::Failed:
        return QStringLiteral("failed: %1").arg(ToQString(reason).simplified());
    case TNyTransferState::Cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

QString TQueueModel::DirectionText(TNyTransferDirection direction)
{
    return direction == TNyTransferDirection::Download ? QStringLiteral("Download") : QStringLiteral("Upload");
}

std::string TQueueModel::RemotePathOf(const TNyRemotePath& remote)
{
    std::string path = remote.Absolute ? "/" : "";
    for (const std::string& folder : remote.Folders) {
        path += folder;
        if (path.back() != '/')
            path += '/';
    }
    return path + remote.Name;
}

TQueueModel::TSummary TQueueModel::Summary() const
{
    TSummary summary;
    for (const TRow& row : FRows) {
        switch (row.State) {
        case TNyTransferState::Queued:
            ++summary.Queued;
            break;
        case TNyTransferState::Running:
        case TNyTransferState::Retrying:
            ++summary.Running;
            summary.Speed += row.Speed;
            break;
        case TNyTransferState::Failed:
            ++summary.Failed;
            break;
        case TNyTransferState::Done:
        case TNyTransferState::Cancelled:
            break;
        }
        if (row.State == TNyTransferState::Cancelled)
            continue;
        summary.Done += row.Done;
        summary.Total += std::max<int64_t>(row.Total, row.Done);
    }
    return summary;
}

void TQueueModel::ClearFinished()
{
    beginResetModel();
    FRows.erase(
        std::remove_if(FRows.begin(), FRows.end(), [](const TRow& row) { return Ended(row.State); }), FRows.end());
    endResetModel();
    emit QueueChanged();
}

int TQueueModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TQueueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TQueueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::TextAlignmentRole && index.column() >= SizeColumn && index.column() <= TimeLeftColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    return Text(FRows[static_cast<size_t>(index.row())], index.column());
}

QString TQueueModel::Text(const TRow& row, int column) const
{
    const bool moving = row.State == TNyTransferState::Running;
    switch (column) {
    case DirectionColumn:
        return DirectionText(row.Job.Direction);
    case RemoteColumn:
        return ToQString(RemotePathOf(row.Job.Remote));
    case LocalColumn:
        return ToQString(row.Job.Local);
    case SizeColumn:
        return row.Total >= 0 ? ToQString(TNyByteFormat::Bytes(static_cast<double>(row.Total))) : QString();
    case ProgressColumn:
        if (row.State == TNyTransferState::Done)
            return QStringLiteral("100%");
        return row.Total > 0 ? QStringLiteral("%1%").arg(row.Done * 100 / row.Total) : QString();
    case SpeedColumn:
        return moving && row.Speed > 0 ? ToQString(TNyByteFormat::Rate(row.Speed)) : QString();
    case TimeLeftColumn:
        if (!moving || row.Speed <= 0 || row.Total < 0)
            return {};
        return ToQString(TNyByteFormat::TimeLeft(row.Done - row.StartedAt, row.Total - row.StartedAt,
            static_cast<double>(row.Done - row.StartedAt) / row.Speed));
    case StateColumn:
        return StateText(row.State, row.Reason, row.Retry, FRetriesOf ? FRetriesOf(row.Job.Server) : 0);
    default:
        return {};
    }
}

QVariant TQueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const Headers[ColumnCount]
        = { "Direction", "Remote path", "Local path", "Size", "Progress", "Speed", "Time left", "State" };
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(Headers[section]) : QString();
}

void TQueueModel::OnAdded(TNyTransferJobId id, const TNyTransferJob& job)
{
    const auto found = std::find_if(
        FRows.begin(), FRows.end(), [&job](const TRow& row) { return job.Tag != 0 && row.Job.Tag == job.Tag; });
    TRow fresh;
    fresh.Id = id;
    fresh.Job = job;
    if (found != FRows.end()) {
        *found = fresh;
        Changed(static_cast<int>(found - FRows.begin()));
        return;
    }
    const int row = rowCount();
    beginInsertRows({}, row, row);
    FRows.push_back(fresh);
    endInsertRows();
    emit QueueChanged();
}

void TQueueModel::OnStarted(TNyTransferJobId id)
{
    const int row = RowOf(id);
    if (row < 0)
        return;
    TRow& entry = FRows[static_cast<size_t>(row)];
    entry.State = TNyTransferState::Running;
    entry.Started = FNow();
    entry.StartedAt = entry.Done;
    entry.Speed = 0;
    Changed(row);
}

void TQueueModel::OnProgress(TNyTransferJobId id, int64_t done, int64_t total)
{
    const int row = RowOf(id);
    if (row < 0)
        return;
    TRow& entry = FRows[static_cast<size_t>(row)];
    if (entry.State == TNyTransferState::Retrying || done < entry.StartedAt) {
        // A new try: its speed counts from here.
        entry.State = TNyTransferState::Running;
        entry.Started = FNow();
        entry.StartedAt = done;
    }
    entry.Done = done;
    entry.Total = total;
    const std::chrono::steady_clock::duration span = FNow() - entry.Started;
    const double seconds = std::chrono::duration<double>(span).count();
    entry.Speed = span >= SpeedSpan ? static_cast<double>(done - entry.StartedAt) / seconds : 0;
    Changed(row);
}

void TQueueModel::OnRetried(TNyTransferJobId id, int32_t retry, const std::string& reason)
{
    const int row = RowOf(id);
    if (row < 0)
        return;
    TRow& entry = FRows[static_cast<size_t>(row)];
    entry.State = TNyTransferState::Retrying;
    entry.Retry = retry;
    entry.Reason = reason;
    entry.Speed = 0;
    Changed(row);
}

void TQueueModel::OnDone(TNyTransferJobId id)
{
    const int row = RowOf(id);
    if (row < 0)
        return;
    TRow& entry = FRows[static_cast<size_t>(row)];
    entry.State = TNyTransferState::Done;
    entry.Total = std::max(entry.Total, entry.Done);
    entry.Done = entry.Total;
    entry.Speed = 0;
    Changed(row, true);
}

void TQueueModel::OnFailed(TNyTransferJobId id, const TNyFailure&, const std::string& reason)
{
    const int row = RowOf(id);
    if (row < 0)
        return;
    TRow& entry = FRows[static_cast<size_t>(row)];
    entry.State = TNyTransferState::Failed;
    entry.Reason = reason;
    entry.Speed = 0;
    Changed(row, true);
}

void TQueueModel::OnCancelled(TNyTransferJobId id)
{
    const int row = RowOf(id);
    if (row < 0)
        return;
    TRow& entry = FRows[static_cast<size_t>(row)];
    entry.State = TNyTransferState::Cancelled;
    entry.Speed = 0;
    Changed(row, true);
}

int TQueueModel::RowOf(TNyTransferJobId id) const
{
    const auto found = std::find_if(FRows.begin(), FRows.end(), [id](const TRow& row) { return row.Id == id; });
    return found == FRows.end() ? -1 : static_cast<int>(found - FRows.begin());
}

void TQueueModel::Changed(int row, bool ended)
{
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    emit QueueChanged();
    if (ended)
        emit JobEnded(row);
}
