/*
 * Opens a real main window for each test and drives it with simulated mouse clicks, then reads the
 * results back from the listing's model. SetUp creates the application before the window, since Qt
 * widgets need one. Rows are found by name first, then clicked by row number.
 */
#include "WindowTest.h"

#include <QTest>

#include "NyFTP.h"

void TWindowTest::SetUp()
{
    TestApplication();
    OpenWindow();
}

void TWindowTest::TearDown()
{
    // The watchdog goes first because its timeout handler dereferences FWindow; OpenWindow keeps
    // the same order.
    FWatchdog.reset();
    FWindow.reset();
}

void TWindowTest::OpenWindow()
{
    OpenWindow(FIniDir.Path());
}

void TWindowTest::OpenWindow(const std::filesystem::path& iniDirectory)
{
    FWatchdog.reset();
    FWindow.reset();
    auto dialogs = std::make_unique<TScriptedDialogs>();
    // The window takes ownership of the dialogs on the next line, so this raw pointer is taken
    // before the move and must not be used once the window is gone.
    FDialogs = dialogs.get();
    FWindow = std::make_unique<TfrmMain>(std::move(dialogs), QString::fromStdString(iniDirectory.string()));
    FWindow->show();
    FWatchdog = std::make_unique<QTimer>();
    FWatchdog->setSingleShot(true);
    QObject::connect(FWatchdog.get(), &QTimer::timeout, [this] {
        ADD_FAILURE() << "the test ran past its deadline";
        FWindow->NyFTP1()->AbortTransfer();
        FWindow->NyFTP1()->CloseConnection();
    });
    FWatchdog->start(DeadlineMs);
}

void TWindowTest::Click(const char* name)
{
    QTest::mouseClick(Button(name), Qt::LeftButton);
}

int TWindowTest::RowOf(const std::string& name) const
{
    for (int row = 0; row < Rows(); ++row)
        if (Model()->Entry(row).Name == name)
            return row;
    return -1;
}

void TWindowTest::SelectRow(int row, Qt::KeyboardModifiers modifiers)
{
    QTableView* view = Listing();
    ASSERT_GE(row, 0);
    const QModelIndex index = Model()->index(row, TRemoteListingModel::NameColumn);
    // visualRect gives viewport coordinates, so a row scrolled out of view has to be brought in
    // before its centre can be clicked.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->visualRect(index).center());
    ASSERT_EQ(CurrentRow(), row);
}

void TWindowTest::DoubleClickRow(int row)
{
    SelectRow(row);
    // The cell's position is looked up after SelectRow, which may have scrolled the view.
    QTableView* view = Listing();
    const QModelIndex index = Model()->index(row, TRemoteListingModel::NameColumn);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

QString TWindowTest::RowText(int row, int column) const
{
    return Model()->index(row, column).data().toString();
}
