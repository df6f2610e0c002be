#pragma once
// The window's view of its transfer queue: the table of jobs (QueueView), the buttons Cancel
// (the selected jobs), Retry (the selected ones that failed or were cancelled, or every such
// one when none is selected) and Clear finished, and the number of parallel transfers. The pane
// only tells what was asked; the window acts on the queue.

#include <vector>

#include <QWidget>

class QPushButton;
class QSpinBox;
class QTableView;
class TQueueModel;

class TQueuePane : public QWidget {
    Q_OBJECT

public:
    // `model` outlives the pane.
    TQueuePane(TQueueModel& model, int parallel, QWidget* parent = nullptr);

    QTableView* View() const { return FView; }
    // The selected rows, in order.
    std::vector<int> SelectedRows() const;
    // Its controls in their tab order.
    std::vector<QWidget*> TabStops() const { return FTabStops; }

signals:
    void CancelAsked(const std::vector<int>& rows);
    void RetryAsked(const std::vector<int>& rows);
    void ParallelChanged(int sessions);

private:
    QPushButton* AddButton(const QString& caption);

    TQueueModel& FModel;
    QTableView* FView;
    QSpinBox* FParallel;
    std::vector<QWidget*> FTabStops;
};
