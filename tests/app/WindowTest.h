#pragma once
// The fixture of the tests that drive the main window through its controls: a window over an ini
// folder of its own with scripted dialogs, and a watchdog that ends a blocking call that runs
// past the test's deadline.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "MainForm.h"
#include "RemoteListingModel.h"
#include "TempDir.h"
#include "TestHomeFolder.h"
#include "WindowTestSupport.h"

class TWindowTest : public ::testing::Test {
public:
    // Longest a test may take; the watchdog then closes the connections so that no blocking call waits on.
    static constexpr int DeadlineMs = 60000;

protected:
    void SetUp() override;
    void TearDown() override;

    // Closes the window there is and opens a new one over FIniDir, or `iniDirectory`.
    void OpenWindow();
    void OpenWindow(const std::filesystem::path& iniDirectory);

    // The window's control of that object name; a test failure when there is none.
    template <class T> T* Control(const char* name) const
    {
        T* control = FWindow->findChild<T*>(QLatin1String(name));
        if (!control)
            ADD_FAILURE() << "no control " << name;
        return control;
    }
    QPushButton* Button(const char* name) const { return Control<QPushButton>(name); }
    QTableView* Listing() const { return Control<QTableView>("DirectoryListBox"); }
    TRemoteListingModel* Model() const { return static_cast<TRemoteListingModel*>(Listing()->model()); }
    // The rows the listing shows, and the current one (-1: none).
    int Rows() const { return Model()->rowCount(); }
    int CurrentRow() const { return Listing()->currentIndex().row(); }
    // A click on the row's name, as a user selects it; with `modifiers`, as a user adds to the selection.
    void SelectRow(int row, Qt::KeyboardModifiers modifiers = {});
    // A click, then the double click, as a user's double click arrives.
    void DoubleClickRow(int row);
    // The Name column's text of the row.
    QString RowText(int row, int column = TRemoteListingModel::NameColumn) const;
    QListWidget* Trace() const { return Control<QListWidget>("DebugListBox"); }
    void Click(const char* name);
    // The row of the entry named `name` (the server's bytes); -1 when there is none.
    int RowOf(const std::string& name) const;

    TTempDir FIniDir { "nyftp-ini" };
    TTempDir FLocal { "nyftp-local" };
    // The local pane's start folder, in place of the machine's home.
    TTestHomeFolder FHome;
    std::unique_ptr<TfrmMain> FWindow;
    TScriptedDialogs* FDialogs = nullptr;
    std::unique_ptr<QTimer> FWatchdog;
};
