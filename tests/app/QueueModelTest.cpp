// The rows of the window's transfer queue: the texts of each state, what the queue's events make
// of a row, and the sum the status bar shows.

#include <gtest/gtest.h>

#include <QApplication>

#include "QueueModel.h"
#include "WindowTestSupport.h"

namespace {
// The jobs share their paths, so the tests tell them apart by tag and by the id given to OnAdded.
// The remote path reads as "/pub/sub dir/a.bin" in its cell.
TNyTransferJob Job(TNyTransferDirection direction, size_t tag)
{
    TNyTransferJob job;
    job.Direction = direction;
    job.Remote.Absolute = true;
    job.Remote.Folders = { "pub", "sub dir" };
    job.Remote.Name = "a.bin";
    job.Local = "/tmp/a.bin";
    job.Tag = tag;
    return job;
}

class QueueModelTest : public ::testing::Test {
protected:
    void SetUp() override { TestApplication(); }
    QString Cell(int row, int column) const { return FModel.data(FModel.index(row, column)).toString(); }

    // The callback gives the number of retries for a server: 3 for server 0, 4 for server 1. The
    // "retrying 1 of 3" below comes from it.
    TQueueModel FModel { [](size_t server) { return static_cast<int32_t>(server) + 3; } };
};

TEST_F(QueueModelTest, EachStateHasItsText)
{
    struct TCase {
        TNyTransferState State;
        const char* Reason;
        int32_t Retry;
        int32_t Retries;
        const char* Text;
    };
    // Retry and Retries matter in the Retrying row, "retrying 2 of 5"; the other rows pass 0 and
    // 3, and their texts show neither.
    const TCase cases[] = {
        { TNyTransferState::Queued, "", 0, 3, "queued" },
        { TNyTransferState::Running, "", 0, 3, "running" },
        { TNyTransferState::Done, "", 0, 3, "done" },
        { TNyTransferState::Failed, "550 No such file", 0, 3, "failed: 550 No such file" },
        // A reason of two lines (a socket error's) on one.
        { TNyTransferState::Failed, "Socket Error # 111\nConnection refused.", 0, 3,
            "failed: Socket Error # 111 Connection refused." },
        { TNyTransferState::Retrying, "426 Cut", 2, 5, "retrying 2 of 5: 426 Cut" },
        { TNyTransferState::Cancelled, "", 0, 3, "cancelled" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TQueueModel::StateText(c.State, c.Reason, c.Retry, c.Retries), QString::fromUtf8(c.Text));
    }
}

TEST_F(QueueModelTest, ARowFollowsItsJobsEvents)
{
    // Id 7 differs from both row 0 and tag 1, so the events below reach the row only if it is
    // looked up by id.
    FModel.OnAdded(7, Job(TNyTransferDirection::Download, 1));
    ASSERT_EQ(FModel.rowCount(), 1);
    EXPECT_EQ(FModel.columnCount(), TQueueModel::ColumnCount);
    EXPECT_EQ(Cell(0, TQueueModel::DirectionColumn), "Download");
    EXPECT_EQ(Cell(0, TQueueModel::RemoteColumn), "/pub/sub dir/a.bin");
    EXPECT_EQ(Cell(0, TQueueModel::LocalColumn), "/tmp/a.bin");
    EXPECT_EQ(Cell(0, TQueueModel::SizeColumn), "");
    EXPECT_EQ(Cell(0, TQueueModel::StateColumn), "queued");

    struct TStep {
        std::function<void()> Event;
        const char* Size;
        const char* Progress;
        const char* State;
    };
    // The steps build on each other. 512 KiB of 2 MiB is 25%, which stays in place through the
    // retry; the next progress alone turns the state back to running, with no second OnStarted.
    // The last report was 50%, so it is OnDone that brings 100%.
    const TStep steps[] = {
        { [this] { FModel.OnStarted(7); }, "", "", "running" },
        { [this] { FModel.OnProgress(7, 512 * 1024, 2 * 1024 * 1024); }, "2.0 MiB", "25%", "running" },
        // The server's retries: 3 + its number.
        { [this] { FModel.OnRetried(7, 1, "426 Connection closed"); }, "2.0 MiB", "25%",
            "retrying 1 of 3: 426 Connection closed" },
        { [this] { FModel.OnProgress(7, 1024 * 1024, 2 * 1024 * 1024); }, "2.0 MiB", "50%", "running" },
        { [this] { FModel.OnDone(7); }, "2.0 MiB", "100%", "done" },
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.State);
        step.Event();
        EXPECT_EQ(Cell(0, TQueueModel::SizeColumn), QString::fromUtf8(step.Size));
        EXPECT_EQ(Cell(0, TQueueModel::ProgressColumn), QString::fromUtf8(step.Progress));
        EXPECT_EQ(Cell(0, TQueueModel::StateColumn), QString::fromUtf8(step.State));
    }
    // An ended job shows no speed nor time left.
    EXPECT_EQ(Cell(0, TQueueModel::SpeedColumn), "");
    EXPECT_EQ(Cell(0, TQueueModel::TimeLeftColumn), "");
}

