#pragma once
// The client's main window: host, user and password with Connect, the remote
// listing with the command buttons, the trace of the control connection, and
// a status bar with the progress of the running transfer. Every network call
// blocks inside a handler; the anti-freeze keeps the window handling events
// meanwhile, so handlers also run nested inside other handlers. One operation
// runs at a time: while one runs, the handlers that would start another do
// nothing, and only Abort, DisConnect and closing the window act on it.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "NyComponent.h"
#include "NyListingEntry.h"
#include "NyRunBounds.h"
#include "NySite.h"
#include "ProgressScale.h"
#include "WindowDialogs.h"
#include "WindowLogin.h"

class QDropEvent;
class QKeyEvent;
class QLabel;
class QMenu;
class QPoint;
class QPushButton;
class QSocketNotifier;
class QSplitter;
class QTimer;
class TLocalPane;
class TNyAntiFreeze;
class TNyCertificateTrustStore;
class TNyFTP;
class TNyLogDebug;
class TNyQtMessagePump;
class TNyRetryPolicy;
class TNySecretStore;
class TNyTargetPolicy;
class TRemoteListingModel;
class TQueueModel;
class TQueuePane;
class TWindowQueue;
class TWindowTransfer;
struct TNyTransferJob;

namespace Ui {
class TfrmMain;
}

class TfrmMain : public QWidget {
    Q_OBJECT
    // The engine's host for the window's files: its session, status bar, trace and progress.
    friend class TWindowTransfer;

public:
    // How long an operation waits while nothing moves, unless FtpHost.ini says otherwise.
    static constexpr std::chrono::seconds DefaultTimeout { 30 };
    // How long a logged-in window stays silent before it sends NOOP, unless FtpHost.ini says otherwise.
    static constexpr std::chrono::seconds DefaultKeepAlive { 60 };
    // How often a download cut by a transient failure is tried again, and the first wait before
    // one, unless FtpHost.ini says otherwise.
    static constexpr int32_t DefaultRetries = 3;
    static constexpr std::chrono::milliseconds DefaultRetryDelay { 1000 };
    // How many sessions of its own the transfer queue runs side by side, unless FtpHost.ini says otherwise.
    static constexpr int DefaultParallelTransfers = 2;

