// ny-window-bench HOST PORT REMOTE_FILE LOCAL_FILE [--active]
// ny-window-bench HOST PORT --list FOLDER_FOR_INI
//
// Downloads one file through the client window, as a user would, for the benchmark: creates the
// window, types the host, clicks Connect, selects the file's line in the listing and clicks
// Download; the save dialog is answered with LOCAL_FILE. Passive mode is checked unless --active
// is given. Exits 0 when the window reported no error and the transfer ended; 1 otherwise, with
// what went wrong on standard error. FtpHost.ini goes beside LOCAL_FILE.
//
// With --list it only connects, which lists the root, and prints the number of rows the listing
// shows, the seconds from the click on Connect until the listing stood, and how often the listing
// was painted meanwhile (it shows the rows while they come): the memory of a window holding a
// listing, and how fast it shows one. FtpHost.ini goes into FOLDER_FOR_INI.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "MainForm.h"
#include "NyFTP.h"
#include "RemoteListingModel.h"
#include "WindowDialogs.h"

namespace {

// Answers the save dialog with the benchmark's file; every other question is an error.
class TBenchDialogs : public TWindowDialogs {
public:
    explicit TBenchDialogs(std::string saveFile)
        : FSaveFile(std::move(saveFile))
    {
    }
    std::optional<std::string> ChooseSaveFile(const std::string&) override { return FSaveFile; }
    TResumeChoice AskResume(const std::string& fileName, int64_t, int64_t) override
    {
        Error = "asked to resume onto " + fileName;
        return TResumeChoice::Cancel;
    }
    bool ConfirmReplace(const std::string& fileName) override
    {
        Error = "asked to replace " + fileName;
        return false;
    }
    std::vector<std::string> ChooseOpenFiles() override { return {}; }
    std::optional<std::string> ChooseFolder() override { return std::nullopt; }
    TUploadChoice AskOverwriteRemote(const std::string& remoteName, int64_t, int64_t, bool) override
    {
        Error = "asked to overwrite " + remoteName;
        return TUploadChoice::Cancel;
    }
    bool ConfirmDelete(const std::string& name, TNyListingKind) override
    {
        Error = "asked to delete " + name;
        return false;
    }
    bool ConfirmDeleteMany(int) override
    {
        Error = "asked to delete entries";
        return false;
    }
    std::optional<std::string> AskNewName(const std::string& name) override
    {
        Error = "asked to rename " + name;
        return std::nullopt;
    }
    std::optional<std::string> AskNewFolderName() override
    {
        Error = "asked for a folder name";
        return std::nullopt;
    }
    bool ConfirmCloseDuringTransfer() override { return true; }
    bool ConfirmCloseWithQueue(int) override { return true; }
    // The benchmark's server has no TLS: a certificate to trust is a fault of the run.
    TCertificateChoice AskTrustCertificate(
        const std::string& server, const TNyTLSCertificateInfo&, const std::string&) override
    {
        Error = "asked to trust the certificate of " + server;
        return TCertificateChoice::Cancel;
    }
    void ShowException(const std::string& message) override { Error = message; }

    std::optional<std::string> Error;

private:
    std::string FSaveFile;
};

template <typename T> T* Control(const TfrmMain& window, const char* name)
{
    T* control = window.findChild<T*>(QLatin1String(name));
    if (!control) {
        std::fprintf(stderr, "ny-window-bench: the window has no %s\n", name);
        std::exit(1);
    }
    return control;
}

// Counts the paints of the widget it watches.
class TPaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return QObject::eventFilter(watched, event);
    }
};

int Fail(const std::string& what)
{
    std::fprintf(stderr, "ny-window-bench: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const bool listOnly = arguments.size() == 5 && arguments[3] == QLatin1String("--list");
    if (arguments.size() != 5 && !(arguments.size() == 6 && arguments[5] == QLatin1String("--active")))
        return Fail("usage: ny-window-bench HOST PORT REMOTE_FILE LOCAL_FILE [--active] | HOST PORT --list FOLDER");
    bool portValid = false;
    const int port = arguments[2].toInt(&portValid);
    if (!portValid)
        return Fail("the port is not a number");
    const QString remoteFile = arguments[3];
    const QString localFile = QFileInfo(arguments[4]).absoluteFilePath();

    auto dialogs = std::make_unique<TBenchDialogs>(localFile.toStdString());
    TBenchDialogs* answers = dialogs.get();
    TfrmMain window(std::move(dialogs), listOnly ? localFile : QFileInfo(localFile).absolutePath());
    window.show();

    // The server field takes the port after the host, as a user types it.
    Control<QLineEdit>(window, "FtpServerEdit")->setText(arguments[1] + ":" + QString::number(port));
    Control<QCheckBox>(window, "UsePassive")->setChecked(arguments.size() == 5);
    auto* listing = Control<QTableView>(window, "DirectoryListBox");
    // What the window showed before the click is painted by then.
    QCoreApplication::processEvents();
    TPaintCounter paints;
    listing->viewport()->installEventFilter(&paints);
    const auto clicked = std::chrono::steady_clock::now();
    Control<QPushButton>(window, "ConnectButton")->click();
    const std::chrono::duration<double> listed = std::chrono::steady_clock::now() - clicked;
    if (answers->Error)
        return Fail("connect: " + *answers->Error);
    if (!window.NyFTP1()->IsConnected())
        return Fail("the window did not connect; status: " + window.StatusPanelText(1).toStdString());

    auto* rows = static_cast<TRemoteListingModel*>(listing->model());
    if (listOnly) {
        std::printf("%lld %.3f %d\n", static_cast<long long>(rows->rowCount()), listed.count(), paints.Paints);
        window.close();
        return 0;
    }
    int fileRow = -1;
    for (int row = 0; row < rows->rowCount(); ++row)
        if (rows->Entry(row).Name == remoteFile.toStdString())
            fileRow = row;
    if (fileRow < 0)
        return Fail("the listing has no line for " + remoteFile.toStdString());
    listing->setCurrentIndex(rows->index(fileRow, TRemoteListingModel::NameColumn));
    Control<QPushButton>(window, "DownloadButton")->click();
    if (answers->Error)
        return Fail("download: " + *answers->Error);
    if (window.StatusPanelText(1) != QLatin1String("Transfer complete."))
        return Fail("the download did not complete; status: " + window.StatusPanelText(1).toStdString());

    window.close();
    return 0;
}
