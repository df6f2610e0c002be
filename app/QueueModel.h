#pragma once
// The rows of the window's transfer queue, one per job: direction, remote and local path, size,
// progress, speed, time left and state. It hears the queue's events on the window's thread
// (TWindowQueue posts them there). A job queued again (Retry) keeps its row: the row is found
// by the job's Tag, which NewTag gives out.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QString>

#include "NyTransferJob.h"
#include "NyTransferObserver.h"
#include "NyTransferOutcome.h"

class TQueueModel : public QAbstractTableModel, public TNyTransferObserver {
    Q_OBJECT

public:
    enum TColumn {
        DirectionColumn,
        RemoteColumn,
        LocalColumn,
        SizeColumn,
        ProgressColumn,
        SpeedColumn,
        TimeLeftColumn,
        StateColumn,
        ColumnCount
    };

    struct TRow {
        TNyTransferJobId Id = 0;
        TNyTransferJob Job;
        TNyTransferState State = TNyTransferState::Queued;
        int64_t Done = 0;
        // -1 while not known.
        int64_t Total = -1;
        // Bytes per second of the running try.
        double Speed = 0;
        std::chrono::steady_clock::time_point Started;
        int64_t StartedAt = 0;
        int32_t Retry = 0;
        std::string Reason;
    };

    // What the status bar shows of the queue.
    struct TSummary {
        size_t Queued = 0;
        size_t Running = 0;
        size_t Failed = 0;
        int64_t Done = 0;
        int64_t Total = 0;
        double Speed = 0;
    };

    // How many retries the job's server allows, for "retrying N of M".
    using TRetriesOf = std::function<int32_t(size_t server)>;
    using TNow = std::function<std::chrono::steady_clock::time_point()>;
    // A try's speed (and its time left) shows once it has run this long: the first blocks of a
    // transfer, and events that reach the window together, would show rates far off the mark.
    static constexpr std::chrono::milliseconds SpeedSpan { 1000 };
    explicit TQueueModel(TRetriesOf retriesOf, QObject* parent = nullptr, TNow now = &std::chrono::steady_clock::now);

    // "queued", "running", "done", "failed: REASON", "retrying N of M: REASON", "cancelled".
    static QString StateText(TNyTransferState state, const std::string& reason, int32_t retry, int32_t retries);
    // "Download" or "Upload".
    static QString DirectionText(TNyTransferDirection direction);
    // The job's remote path as the server names it: "/a/b/name".
    static std::string RemotePathOf(const TNyRemotePath& remote);

    size_t NewTag() { return ++FLastTag; }
    const TRow& Row(int row) const { return FRows.at(static_cast<size_t>(row)); }
    TSummary Summary() const;
    // Removes the rows of the jobs that ended (done, failed, cancelled).
    void ClearFinished();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void OnAdded(TNyTransferJobId id, const TNyTransferJob& job) override;
    void OnStarted(TNyTransferJobId id) override;
    void OnProgress(TNyTransferJobId id, int64_t done, int64_t total) override;
    void OnRetried(TNyTransferJobId id, int32_t retry, const std::string& reason) override;
    void OnDone(TNyTransferJobId id) override;
    void OnFailed(TNyTransferJobId id, const TNyFailure& failure, const std::string& reason) override;
    void OnCancelled(TNyTransferJobId id) override;

signals:
    // A row's state or numbers changed.
    void QueueChanged();
    // The job of `row` ended (done, failed or cancelled).
    void JobEnded(int row);

private:
    // -1 when the job has no row (cleared).
    int RowOf(TNyTransferJobId id) const;
    void Changed(int row, bool ended = false);
    QString Text(const TRow& row, int column) const;

    TRetriesOf FRetriesOf;
    TNow FNow;
    std::vector<TRow> FRows;
    size_t FLastTag = 0;
};