// The rate shows once a try has run a while, counted from the try's start: a retry counts afresh.
TEST_F(QueueModelTest, TheSpeedShowsOnceATryHasRunAWhile)
{
    // The model's clock reads this variable by reference, so it is declared first and outlives the
    // model. Moving it by hand makes the rates exact.
    std::chrono::steady_clock::time_point now {};
    TQueueModel model([](size_t) { return 3; }, nullptr, [&now] { return now; });
    auto cell = [&](int column) { return model.data(model.index(0, column)).toString(); };
    constexpr int64_t MiB = 1024 * 1024;
    model.OnAdded(1, Job(TNyTransferDirection::Download, 1));
    model.OnStarted(1);
    struct TStep {
        std::chrono::milliseconds At;
        int64_t Done;
        const char* Speed;
        const char* TimeLeft;
    };
    // 10 MiB in 2 s is 5 MiB/s, which leaves 90 MiB or 18 s; 20 MiB in 4 s is the same rate, with
    // 80 MiB or 16 s left. The burst would come to 400 MiB/s.
    const TStep steps[] = {
        // A burst at the start is no rate yet.
        { std::chrono::milliseconds(10), 4 * MiB, "", "" },
        { std::chrono::milliseconds(2000), 10 * MiB, "5.0 MiB/s", "0:18" },
        { std::chrono::milliseconds(4000), 20 * MiB, "5.0 MiB/s", "0:16" },
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.At.count());
        now = std::chrono::steady_clock::time_point(step.At);
        model.OnProgress(1, step.Done, 100 * MiB);
        EXPECT_EQ(cell(TQueueModel::SpeedColumn), QString::fromUtf8(step.Speed));
        EXPECT_EQ(cell(TQueueModel::TimeLeftColumn), QString::fromUtf8(step.TimeLeft));
    }
    // After a retry the new try's first moments show no rate either.
    model.OnRetried(1, 1, "426 Cut");
    now += std::chrono::milliseconds(50);
    // Counted from the first start, 21 MiB in 4.05 s would show about 5.2 MiB/s; the empty cell
    // proves that the retry began a new count.
    model.OnProgress(1, 21 * MiB, 100 * MiB);
    EXPECT_EQ(cell(TQueueModel::SpeedColumn), "");
}

// Retry queues the job again under a new id: it keeps its row, found by its tag.
TEST_F(QueueModelTest, AJobQueuedAgainKeepsItsRow)
{
    FModel.OnAdded(1, Job(TNyTransferDirection::Upload, 1));
    FModel.OnAdded(2, Job(TNyTransferDirection::Upload, 2));
    FModel.OnFailed(1, TNyFailure {}, "550 Refused");
    EXPECT_EQ(Cell(0, TQueueModel::StateColumn), "failed: 550 Refused");
    EXPECT_EQ(Cell(0, TQueueModel::DirectionColumn), "Upload");

    // Id 3 carries tag 1, so it takes over row 0 from the failed id 1 and the count stays at 2.
    FModel.OnAdded(3, Job(TNyTransferDirection::Upload, 1));
    ASSERT_EQ(FModel.rowCount(), 2);
    EXPECT_EQ(FModel.Row(0).Id, 3u);
    EXPECT_EQ(Cell(0, TQueueModel::StateColumn), "queued");
    // The old id is no row's any more.
    FModel.OnDone(1);
    EXPECT_EQ(Cell(0, TQueueModel::StateColumn), "queued");
    FModel.OnDone(3);
    EXPECT_EQ(Cell(0, TQueueModel::StateColumn), "done");
}

TEST_F(QueueModelTest, TheSummaryCountsEachStateAndTheBytes)
{
    // Distinct tags give each job a row of its own.
    for (TNyTransferJobId id = 1; id <= 5; ++id)
        FModel.OnAdded(id, Job(TNyTransferDirection::Download, id));
    FModel.OnStarted(1);
    FModel.OnProgress(1, 1000, 4000);
    FModel.OnStarted(2);
    FModel.OnProgress(2, 3000, 3000);
    FModel.OnDone(2);
    FModel.OnFailed(3, TNyFailure {}, "550");
    FModel.OnCancelled(4);

    const TQueueModel::TSummary summary = FModel.Summary();
    // Job 5 is the queued one, job 1 the running one and job 3 the failed one. Done and Total are
    // bytes: 1000 + 3000 = 4000 and 4000 + 3000 = 7000; jobs 3 to 5 reported no size and add
    // nothing.
    EXPECT_EQ(summary.Queued, 1u);
    EXPECT_EQ(summary.Running, 1u);
    EXPECT_EQ(summary.Failed, 1u);
    EXPECT_EQ(summary.Done, 4000);
    EXPECT_EQ(summary.Total, 7000);

    FModel.ClearFinished();
    // Done, failed and cancelled jobs go, here 2, 3 and 4; the others move up in their old order.
    ASSERT_EQ(FModel.rowCount(), 2);
    EXPECT_EQ(FModel.Row(0).Id, 1u);
    EXPECT_EQ(FModel.Row(1).Id, 5u);
}
}