    // `dialogs` null: Qt's file dialogs and message box. `iniDirectory` empty:
    // FtpHost.ini lies in the directory of the executable. Creates the three
    // components, installs the Qt message pump and runs FormCreate.
    explicit TfrmMain(
        std::unique_ptr<TWindowDialogs> dialogs = nullptr, QString iniDirectory = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    TNyFTP* NyFTP1() const { return FNyFTP1; }
    TNyLogDebug* NyLogDebug1() const { return FNyLogDebug1; }
    TNyAntiFreeze* NyAntiFreeze1() const { return FNyAntiFreeze1; }
    // Text of status-bar panel 0 or 1.
    QString StatusPanelText(int index) const;
    // FtpHost.ini in `iniDirectory` (or beside the executable) when that folder
    // can be written, else in the user's configuration folder.
    QString IniFileName() const;
    // The fingerprints the user chose to trust always, in IniFileName's folder.
    QString CertificatesFileName() const;
    // Sets the host field's text (from the command line); it is remembered only once a connect to it stands.
    void PresetHost(const QString& host);
    // The saved sites, NySites.json beside FtpHost.ini.
    QString SitesFileName() const;
    // Where the sites' passwords are read and saved; the desktop's keyring unless set.
    void SetSecretStore(std::unique_ptr<TNySecretStore> store);
    // The saved site of the session connected (or connecting) from the site manager; nullopt
    // after a plain connect and once the site was left.
    const std::optional<TNySite>& ConnectedSite() const { return FConnectedSite; }
    // The user's own files, beside the remote listing.
    TLocalPane* LocalPane() const { return FLocalPane; }
    // The entries of the listing's selected rows, in the order shown; a LIST line of no known
    // format is read by ParseListingLine.
    std::vector<TNyListingEntry> SelectedEntries() const;

    // The multi-file flows: each file becomes a job of the window's transfer queue, moved by
    // sessions of its own while the window goes on browsing. A folder is walked on the browsing
    // session first: a remote one into `localFolder`/its name/each file's path below it (local
    // folders made as needed), a local one into the current remote folder under its name (remote
    // folders made first, existing ones taken as they are). Nothing happens while another
    // operation runs or when no session stands.
    void DownloadEntries(const std::vector<TNyListingEntry>& entries, const std::string& localFolder);
    void UploadPaths(const std::vector<std::string>& localPaths);
    // Asks for a local folder and uploads it, with all below it, through the queue.
    void UploadFolderButtonClick();
    TQueueModel* QueueModel() const { return FQueueModel; }
    TWindowQueue* Queue() const { return FQueue.get(); }

    // Event handlers. Each one the window's controls fire runs inside
    // HandleEvent, which shows an escaping exception's message; called
    // directly, they let it pass.
    void ConnectButtonClick();
    void DirectoryListBoxDblClick();
    void UploadButtonClick();
    void DeleteButtonClick();
    void BackButtonClick();
    void AbortButtonClick();
    void TraceCheckBoxClick();
    void FormCreate();
    void DirectoryListBoxClick();
    // F5: the current directory listed again.
    void RefreshListing();
    // The listing's context menu (and its keys): the selected folder or link changed into, the
    // current row renamed (F2), a folder made, the selected rows' URLs copied.
    void OpenSelected();
    void RenameSelected();
    void MakeFolder();
    void CopySelectedUrls();
    void FormClose();
    void NyLogDebug1LogItem(TComponent* sender, std::string& text);
    void NyFTP1Disconnected(TComponent* sender);
    void NyFTP1Status(TComponent* sender, TNyStatus status, const std::string& statusText);
    void NyFTP1Work(TComponent* sender, TWorkMode mode, int64_t workCount);
    void NyFTP1WorkBegin(TComponent* sender, TWorkMode mode, int64_t workCountMax);
    void NyFTP1WorkEnd(TComponent* sender, TWorkMode mode);
    void UsePassiveClick();
    // The site manager; its Connect goes to ConnectToSite.
    void SitesButtonClick();
    // Leaves the site or server connected, fills the host, TLS, user, passive and password
    // controls from `site` and connects as the Connect button does, then changes into the site's
    // RemoteFolder, else its LastRemoteFolder, when one is set. `password` nullopt: the keyring's,
    // else the password field as typed.
    void ConnectToSite(const TNySite& site, const std::optional<std::string>& password);
    // The idle session's NOOP, after KeepAlive seconds without an operation.
    void KeepAliveTimerTimer();
    // The server spoke on the idle control connection: what it sent unasked
    // is read (a 421 ends the session), and a close is noticed.
    void ServerSpokeWhileIdle();

signals:
    // Local files or folders were dropped onto the remote listing, to be uploaded into its folder.
    void LocalPathsDropped(QStringList paths);

protected:
    void closeEvent(QCloseEvent* event) override;
    // The splitters take their remembered sizes once every pane of the window exists.
    void showEvent(QShowEvent* event) override;
    // F5 anywhere in the window that does not take the key itself.
    void keyPressEvent(QKeyEvent* event) override;
    // Keys on the listing: Enter acts as a double click, Backspace as Back, Delete as Delete, F2
    // renames; and drops of local files onto it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateComponents();
    // The transfer queue, its pane in Splitter1 between the listing and the trace (hidden until
    // the first job), its status panel and the Upload folder button.
    void CreateQueuePane();
    // The flows' work inside the running operation, the session standing.
    void QueueDownloads(const std::vector<TNyListingEntry>& entries, const std::string& localFolder);
    void QueueUploads(const std::vector<std::string>& localPaths);
    void AddToQueue(std::vector<TNyTransferJob> jobs);
    // The trace line of a file or folder that could not be queued, or of a job that failed.
    void TraceQueueFailure(const std::string& path, const std::string& reason);
    // Several rows selected: one question for a local folder, then DownloadEntries. False when
    // fewer are selected.
    bool DownloadSeveralSelected();
    // The browsing session's settings now, as a queue session logs in with them.
    TWindowLogin CurrentLogin() const;
    // After a Connect: the jobs queued from now on log in as it did.
    void RememberQueueLogin();
    // The queue's sum in the status bar; a failure's line in the trace; the listing again
    // after the last upload into the folder it shows.
    void ShowQueueSummary();
    void QueueJobEnded(int row);
    void CancelQueueRows(const std::vector<int>& rows);
    void RetryQueueRows(const std::vector<int>& rows);
    void SetParallelTransfers(int sessions);
    // DisConnect stops the queue: what waits or moves is cancelled, its rows stay for Retry.
    void StopQueue();
    // Before the window closes with jobs waiting or moving: true to close (they are cancelled).
    bool ConfirmCloseQueue();
    void ConnectControls();
    // The local pane to the left of the remote listing, both above the trace.
    void CreateLocalPane();
    // The table over the listing's model: its columns, sorting by a header's click, the filter,
    // the context menu, dragging rows out and dropping local files in.
    void SetUpListing();
    void ShowListingMenu(const QPoint& position);
    // A drag of local files (file:// URLs) over the listing is taken; dropped, their paths are told.
    bool ListingDragEvent(QEvent* event);
    // The listing's entries as they arrive, shown in batches so that the window paints meanwhile.
    void FillListing();
    // Refuses a name for this folder that holds "/", CR, LF or NUL, before anything is sent.
    static void CheckEntryName(const std::string& name);
    // Each of `entries` deleted, a folder after its contents.
    void DeleteEntries(const std::vector<TNyListingEntry>& entries);
    void DeleteTree(const std::string& folder);
    // Rows dropped between the two panes: remote ones onto the local pane download there, local
    // files onto the remote listing upload into its folder, both through the queue.
    void ConnectDrops();
    // The Download button's caption follows the listing's current row.
    void FollowCurrentRow();
    // HandleEvent for a flow that takes arguments.
    void HandleFlow(const std::function<void()>& flow);
    void HandleEvent(void (TfrmMain::*handler)());
    // Runs `operation` unless one runs already. At its end the command panel
    // is enabled while connected, else the window shows the disconnected
    // state; an exception passes on unless the user disconnected meanwhile.
    // The operation's time bound: the server moved nothing for the timeout
    // of FtpHost.ini, so the connections are closed, which ends the waiting call.
    void RunOperation(const std::function<void()>& operation);
    void EndOperation(bool failed);
    // While logged in and no operation runs: the NOOP's timer and the watch of the control connection.
    void StartIdleWatch();
    void StopIdleWatch();
    // The seconds of the KeepAlive key in FtpHost.ini (0: no NOOP); DefaultKeepAlive when it holds none.
    std::chrono::seconds LoadKeepAlive() const;
    // The window's own look at the idle session (its NOOP, a read of what the server sent unasked):
    // a failure is no error to box; a session that ends here is shown as closed by the server, and
    // the next action logs in again.
    void RunIdleOperation(const std::function<void()>& operation);
    void ShowClosedWhileIdle();
    // True when the session stands, after logging in again (same host, port, TLS, user and
    // password) into the directory shown when it is gone: the server closed it while idle, or, when
    // `retrying`, the running operation lost it. A login that fails raises its failure when
    // `retrying`, for the retry to judge; else it is shown as a failed connect, with the window
    // disconnected. A refused change into the directory raises its failure, the session standing.
    bool ResumeSession(bool retrying = false);
    // A control connection that the server reset stays open until something reads from it: one
    // look tells whether it still stands, and closes it when not.
    bool SessionStands();
    // The Retries key in FtpHost.ini (0: none) and the RetryDelay key (milliseconds); the defaults
    // when they hold none.
    TNyRetryPolicy LoadRetryPolicy() const;
    // The seconds of the Timeout key in FtpHost.ini; DefaultTimeout when it holds none.
    std::chrono::seconds LoadTimeout() const;
    // The time bound's look at the clock, between two waits of a network call.
    void CheckInactivity();
    // The time bound ran out: the connections are closed, which ends the waiting call.
    void EndInactiveOperation();
    // Runs a listing of the running operation (a file goes by TransferFile);
    // status panel 1 then says whether it ended whole, was aborted or
    // failed (with the reason). A failure that the user's Abort brought
    // ends it as aborted, while the session stands.
    void RunTransfer(const std::function<void()>& transfer);
    void Connect();
    // OpenSession with the fingerprint remembered for the server trusted; a
    // certificate the verification rejects is put to the user, and the login
    // is tried again trusting exactly it unless the user cancels (which
    // raises the rejection). Traces the protocol and cipher of a TLS login.
    void OpenTrustedSession();
    void SaveCertificate(
        const TNyCertificateTrustStore& store, const std::string& server, const std::string& fingerprint);
    // Aborts a running transfer, ends the session and closes the connection,
    // whatever of it the server still answers.
    void Disconnect();
    // Closes the control connection when it is open; a failure of the close is dropped.
    void CloseQuietly();
    void ShowDisconnected();
    // The abort the user asked for, when a transfer still runs.
    void AbortPendingTransfer();
    void AddTraceLine(const QString& text);
    void SetCommandPanelEnabled(bool enabled);
    void ShowRemoteDir(const std::string& directory);
    // The current directory's path and listing, without changing it.
    void ShowCurrentDir();
    // Changes into the link's target; a link the server cannot change into (550) is downloaded.
    void OpenLink(const std::string& name);
    // After the SIZE, an existing target is resumed, replaced or left as the user answers
    // (TNyTargetPolicy under Ask, in the window's dialogs).
    void DownloadSelectedFile(const std::string& remoteName);
    // Runs `job` through the transfer engine (TWindowTransfer): status panel 1 then says whether
    // it ended whole or was aborted, or shows the failure, which passes on. The user's Abort ends
    // it quietly while the session stands; what a cut download kept is told in the trace, and in
    // panel 1 unless the user aborted. A download that came short is shown, not raised.
    void TransferFile(const TNyTransferJob& job, const TNyTargetPolicy& target);
    // What the try that failed with `failure` kept of a download as NAME.part, when it moved bytes.
    void ShowKeptPart(const TWindowTransfer& transfer, std::exception_ptr failure);
    // A download that ended short: the trace, and panel 1 unless the user aborted.
    void ShowIncomplete(const QString& text);
    // Before the wait of retry number `retry`: the retry in the status bar and the trace, with
    // Abort shown to end the wait.
    void ShowRetrying(const TWindowTransfer& transfer, int32_t retry, int32_t retries, std::chrono::milliseconds delay,
        std::exception_ptr failure);
    // The entry of the selected row; a LIST line of no known format is read by ParseListingLine.
    TNyListingEntry SelectedEntry() const;
    TNyListingEntry EntryOfRow(int row) const;
    // The listing shows something other than a folder under exactly that name.
    bool ListsFile(const std::string& name) const;
    void SetStatusPanelText(const QString& text);
    void SetProgressMaximum(int64_t maximum);
    void ShowTransferState(TWorkMode mode, int64_t workCount);
    // `iniDirectory`, else the executable's folder.
    QString InstalledFolder() const;
    QString InstalledIniFileName() const;
    std::string LoadIniValue(const std::string& key) const;
    // The whole number of the key, `fallback` when it holds none or one outside lowest..highest.
    int64_t LoadIniNumber(const std::string& key, int64_t lowest, int64_t highest, int64_t fallback) const;
    void SaveIniValue(const std::string& value, const std::string& key) const;
    // The file LoadIniValue reads: the user's FtpHost.ini, or the installed one until that exists.
    QString ReadableIniFileName() const;
    // The value of `key`; nullopt when the file holds none (unlike LoadIniValue, which gives the key).
    std::optional<std::string> LoadRememberedValue(const std::string& key) const;
    // What the window remembers of its last run, besides the host: the user name, the passive
    // choice, its place and size, and the sizes of its splitters. Read at start, written on close;
    // a file that cannot be written loses them without a word, the window closing anyway.
    void LoadWindowSettings();
    void RestoreSplitterStates();
    // The window's own splitters that have a name, the key of their sizes.
    QList<QSplitter*> WindowSplitters() const;
    void SaveWindowSettings() const;
    // The file dialogs' folder, kept for their next start.
    void RememberLastFolder(const std::string& folder);
    // The Sites button, after the controls of the top panel and last in its focus chain.
    void CreateSiteControls();
    TNySecretStore& SecretStore();
    // After a connect from a site: its folder, as ConnectToSite says; a refused one is shown as a
    // failed connect's reason is, the session standing in "/".
    void EnterSiteFolder();
    // The folder shown goes to the connected site's LastRemoteFolder; the site is left.
    void LeaveSite();

    std::unique_ptr<Ui::TfrmMain> ui;
    std::unique_ptr<TWindowDialogs> FDialogs;
    std::unique_ptr<TNyQtMessagePump> FMessagePump;
    QString FIniDirectory;
    QLabel* FStatusPanels[2] = {};
    // Owned by the window through its Qt parents, the splitters.
    TLocalPane* FLocalPane = nullptr;
    // Owned by the window as their Qt parent.
    TRemoteListingModel* FListingModel = nullptr;
    QMenu* FListingMenu = nullptr;

    // The owner of the three components; they live as long as the window.
    std::unique_ptr<TComponent> FComponentOwner;
    TNyFTP* FNyFTP1 = nullptr;
    TNyLogDebug* FNyLogDebug1 = nullptr;
    TNyAntiFreeze* FNyAntiFreeze1 = nullptr;

    bool AbortPending = false;
    bool Transferring = false;
    bool FOperationRunning = false;
    // The user disconnected or closed the window while the operation ran.
    bool FUserDisconnected = false;
    // The file the running operation moves through the engine, while it runs.
    TWindowTransfer* FTransfer = nullptr;
    // The time bound ended the operation: nothing moved for FInactivity's timeout.
    bool FTimedOut = false;
    // The running operation's time bound; the control connection's bytes and the work events are its activity.
    TNyRunBounds FInactivity { DefaultTimeout, [this] { EndInactiveOperation(); } };
    // The window aborted the transfer that RunTransfer runs.
    bool FTransferAborted = false;
    // OpenSession succeeded and no disconnect has been shown since.
    bool FSessionOpen = false;
    // The server closed the session while the window was idle: the listing stays, and the next
    // action logs in again into FCurrentDir.
    bool FClosedWhileIdle = false;
    // The directory the listing shows.
    std::string FCurrentDir;
    // The running operation is the window's own look at the idle session.
    bool FIdleOperation = false;
    // Owned by the window as their Qt parent; the watch exists only while the session is idle.
    QTimer* FKeepAliveTimer = nullptr;
    QSocketNotifier* FIdleWatch = nullptr;
    // The trace shows a connection that stands: its close is traced next.
    bool FTraceConnected = false;
    int64_t ExpectedSize = 0;
    // The count of the running transfer's last work event, and whether its data has all come, so
    // that an abort has nothing left to end.
    int64_t FLastWorkCount = 0;
    bool FTransferDataDone = false;
    std::chrono::steady_clock::time_point TransferStart;
    double AverageSpeed = 0.0;

    TProgressScale FProgressScale;
    // Work events come per received block; the bar and the speed text are
    // repainted at most once per DisplayInterval.
    std::chrono::steady_clock::time_point FLastDisplay;
    // The splitters took their remembered sizes (at the first show).
    bool FSplittersRestored = false;
    std::unique_ptr<TNySecretStore> FSecretStore;
    // Why no keyring answered in this run; empty while it did or was not asked.
    std::string FKeyringUnavailable;
    std::optional<TNySite> FConnectedSite;

    // Owned by the window as their Qt parent; the queue goes before them.
    TQueueModel* FQueueModel = nullptr;
    TQueuePane* FQueuePane = nullptr;
    QLabel* FQueuePanel = nullptr;
    QPushButton* FUploadFolderButton = nullptr;
    std::unique_ptr<TWindowQueue> FQueue;
    // The queue's server of the latest Connect.
    std::optional<size_t> FQueueServer;
};
