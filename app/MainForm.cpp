#include "MainForm.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "HostField.h"
#include "IniFile.h"
#include "ListingLine.h"
#include "LocalPane.h"
#include "NyAntiFreeze.h"
#include "NyByteFormat.h"
#include "NyCertificateTrustStore.h"
#include "NyFTP.h"
#include "NyFTPRemoteSession.h"
#include "NyFormat.h"
#include "NyKeychainSecretStore.h"
#include "NyLocalTree.h"
#include "NyLogDebug.h"
#include "NyMessages.h"
#include "NyPartFile.h"
#include "NyQtMessagePump.h"
#include "NyRemoteTree.h"
#include "NyRetryPolicy.h"
#include "NySafeName.h"
#include "NyServerUrl.h"
#include "NySettingsFolder.h"
#include "NySiteStore.h"
#include "NyTLSSession.h"
#include "NyTargetPolicy.h"
#include "NyTransferMessages.h"
#include "NyUtils.h"
#include "QtWindowDialogs.h"
#include "QueueModel.h"
#include "QueuePane.h"
#include "RemoteListingModel.h"
#include "SiteManagerDialog.h"
#include "TransferSpeed.h"
#include "WindowQueue.h"
#include "WindowTargetPrompt.h"
#include "WindowTransfer.h"
#include "ui_MainForm.h"

namespace {
const char* const IniFileBaseName = "FtpHost.ini";
const char* const IniSection = "Server";
const char* const HostKey = "FTPHOST";
const char* const TLSKey = "TLS";
// Seconds an operation waits while nothing moves on its connections.
const char* const TimeoutKey = "Timeout";
constexpr int64_t MaxTimeoutSeconds = 24 * 60 * 60;
// Seconds a logged-in window stays silent before it sends NOOP; 0 sends none.
const char* const KeepAliveKey = "KeepAlive";
// How often a download cut by a transient failure is tried again (0: never), and the wait before
// the first retry in milliseconds (it doubles for each next one).
const char* const RetriesKey = "Retries";
const char* const RetryDelayKey = "RetryDelay";
// What the window remembers of its last run (never the password).
const char* const UserNameKey = "UserName";
const char* const PassiveKey = "Passive";
const char* const WindowLeftKey = "WindowLeft";
const char* const WindowTopKey = "WindowTop";
const char* const WindowWidthKey = "WindowWidth";
const char* const WindowHeightKey = "WindowHeight";
const char* const WindowMaximizedKey = "WindowMaximized";
// Each splitter's QSplitter::saveState in base64, under its object name followed by this.
const char* const SplitterStateSuffix = "State";
constexpr int64_t MaxWindowExtent = 100000;
// The folder of the file last chosen in the open or the save dialog.
const char* const LastFolderKey = "LastFolder";
constexpr int64_t MaxRetries = 100;
constexpr int64_t MaxRetryDelayMs = 60 * 60 * 1000;
// TCP keep-alive on the control connection, for routers that forget a connection silent for
// minutes while a long transfer runs on the data connection: probes after a minute of silence.
constexpr int32_t KeepAliveProbeIdleSeconds = 60;
constexpr int32_t KeepAliveProbeIntervalSeconds = 15;
constexpr int32_t KeepAliveProbeCount = 4;
// Far more than one anti-freeze slice (50 ms) between two looks of the time bound, even on a loaded machine.
constexpr std::chrono::seconds MaxInactivityLookGap(1);
const char* const AnonymousUser = "anonymous";
const char* const AnonymousPassword = "anonymous@example.com";
const char* const LocalMachine = "localhost";

const char* const CaptionConnect = "Connect";
const char* const CaptionConnected = "DisConnect";
const char* const CaptionLoginOnly = "Disconnect";
const char* const CaptionDownload = "Download";
const char* const CaptionChangeDir = "Change dir";
const char* const CurrentDirectoryText = "Current directory is: ";
const char* const RemoteSystemText = "              Remote system is ";
const char* const DisconnectedText = "Disconnected.";
const char* const TransferCompleteText = "Transfer complete.";
const char* const TransferAbortedText = "Transfer aborted.";
const char* const ClosedWhileIdleText = "Connection closed by the server while idle.";
// The lines the trace log writes itself when a connection stands and when it is closed.
const char* const LogConnectedLine = "Connected.";
const char* const LogDisconnectedLine = "Disconnected.";
const char* const DownloadSpeedText = "Download speed ";
const char* const UploadSpeedText = "Upload speed ";
const char* const IncompleteText = "Download incomplete: %s bytes, kept as %s";
const char* const BadEntryNameText = "Invalid name: a name in this folder holds no \"/\", CR, LF or NUL";
// The listing shows what has come at least this often while it arrives, or every so many rows.
constexpr std::chrono::milliseconds ListingBatchInterval(50);
constexpr int64_t ListingBatchRows = 16384;

// The window's width with the local pane beside the remote listing.
constexpr int LocalPaneWindowWidth = 900;
constexpr int LocalPaneWindowHeight = 600;

constexpr std::chrono::milliseconds DisplayInterval(50);
// An abort waits for the next work event, where the transfer stops cleanly; a
// transfer that brings none for this long has stalled and is aborted at once.
constexpr int StalledAbortDelayMs = 250;

QString ToQString(const std::string& text)
{
    return QString::fromStdString(text);
}

// An exception's message on one line: socket errors put the code and the text on two.
QString OneLine(const std::exception& error)
{
    return QString::fromUtf8(error.what()).simplified();
}
}

TfrmMain::TfrmMain(std::unique_ptr<TWindowDialogs> dialogs, QString iniDirectory, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TfrmMain>())
    , FDialogs(std::move(dialogs))
    , FMessagePump(std::make_unique<TNyQtMessagePump>())
    , FIniDirectory(std::move(iniDirectory))
{
    ui->setupUi(this);
    move(216, 151);
    if (!FDialogs)
        FDialogs = std::make_unique<TQtWindowDialogs>(
            this, [this] { return LoadRememberedValue(LastFolderKey).value_or(""); },
            [this](const std::string& folder) { RememberLastFolder(folder); });

    QFont listingFont(QStringLiteral("Courier"));
    listingFont.setStyleHint(QFont::TypeWriter);
    listingFont.setFixedPitch(true);
    listingFont.setPixelSize(13);
    ui->DirectoryListBox->setFont(listingFont);
    SetUpListing();
    // Growing the window grows the listing; the trace keeps its height.
    ui->Splitter1->setStretchFactor(0, 1);
    ui->Splitter1->setStretchFactor(1, 0);
    ui->Splitter1->setSizes({ height(), 104 });

    // Panel 0 lies under the progress bar; panel 1 takes every text and the rest of the width.
    for (int i = 0; i < 2; ++i) {
        FStatusPanels[i] = new QLabel(ui->StatusBar1);
        FStatusPanels[i]->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
    }
    FStatusPanels[0]->setFixedWidth(200);
    FStatusPanels[1]->setMinimumWidth(50);
    ui->StatusBar1->addWidget(FStatusPanels[0]);
    ui->StatusBar1->addWidget(FStatusPanels[1], 1);

    FKeepAliveTimer = new QTimer(this);
    FKeepAliveTimer->setSingleShot(true);
    connect(FKeepAliveTimer, &QTimer::timeout, this, [this] { HandleEvent(&TfrmMain::KeepAliveTimerTimer); });

    CreateComponents();
    ConnectControls();
    // Each puts its controls right after the specified ones in the focus chain: the last made
    // comes first, the Sites button, then the local pane, then the queue's.
    CreateQueuePane();
    CreateLocalPane();
    CreateSiteControls();
    ConnectDrops();
    FollowCurrentRow();
    FormCreate();
    LoadWindowSettings();
    // While a call waits, the looks come once per anti-freeze slice. A longer gap is time the
    // window spent elsewhere, a question to the user most often, before the call that looks now:
    // no silence of the server, so the bound counts afresh.
    FInactivity.SetLookGap(MaxInactivityLookGap);
    FMessagePump->BetweenWaits = [this] {
        // A network call that waits outside the window's operations reads its own replies: the
        // idle watch would take them for what the server sent unasked.
        if (!FOperationRunning)
            StopIdleWatch();
        CheckInactivity();
    };
    TNyMessagePump::Install(FMessagePump.get());
}

TfrmMain::~TfrmMain()
{
    // Its sessions end before the view they tell goes.
    FQueue.reset();
    // The components may still report (a connection closing); nothing of the window hears it any more.
    FNyFTP1->OnStatus = nullptr;
    FNyFTP1->OnDisconnected = nullptr;
    FNyFTP1->OnWork = nullptr;
    FNyFTP1->OnWorkBegin = nullptr;
    FNyFTP1->OnWorkEnd = nullptr;
    FNyLogDebug1->OnLogItem = nullptr;
    FNyLogDebug1->OnProgress = nullptr;
    FMessagePump->BetweenWaits = nullptr;
    FComponentOwner.reset();
    if (TNyMessagePump::Current() == FMessagePump.get())
        TNyMessagePump::Install(nullptr);
}

void TfrmMain::CreateComponents()
{
    FComponentOwner = std::make_unique<TComponent>(nullptr);
    FComponentOwner->SetName("frmMain");
    // Each component is owned by FComponentOwner from its construction on.
    FNyFTP1 = new TNyFTP(FComponentOwner.get());
    FNyLogDebug1 = new TNyLogDebug(FComponentOwner.get());
    FNyAntiFreeze1 = new TNyAntiFreeze(FComponentOwner.get());

    // The stored settings, assigned as a stored form assigns them: while loading.
    FComponentOwner->BeginLoading();
    FNyFTP1->SetName("NyFTP1");
    FNyFTP1->OnStatus
        = [this](TComponent* sender, TNyStatus status, const std::string& text) { NyFTP1Status(sender, status, text); };
    FNyFTP1->SetIntercept(FNyLogDebug1);
    FNyFTP1->SetInterceptEnabled(true);
    FNyFTP1->OnDisconnected = [this](TComponent* sender) { NyFTP1Disconnected(sender); };
    FNyFTP1->OnWork = [this](TComponent* sender, TWorkMode mode, int64_t count) { NyFTP1Work(sender, mode, count); };
    FNyFTP1->OnWorkBegin
        = [this](TComponent* sender, TWorkMode mode, int64_t countMax) { NyFTP1WorkBegin(sender, mode, countMax); };
    FNyFTP1->OnWorkEnd = [this](TComponent* sender, TWorkMode mode) { NyFTP1WorkEnd(sender, mode); };
    FNyFTP1->SetRecvBufferSize(8192);
    FNyFTP1->UseKeepAlive = true;
    FNyFTP1->KeepAliveIdle = KeepAliveProbeIdleSeconds;
    FNyFTP1->KeepAliveInterval = KeepAliveProbeIntervalSeconds;
    FNyFTP1->KeepAliveCount = KeepAliveProbeCount;
    // No proxy is used (the version stays at no SOCKS); host and port are only stored.
    FNyFTP1->SocksInfo().Host = LocalMachine;
    FNyFTP1->SocksInfo().Port = 1080;
    FNyFTP1->User = AnonymousUser;
    FNyFTP1->Password = AnonymousPassword;

    FNyLogDebug1->SetName("NyLogDebug1");
    FNyLogDebug1->LogTime = false;
    FNyLogDebug1->OnLogItem = [this](TComponent* sender, std::string& text) { NyLogDebug1LogItem(sender, text); };
    FNyLogDebug1->SetTarget(ltDebugOutput);
    // Bytes on the control connection, traced or not, are what the time bound sees move there.
    FNyLogDebug1->OnProgress = [this] { FInactivity.NoteActivity(); };

    FNyAntiFreeze1->SetName("NyAntiFreeze1");
    FNyAntiFreeze1->IdleTimeOut = 50;
    FNyAntiFreeze1->OnlyWhenIdle = false;
    FComponentOwner->EndLoading();
}

void TfrmMain::ConnectControls()
{
    auto on = [this](void (TfrmMain::*handler)()) { return [this, handler] { HandleEvent(handler); }; };
    connect(ui->ConnectButton, &QPushButton::clicked, this, on(&TfrmMain::ConnectButtonClick));
    connect(ui->UsePassive, &QCheckBox::toggled, this, on(&TfrmMain::UsePassiveClick));
    connect(ui->TraceCheckBox, &QCheckBox::toggled, this, on(&TfrmMain::TraceCheckBoxClick));
    connect(ui->DownloadButton, &QPushButton::clicked, this, on(&TfrmMain::DirectoryListBoxDblClick));
    connect(ui->UploadButton, &QPushButton::clicked, this, on(&TfrmMain::UploadButtonClick));
    connect(ui->DeleteButton, &QPushButton::clicked, this, on(&TfrmMain::DeleteButtonClick));
    connect(ui->BackButton, &QPushButton::clicked, this, on(&TfrmMain::BackButtonClick));
    connect(ui->AbortButton, &QPushButton::clicked, this, on(&TfrmMain::AbortButtonClick));
    connect(ui->DirectoryListBox, &QTableView::doubleClicked, this, on(&TfrmMain::DirectoryListBoxDblClick));
    ui->DirectoryListBox->installEventFilter(this);
    // Enter in the fields clicks the default button, as in a dialog.
    for (QLineEdit* edit : { ui->FtpServerEdit, ui->UserIDEdit, ui->PasswordEdit })
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            if (ui->ConnectButton->isDefault())
                ui->ConnectButton->click();
        });
}

void TfrmMain::CreateLocalPane()
{
    // The horizontal splitter takes the listing's place above the trace, with the listing's share of the height.
    const QList<int> heights = ui->Splitter1->sizes();
    auto* panes = new QSplitter(Qt::Horizontal);
    panes->setObjectName(QStringLiteral("PaneSplitter"));
    panes->setChildrenCollapsible(false);
    ui->Splitter1->insertWidget(0, panes);
    FLocalPane = new TLocalPane(IniFileName());
    panes->addWidget(FLocalPane);
    // The filter box sits on the remote side, over the listing it filters, as the local pane's
    // folder field sits over its files.
    auto* remote = new QWidget;
    remote->setObjectName(QStringLiteral("RemotePane"));
    auto* remoteLayout = new QVBoxLayout(remote);
    remoteLayout->setContentsMargins(0, 0, 0, 0);
    remoteLayout->setSpacing(2);
    remoteLayout->addWidget(ui->ListingFilterEdit);
    remoteLayout->addWidget(ui->DirectoryListBox, 1);
    panes->addWidget(remote);
    // Moved into the new pane, the two leave the window's focus chain: they go back to their place.
    setTabOrder(ui->ListingFilterEdit, ui->DirectoryListBox);
    setTabOrder(ui->DirectoryListBox, ui->DebugListBox);
    panes->setStretchFactor(0, 1);
    panes->setStretchFactor(1, 1);
    ui->Splitter1->setStretchFactor(0, 1);
    ui->Splitter1->setSizes(heights);
    // The window's own controls keep their order; the pane's follow them.
    FLocalPane->ChainFocusAfter(ui->AbortButton);
    // Room for both panes side by side, and for rows of both above the queue and the trace.
    resize(std::max(width(), LocalPaneWindowWidth), std::max(height(), LocalPaneWindowHeight));
}

void TfrmMain::ConnectDrops()
{
    // Queued: the drag's own event loop ends before the flow starts its listings and questions.
    connect(
        FLocalPane, &TLocalPane::RemoteEntriesDropped, this,
        [this](const QString& folder) {
            const std::vector<TNyListingEntry> entries = SelectedEntries();
            HandleFlow([&] { DownloadEntries(entries, folder.toStdString()); });
        },
        Qt::QueuedConnection);
    connect(
        this, &TfrmMain::LocalPathsDropped, this,
        [this](const QStringList& paths) {
            std::vector<std::string> local;
            for (const QString& path : paths)
                local.push_back(path.toStdString());
            HandleFlow([&] { UploadPaths(local); });
        },
        Qt::QueuedConnection);
}

void TfrmMain::HandleFlow(const std::function<void()>& flow)
{
    // Qt lets no exception through its event loop: the application's exception display is here.
    try {
        flow();
    } catch (const std::exception& error) {
        FDialogs->ShowException(error.what());
    }
}

void TfrmMain::HandleEvent(void (TfrmMain::*handler)())
{
    HandleFlow([this, handler] { (this->*handler)(); });
}

QString TfrmMain::StatusPanelText(int index) const
{
    return FStatusPanels[index]->text();
}

QString TfrmMain::InstalledFolder() const
{
    return FIniDirectory.isEmpty() ? ToQString(ExecutableFolder()) : FIniDirectory;
}

QString TfrmMain::InstalledIniFileName() const
{
    return QDir(InstalledFolder()).filePath(QLatin1String(IniFileBaseName));
}

QString TfrmMain::IniFileName() const
{
    return QDir(ToQString(SettingsFolder(InstalledFolder().toStdString()))).filePath(QLatin1String(IniFileBaseName));
}

QString TfrmMain::CertificatesFileName() const
{
    return ToQString(TNyCertificateTrustStore::DefaultFileName(InstalledFolder().toStdString()));
}

QString TfrmMain::ReadableIniFileName() const
{
    QString fileName = IniFileName();
    // Until the user's own file exists, a file installed in a read-only folder still gives the host.
    if (!QFileInfo::exists(fileName))
        fileName = InstalledIniFileName();
    return fileName;
}

std::string TfrmMain::LoadIniValue(const std::string& key) const
{
    return TIniFile(ReadableIniFileName().toStdString()).ReadString(IniSection, key, key);
}

std::optional<std::string> TfrmMain::LoadRememberedValue(const std::string& key) const
{
    // No value read from a line holds a line break.
    const std::string none = "\n";
    std::string value = TIniFile(ReadableIniFileName().toStdString()).ReadString(IniSection, key, none);
    if (value == none)
        return std::nullopt;
    return value;
}

int64_t TfrmMain::LoadIniNumber(const std::string& key, int64_t lowest, int64_t highest, int64_t fallback) const
{
    int64_t value = 0;
    if (!TryParseInt64(LoadIniValue(key), value) || value < lowest || value > highest)
        return fallback;
    return value;
}

void TfrmMain::SaveIniValue(const std::string& value, const std::string& key) const
{
    QString fileName = IniFileName();
    QDir().mkpath(QFileInfo(fileName).path());
    TIniFile(fileName.toStdString()).WriteString(IniSection, key, value);
}

void TfrmMain::PresetHost(const QString& host)
{
    ui->FtpServerEdit->setText(host);
}

QString TfrmMain::SitesFileName() const
{
    return ToQString(TNySiteStore::DefaultFileName(InstalledFolder().toStdString()));
}

void TfrmMain::SetSecretStore(std::unique_ptr<TNySecretStore> store)
{
    FSecretStore = std::move(store);
    FKeyringUnavailable.clear();
}

TNySecretStore& TfrmMain::SecretStore()
{
    // Made at first use: a window that never opens a site never reaches for the session bus.
    if (!FSecretStore)
        FSecretStore = std::make_unique<TNyKeychainSecretStore>();
    return *FSecretStore;
}

void TfrmMain::SetStatusPanelText(const QString& text)
{
    FStatusPanels[1]->setText(text);
}

void TfrmMain::AddTraceLine(const QString& text)
{
    ui->DebugListBox->addItem(text);
    ui->DebugListBox->setCurrentRow(ui->DebugListBox->count() - 1);
}

// --- operations ----------------------------------------------------------------

void TfrmMain::RunOperation(const std::function<void()>& operation)
{
    if (FOperationRunning)
        return;
    FOperationRunning = true;
    StopIdleWatch();
    FUserDisconnected = false;
    FTimedOut = false;
    // Read at each operation, as every value of the file: an edit counts from the next click.
    FInactivity.Restart(LoadTimeout());
    try {
        operation();
    } catch (...) {
        EndOperation(true);
        // The user ended the session meanwhile: what that cut short is no news to them. After a
        // time-out the status bar says why, and the error of the closed connection says less. The
        // window's own look at an idle session shows its outcome itself.
        if (!FUserDisconnected && !FTimedOut && !FIdleOperation)
            throw;
        return;
    }
    EndOperation(false);
}

std::chrono::seconds TfrmMain::LoadTimeout() const
{
    return std::chrono::seconds(LoadIniNumber(TimeoutKey, 1, MaxTimeoutSeconds, DefaultTimeout.count()));
}

void TfrmMain::CheckInactivity()
{
    // Only an operation waits on the server; one that the user ended is ending already (and one
    // that timed out, the bounds know).
    if (!FOperationRunning || FUserDisconnected)
        return;
    FInactivity.Check();
}

void TfrmMain::EndInactiveOperation()
{
    FTimedOut = true;
    // An Abort whose answer never comes ends here too: nothing is left to wait for.
    FNyFTP1->Interrupt();
}

void TfrmMain::EndOperation(bool failed)
{
    FOperationRunning = false;
    // A control connection that the server reset stays open until something
    // reads from it; after a failure one look tells whether it still stands.
    if (failed) {
        try {
            FNyFTP1->CheckGracefulClose(false);
        } catch (const std::exception&) {
            CloseQuietly();
        }
    }
    if (FNyFTP1->IsConnected()) {
        SetCommandPanelEnabled(true);
        StartIdleWatch();
    } else if (FIdleOperation && FSessionOpen && !FUserDisconnected) {
        ShowClosedWhileIdle();
    } else {
        ShowDisconnected();
    }
    if (FTimedOut) {
        const QString reason = ToQString(Format(NyTransferMessages::TimedOut,
            { std::chrono::duration_cast<std::chrono::seconds>(FInactivity.Timeout()).count() }));
        SetStatusPanelText(reason);
        AddTraceLine(reason);
    }
}

void TfrmMain::StartIdleWatch()
{
    if (!FSessionOpen)
        return;
    if (const std::chrono::seconds keepAlive = LoadKeepAlive(); keepAlive.count() > 0)
        FKeepAliveTimer->start(keepAlive);
    // Nothing comes unasked on an idle control connection but the server's end of the session.
    if (!FIdleWatch) {
        FIdleWatch = new QSocketNotifier(FNyFTP1->Binding().Socket(), QSocketNotifier::Read, this);
        connect(
            FIdleWatch, &QSocketNotifier::activated, this, [this] { HandleEvent(&TfrmMain::ServerSpokeWhileIdle); });
    }
}

void TfrmMain::StopIdleWatch()
{
    FKeepAliveTimer->stop();
    if (!FIdleWatch)
        return;
    // It may be the notifier whose signal runs now; and it must let go of the socket before its close.
    FIdleWatch->setEnabled(false);
    FIdleWatch->deleteLater();
    FIdleWatch = nullptr;
}

std::chrono::seconds TfrmMain::LoadKeepAlive() const
{
    return std::chrono::seconds(LoadIniNumber(KeepAliveKey, 0, MaxTimeoutSeconds, DefaultKeepAlive.count()));
}

TNyRetryPolicy TfrmMain::LoadRetryPolicy() const
{
    const int64_t retries = LoadIniNumber(RetriesKey, 0, MaxRetries, DefaultRetries);
    const int64_t delayMs = LoadIniNumber(RetryDelayKey, 0, MaxRetryDelayMs, DefaultRetryDelay.count());
    return TNyRetryPolicy(static_cast<int32_t>(retries), std::chrono::milliseconds(delayMs));
}

void TfrmMain::RunIdleOperation(const std::function<void()>& operation)
{
    if (FOperationRunning || !FSessionOpen)
        return;
    FIdleOperation = true;
    RunOperation(operation);
    FIdleOperation = false;
}

void TfrmMain::KeepAliveTimerTimer()
{
    RunIdleOperation([this] { FNyFTP1->KeepSessionAlive(); });
}

void TfrmMain::ServerSpokeWhileIdle()
{
    RunIdleOperation([this] {
        FNyFTP1->CheckGracefulClose(false);
        // A reply no command asked for: 421 closes the session; the late answer to an ABOR (225,
        // 226), or anything else, is read and passed over, the session standing.
        if (FNyFTP1->IsConnected() && FNyFTP1->BufferedInputSize() > 0)
            FNyFTP1->ReadReply({ 225, 226 });
    });
}

void TfrmMain::ShowClosedWhileIdle()
{
    // The listing stays as it was, for the next action to go on from.
    FSessionOpen = false;
    FClosedWhileIdle = true;
    ui->ConnectButton->setText(QLatin1String(CaptionConnect));
    ui->ConnectButton->setEnabled(true);
    SetCommandPanelEnabled(true);
    SetStatusPanelText(QLatin1String(ClosedWhileIdleText));
    AddTraceLine(QLatin1String(ClosedWhileIdleText));
}

bool TfrmMain::ResumeSession(bool retrying)
{
    // An idle session's close is seen by the idle watch; a failed try's only by a look now.
    if (retrying ? SessionStands() : FNyFTP1->IsConnected())
        return true;
    if (!retrying && !FClosedWhileIdle)
        return false;
    FClosedWhileIdle = false;
    SetCommandPanelEnabled(false);
    try {
        OpenTrustedSession();
    } catch (const std::exception& error) {
        CloseQuietly();
        if (retrying)
            throw;
        // As a failed connect: no message box, the reason in the status bar and the trace.
        if (!FUserDisconnected && !FTimedOut) {
            SetStatusPanelText(OneLine(error));
            AddTraceLine(OneLine(error));
        }
        return false;
    }
    FSessionOpen = true;
    ui->ConnectButton->setText(QLatin1String(CaptionConnected));
    // A folder gone meanwhile fails the action as any refused change of directory; the session stands.
    FNyFTP1->ChangeRemoteDir(FCurrentDir);
    return true;
}

bool TfrmMain::SessionStands()
{
    try {
        FNyFTP1->CheckGracefulClose(false);
    } catch (const std::exception&) {
        CloseQuietly();
    }
    return FNyFTP1->IsConnected();
}

void TfrmMain::RunTransfer(const std::function<void()>& transfer)
{
    FTransferAborted = false;
    try {
        transfer();
    } catch (const std::exception& error) {
        // The user's Abort closed the data connection, and the failure that follows from it
        // (the close of an upload's or an active download's connection) is no news; the
        // component has read the server's answers, so the session goes on.
        if (FTransferAborted && !FUserDisconnected && FNyFTP1->IsConnected()) {
            SetStatusPanelText(QLatin1String(TransferAbortedText));
            return;
        }
        if (!FUserDisconnected)
            SetStatusPanelText(FTransferAborted ? QLatin1String(TransferAbortedText) : OneLine(error));
        throw;
    }
    SetStatusPanelText(QLatin1String(FTransferAborted ? TransferAbortedText : TransferCompleteText));
}

void TfrmMain::ShowDisconnected()
{
    StopIdleWatch();
    FSessionOpen = false;
    FClosedWhileIdle = false;
    FListingModel->Clear();
    SetCommandPanelEnabled(false);
    ui->AbortButton->hide();
    ui->Panel3->setText(QLatin1String(CurrentDirectoryText));
    ui->ConnectButton->setText(QLatin1String(CaptionConnect));
    ui->ConnectButton->setEnabled(true);
    ui->ConnectButton->setDefault(true);
}

// --- start, connection and trace -------------------------------------------

void TfrmMain::FormCreate()
{
    SetCommandPanelEnabled(false);
    FNyLogDebug1->SetActive(true);
    ui->FtpServerEdit->setText(ToQString(LoadIniValue(HostKey)));
    ui->UseTLS->setChecked(LoadIniValue(TLSKey) == "1");
    ui->ProgressBar1->setParent(ui->StatusBar1);
    ui->ProgressBar1->move(1, 2);
    ui->ProgressBar1->raise();
    ui->ProgressBar1->show();
}

void TfrmMain::FormClose()
{
    StopIdleWatch();
    LeaveSite();
    FUserDisconnected = FOperationRunning;
    if (FTransfer)
        FTransfer->Cancel();
    // The transfer stops at once rather than after its last byte, which would then find no server to end it.
    if (Transferring)
        FNyFTP1->DropDataConnection();
    if (FNyFTP1->IsConnected())
        FNyFTP1->CloseConnection();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Closing cuts the running transfer short, also one waiting to be tried again: only when the user says so.
    if ((Transferring || (FTransfer && FTransfer->Waiting())) && !FDialogs->ConfirmCloseDuringTransfer()) {
        event->ignore();
        return;
    }
    if (!ConfirmCloseQueue()) {
        event->ignore();
        return;
    }
    HandleEvent(&TfrmMain::FormClose);
    SaveWindowSettings();
    event->accept();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!FSplittersRestored) {
        FSplittersRestored = true;
        RestoreSplitterStates();
    }
}

void TfrmMain::LoadWindowSettings()
{
    if (std::optional<std::string> user = LoadRememberedValue(UserNameKey))
        ui->UserIDEdit->setText(ToQString(*user));
    if (std::optional<std::string> passive = LoadRememberedValue(PassiveKey))
        ui->UsePassive->setChecked(*passive == "1");
    const int64_t width = LoadIniNumber(WindowWidthKey, 1, MaxWindowExtent, 0);
    const int64_t height = LoadIniNumber(WindowHeightKey, 1, MaxWindowExtent, 0);
    if (width > 0 && height > 0)
        resize(static_cast<int>(width), static_cast<int>(height));
    const std::optional<std::string> left = LoadRememberedValue(WindowLeftKey);
    const std::optional<std::string> top = LoadRememberedValue(WindowTopKey);
    int64_t x = 0;
    int64_t y = 0;
    if (left && top && TryParseInt64(*left, x) && TryParseInt64(*top, y) && std::abs(x) <= MaxWindowExtent
        && std::abs(y) <= MaxWindowExtent) {
        // A place on a screen that is no longer there would hide the window: it keeps its own then.
        const QRect place(static_cast<int>(x), static_cast<int>(y), this->width(), this->height());
        for (const QScreen* screen : QGuiApplication::screens())
            if (screen->availableGeometry().intersects(place)) {
                setGeometry(place);
                break;
            }
    }
    if (LoadRememberedValue(WindowMaximizedKey) == "1")
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmMain::RememberLastFolder(const std::string& folder)
{
    // A line break would end the line of the key and start another one of the file.
    if (folder.find_first_of("\r\n") != std::string::npos)
        return;
    try {
        SaveIniValue(folder, LastFolderKey);
    } catch (const std::exception& error) {
        // The transfer goes on; the next dialog starts at home.
        AddTraceLine(OneLine(error));
    }
}

QList<QSplitter*> TfrmMain::WindowSplitters() const
{
    QList<QSplitter*> splitters;
    // The file dialogs the window owns have splitters of their own, which Qt keeps.
    for (QSplitter* splitter : findChildren<QSplitter*>())
        if (splitter->window() == this && !splitter->objectName().isEmpty())
            splitters.append(splitter);
    return splitters;
}

void TfrmMain::RestoreSplitterStates()
{
    for (QSplitter* splitter : WindowSplitters()) {
        if (std::optional<std::string> state
            = LoadRememberedValue(splitter->objectName().toStdString() + SplitterStateSuffix))
            splitter->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(*state)));
    }
}

void TfrmMain::SaveWindowSettings() const
{
    // A maximized window is remembered with the place it goes back to.
    const QRect place = isMaximized() ? normalGeometry() : geometry();
    try {
        SaveIniValue(ui->UserIDEdit->text().toStdString(), UserNameKey);
        SaveIniValue(ui->UsePassive->isChecked() ? "1" : "0", PassiveKey);
        SaveIniValue(std::to_string(place.x()), WindowLeftKey);
        SaveIniValue(std::to_string(place.y()), WindowTopKey);
        SaveIniValue(std::to_string(place.width()), WindowWidthKey);
        SaveIniValue(std::to_string(place.height()), WindowHeightKey);
        SaveIniValue(isMaximized() ? "1" : "0", WindowMaximizedKey);
        for (const QSplitter* splitter : WindowSplitters())
            SaveIniValue(splitter->saveState().toBase64().toStdString(),
                splitter->objectName().toStdString() + SplitterStateSuffix);
    } catch (const std::exception&) {
        // The window closes all the same; only these settings are lost.
    }
}

void TfrmMain::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        HandleEvent(&TfrmMain::RefreshListing);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->DirectoryListBox->viewport())
        return ListingDragEvent(event) || QWidget::eventFilter(watched, event);
    if (watched != ui->DirectoryListBox || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    void (TfrmMain::*handler)() = nullptr;
    if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            handler = &TfrmMain::DirectoryListBoxDblClick;
            break;
        case Qt::Key_Backspace:
            handler = &TfrmMain::BackButtonClick;
            break;
        case Qt::Key_Delete:
            handler = &TfrmMain::DeleteButtonClick;
            break;
        case Qt::Key_F2:
            handler = &TfrmMain::RenameSelected;
            break;
        default:
            break;
        }
    }
    if (!handler)
        return QWidget::eventFilter(watched, event);
    HandleEvent(handler);
    return true;
}

void TfrmMain::SetCommandPanelEnabled(bool enabled)
{
    for (QObject* child : ui->CommandPanel->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (control && control->objectName() != QLatin1String("AbortButton"))
            control->setEnabled(enabled);
    }
}

void TfrmMain::ConnectButtonClick()
{
    // While a connect, a transfer or any other operation runs, the button ends it.
    if (FOperationRunning || FNyFTP1->IsConnected()) {
        Disconnect();
        return;
    }
    // A plain connect goes where the fields say, whichever site filled them.
    LeaveSite();
    RunOperation([this] { Connect(); });
}

// --- saved sites -----------------------------------------------------------------

void TfrmMain::CreateSiteControls()
{
    auto* sites = new QPushButton(QStringLiteral("Sites\u2026"), ui->Panel1);
    sites->setObjectName(QStringLiteral("SitesButton"));
    sites->setAccessibleName(QStringLiteral("Sites"));
    sites->setGeometry(400, 61, 75, 25);
    sites->setAutoDefault(false);
    setTabOrder(ui->AbortButton, sites);
    connect(sites, &QPushButton::clicked, this, [this] { HandleEvent(&TfrmMain::SitesButtonClick); });
}

void TfrmMain::SitesButtonClick()
{
    if (FOperationRunning)
        return;
    const TNySiteStore store(SitesFileName().toStdString());
    TSiteManagerDialog dialog(store, SecretStore(), FKeyringUnavailable, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.ChosenSite())
        return;
    ConnectToSite(*dialog.ChosenSite(), dialog.ChosenPassword());
}

void TfrmMain::ConnectToSite(const TNySite& site, const std::optional<std::string>& password)
{
    if (FOperationRunning)
        return;
    if (FNyFTP1->IsConnected())
        Disconnect();
    LeaveSite();
    const std::string host = HostFieldText(site.Host, site.Port);
    ui->FtpServerEdit->setText(ToQString(site.Tls == TNySiteTls::Implicit ? "ftps://" + host : host));
    ui->UseTLS->setChecked(site.Tls != TNySiteTls::None);
    ui->UsePassive->setChecked(site.Passive);
    ui->UserIDEdit->setText(ToQString(site.User.empty() ? AnonymousUser : site.User));
    std::optional<std::string> saved = password;
    if (!saved && !site.User.empty() && FKeyringUnavailable.empty()) {
        try {
            saved = SecretStore().ReadPassword(site.Name);
        } catch (const ENySecretStoreUnavailable& error) {
            // Told in the site manager; the password field is used as typed.
            FKeyringUnavailable = *error.what() ? error.what() : "no reason given";
        }
    }
    if (saved)
        ui->PasswordEdit->setText(ToQString(*saved));
    else if (site.User.empty())
        ui->PasswordEdit->setText(QLatin1String(AnonymousPassword));
    FConnectedSite = site;
    // The local pane starts where the site says; a site without a local folder leaves it where it is.
    if (!site.LocalFolder.empty())
        FLocalPane->SetFolder(ToQString(site.LocalFolder));
    // The folder to remember is the one this session shows.
    FCurrentDir.clear();
    RunOperation([this] { Connect(); });
}

void TfrmMain::EnterSiteFolder()
{
    if (!FConnectedSite)
        return;
    const std::string& folder
        = !FConnectedSite->RemoteFolder.empty() ? FConnectedSite->RemoteFolder : FConnectedSite->LastRemoteFolder;
    if (folder.empty())
        return;
    try {
        ShowRemoteDir(folder);
    } catch (const std::exception& error) {
        if (!FUserDisconnected && !FTimedOut) {
            SetStatusPanelText(OneLine(error));
            AddTraceLine(OneLine(error));
        }
    }
}

void TfrmMain::LeaveSite()
{
    if (!FConnectedSite)
        return;
    const std::string name = FConnectedSite->Name;
    FConnectedSite.reset();
    if (FCurrentDir.empty())
        return;
    try {
        TNySiteStore(SitesFileName().toStdString()).RememberLastRemoteFolder(name, FCurrentDir);
    } catch (const std::exception& error) {
        // The site is left all the same; the next connect starts where it did before.
        AddTraceLine(OneLine(error));
    }
}

void TfrmMain::Connect()
{
    // A session the server closed while idle is not taken up again: this login starts anew.
    FClosedWhileIdle = false;
    FNyFTP1->User = ui->UserIDEdit->text().toStdString();
    FNyFTP1->Password = ui->PasswordEdit->text().toStdString();
    // The text connected to is the one remembered, whatever the field holds by the end of the login.
    const std::string hostText = ui->FtpServerEdit->text().toStdString();
    try {
        const TNyServerUrl host = ParseHostField(hostText);
        FNyFTP1->SetTLSMode(host.ImplicitTLS ? tmImplicit : ui->UseTLS->isChecked() ? tmExplicit : tmNone);
        FNyFTP1->Host = host.Host;
        FNyFTP1->Port = host.Port;
        OpenTrustedSession();
    } catch (const std::exception& error) {
        // No message box: the caption tells the result, the status bar and the trace the reason.
        if (!FUserDisconnected && !FTimedOut) {
            SetStatusPanelText(OneLine(error));
            AddTraceLine(OneLine(error));
        }
        return;
    }
    FSessionOpen = true;
    RememberQueueLogin();
    ui->ConnectButton->setText(QLatin1String(CaptionConnected));
    ui->ConnectButton->setEnabled(true);
    ui->ConnectButton->setDefault(true);
    try {
        ShowRemoteDir("/");
    } catch (const std::exception&) {
        // Dropped as well; logged in without a listing, the button offers to disconnect.
        bool loggedIn = FNyFTP1->IsConnected();
        ui->ConnectButton->setText(QLatin1String(loggedIn ? CaptionLoginOnly : CaptionConnect));
        ui->ConnectButton->setDefault(!loggedIn);
        return;
    }
    // A connect that stands remembers the host (the user goes with the other settings on close;
    // the password never). The connect stands whether or not it could be remembered.
    try {
        SaveIniValue(hostText, HostKey);
        // A plain user's file keeps its two lines: the box is written once it was ever checked.
        const bool tls = ui->UseTLS->isChecked();
        if (tls || LoadIniValue(TLSKey) == "1")
            SaveIniValue(tls ? "1" : "0", TLSKey);
    } catch (const std::exception& error) {
        AddTraceLine(OneLine(error));
    }
    EnterSiteFolder();
}

void TfrmMain::OpenTrustedSession()
{
    // A plain session leaves OpenSSL and the certificate store unloaded.
    if (FNyFTP1->TLSMode() == tmNone) {
        FNyFTP1->OpenSession(true);
        return;
    }
    const std::string server = TNyServerUrl::HostAndPort(FNyFTP1->Host, FNyFTP1->Port);
    const TNyCertificateTrustStore store(CertificatesFileName().toStdString());
    TNyTLSContext& tls = FNyFTP1->TLSContext();
    // What the user accepted once held for that connect only.
    tls.ForgetTrustedFingerprints();
    const std::string remembered = store.TrustRemembered(tls, server);
    for (;;) {
        try {
            FNyFTP1->OpenSession(true);
            break;
        } catch (const ENyTLSCertificateNotTrusted&) {
            if (FUserDisconnected)
                throw;
            const TNyTLSCertificateInfo certificate = tls.RejectedCertificate();
            const TCertificateChoice choice = FDialogs->AskTrustCertificate(server, certificate, remembered);
            if (choice == TCertificateChoice::Cancel || FUserDisconnected)
                throw;
            if (choice == TCertificateChoice::Always)
                SaveCertificate(store, server, certificate.SHA256);
            // Exactly this certificate from now on, verification otherwise as strict as before.
            tls.TrustFingerprint(certificate.SHA256);
        }
    }
    if (const TNyTLSSession* session = FNyFTP1->TLS())
        AddTraceLine(ToQString(session->TraceLine()));
}

void TfrmMain::SaveCertificate(
    const TNyCertificateTrustStore& store, const std::string& server, const std::string& fingerprint)
{
    // The connect goes on whether or not the choice could be remembered.
    try {
        store.Remember(server, fingerprint);
    } catch (const std::exception& error) {
        AddTraceLine(OneLine(error));
    }
}

void TfrmMain::Disconnect()
{
    StopIdleWatch();
    LeaveSite();
    StopQueue();
    // An operation that runs unwinds from here on, by the user's choice.
    FUserDisconnected = FOperationRunning;
    if (FTransfer)
        FTransfer->Cancel();
    try {
        if (Transferring)
            FNyFTP1->AbortTransfer();
        // A connect or login still under way has no session to end.
        if (FSessionOpen)
            FNyFTP1->EndSession();
    } catch (const std::exception&) {
        // The server may be gone already; the close below ends the session all the same.
    }
    CloseQuietly();
    ShowDisconnected();
    // A connection the server had closed reports no close now, and the status bar would still
    // announce the retry that the wait just given up was for.
    SetStatusPanelText(QLatin1String(DisconnectedText));
}

void TfrmMain::CloseQuietly()
{
    // Closed either way; the trace tells the rest.
    if (FNyFTP1->IsConnected())
        FNyFTP1->CloseConnectionQuietly();
}

void TfrmMain::UsePassiveClick()
{
    FNyFTP1->Passive = ui->UsePassive->isChecked();
}

void TfrmMain::TraceCheckBoxClick()
{
    bool checked = ui->TraceCheckBox->isChecked();
    FNyLogDebug1->SetActive(checked);
    // The splitter hides its handle with the list and puts it back above the list when shown.
    ui->DebugListBox->setVisible(checked);
}

void TfrmMain::NyFTP1Status(TComponent*, TNyStatus status, const std::string& statusText)
{
    QString text = ToQString(statusText);
    // The trace log writes its own line when the connection stands.
    if (status != stConnected || !FNyLogDebug1->Active())
        AddTraceLine(text);
    SetStatusPanelText(text);
}

void TfrmMain::NyFTP1Disconnected(TComponent*)
{
    // The watch lets go of the socket, whoever closed it.
    StopIdleWatch();
    SetStatusPanelText(QLatin1String(DisconnectedText));
}

void TfrmMain::NyLogDebug1LogItem(TComponent*, std::string& text)
{
    // The log reports every close, also of a connection that never stood or
    // was closed already; the trace shows one per connection.
    if (text == LogConnectedLine) {
        FTraceConnected = true;
    } else if (text == LogDisconnectedLine) {
        if (!FTraceConnected)
            return;
        FTraceConnected = false;
    }
    AddTraceLine(ToQString(text));
    QCoreApplication::processEvents();
}

// --- browsing ----------------------------------------------------------------

void TfrmMain::ShowRemoteDir(const std::string& directory)
{
    SetCommandPanelEnabled(false);
    FNyFTP1->ChangeRemoteDir(directory);
    ShowCurrentDir();
}

void TfrmMain::ShowCurrentDir()
{
    SetCommandPanelEnabled(false);
    FNyFTP1->SetTransferType(ftASCII);
    std::string current = FNyFTP1->QueryCurrentDir();
    FCurrentDir = current;
    ui->Panel3->setText(ToQString(CurrentDirectoryText + current + RemoteSystemText + FNyFTP1->SystemDescription()));
    FillListing();
}

TNyListingEntry TfrmMain::SelectedEntry() const
{
    return EntryOfRow(ui->DirectoryListBox->currentIndex().row());
}

TNyListingEntry TfrmMain::EntryOfRow(int row) const
{
    TNyListingEntry entry = FListingModel->Entry(row);
    if (entry.Name.empty())
        return ParseListingLine(entry.RawLine);
    return entry;
}

void TfrmMain::DirectoryListBoxClick()
{
    // The button acts on the current row, so its caption follows that row however it moves; with
    // none current (after a refresh or a filter) it offers the download it would ask a row for.
    bool changesDir = false;
    if (ui->DirectoryListBox->currentIndex().isValid()) {
        TNyListingKind kind = SelectedEntry().Kind;
        // A double click first tries to change into a link.
        changesDir = kind == TNyListingKind::Directory || kind == TNyListingKind::Link;
    }
    ui->DownloadButton->setText(QLatin1String(changesDir ? CaptionChangeDir : CaptionDownload));
}

void TfrmMain::FollowCurrentRow()
{
    // A click moves the current row too. A reset (a new listing, the filter) drops the current row
    // without telling the selection's watchers.
    auto follow = [this] { HandleEvent(&TfrmMain::DirectoryListBoxClick); };
    connect(ui->DirectoryListBox->selectionModel(), &QItemSelectionModel::currentChanged, this, follow);
    connect(FListingModel, &QAbstractItemModel::modelReset, this, follow);
}

void TfrmMain::DirectoryListBoxDblClick()
{
    if (DownloadSeveralSelected())
        return;
    RunOperation([this] {
        if (!ui->DirectoryListBox->currentIndex().isValid() || !ResumeSession())
            return;
        TNyListingEntry entry = SelectedEntry();
        if (entry.Kind == TNyListingKind::Directory)
            ShowRemoteDir(entry.Name);
        else if (entry.Kind == TNyListingKind::Link)
            OpenLink(entry.Name);
        else
            DownloadSelectedFile(entry.Name);
    });
}

void TfrmMain::OpenLink(const std::string& name)
{
    SetCommandPanelEnabled(false);
    try {
        FNyFTP1->ChangeRemoteDir(name);
    } catch (const ENyProtocolReplyError& error) {
        if (error.ReplyCode != 550)
            throw;
        DownloadSelectedFile(name);
        return;
    }
    ShowCurrentDir();
}

void TfrmMain::BackButtonClick()
{
    RunOperation([this] {
        if (ResumeSession())
            ShowRemoteDir("..");
    });
}

void TfrmMain::RefreshListing()
{
    RunOperation([this] {
        if (ResumeSession())
            ShowCurrentDir();
    });
}

// --- transfers -----------------------------------------------------------------

void TfrmMain::DownloadSelectedFile(const std::string& remoteName)
{
    // Only the base name is preset: a name from the server never picks the local folder.
    std::optional<std::string> localFileName = FDialogs->ChooseSaveFile(LocalBaseName(remoteName));
    if (!localFileName)
        return;
    SetCommandPanelEnabled(false);
    TNyTransferJob job;
    job.Direction = TNyTransferDirection::Download;
    job.Remote.Name = remoteName;
    job.Local = *localFileName;
    TWindowTargetPrompt prompt(*FDialogs);
    TransferFile(job, TNyTargetPolicy(TNyTargetRule::Ask, &prompt));
}

void TfrmMain::TransferFile(const TNyTransferJob& job, const TNyTargetPolicy& target)
{
    TWindowTransfer transfer(*this, target);
    FTransfer = &transfer;
    FTransferAborted = false;
    TNyFileTransferEnd end = TNyFileTransferEnd::Done;
    try {
        end = transfer.Run(job);
    } catch (const std::exception& error) {
        FTransfer = nullptr;
        ui->AbortButton->hide();
        // The user's Abort closed the data connection, and the failure that follows from it (the
        // close of an upload's or an active download's connection, a download cut short) is no
        // news; the component has read the server's answers, so the session goes on. An Abort in
        // the wait before a retry ends the wait, whether or not the session still stands.
        const bool waitEnded = dynamic_cast<const ENyTransferStopped*>(&error) != nullptr;
        if (FTransferAborted && !FUserDisconnected && (FNyFTP1->IsConnected() || waitEnded)) {
            ShowKeptPart(transfer, std::current_exception());
            SetStatusPanelText(QLatin1String(TransferAbortedText));
            return;
        }
        if (!FUserDisconnected)
            SetStatusPanelText(FTransferAborted ? QLatin1String(TransferAbortedText) : OneLine(error));
        // A download that came short is news, not an error to box: the bytes came as the server sent them.
        if (dynamic_cast<const ENyFTPIncompleteDownload*>(&error)) {
            ShowIncomplete(OneLine(error));
            return;
        }
        ShowKeptPart(transfer, std::current_exception());
        throw;
    }
    FTransfer = nullptr;
    ui->AbortButton->hide();
    // A file the target policy left moved nothing: what the status said of the operation before
    // (the listing's "Transfer complete.") is not this file's.
    if (end == TNyFileTransferEnd::Done)
        SetStatusPanelText(QLatin1String(FTransferAborted ? TransferAbortedText : TransferCompleteText));
    else
        SetStatusPanelText(QString());
}

void TfrmMain::ShowKeptPart(const TWindowTransfer& transfer, std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ENyFTPIncompleteDownload& error) {
        // Its text says what was kept.
        ShowIncomplete(OneLine(error));
        return;
    } catch (...) {
    }
    const TNyTransferJob& job = transfer.Job();
    const std::string partialName = TNyPartFile::PartialName(job.Local);
    std::error_code error;
    // Only a try that moved bytes left them there; a partial from before is no news.
    if (job.Direction != TNyTransferDirection::Download || !transfer.TryMoved()
        || !std::filesystem::is_regular_file(partialName, error))
        return;
    const int64_t received = static_cast<int64_t>(std::filesystem::file_size(partialName, error));
    const int64_t remoteSize = transfer.RemoteSize();
    ShowIncomplete(remoteSize >= 0
            ? ToQString(Format(NyMessages::DownloadIncompleteKept, { received, remoteSize, partialName }))
            : ToQString(Format(IncompleteText, { received, partialName })));
}

void TfrmMain::ShowIncomplete(const QString& text)
{
    AddTraceLine(text);
    // After the user's own Abort the status says that and nothing else.
    if (!FTransferAborted)
        SetStatusPanelText(text);
}

void TfrmMain::ShowRetrying(const TWindowTransfer& transfer, int32_t retry, int32_t retries,
    std::chrono::milliseconds delay, std::exception_ptr failure)
{
    ShowKeptPart(transfer, failure);
    QString reason;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        reason = OneLine(error);
    } catch (...) {
    }
    const QString text = ToQString(TNyRetryPolicy::RetryText(reason.toStdString(), retry, retries, delay));
    SetStatusPanelText(text);
    AddTraceLine(text);
    // The operation still runs, so that clicks stay inert; Abort or DisConnect end the wait.
    ui->AbortButton->show();
}

void TfrmMain::UploadButtonClick()
{
    RunOperation([this] {
        if (!FNyFTP1->IsConnected() && !FClosedWhileIdle)
            return;
        const std::vector<std::string> localFiles = FDialogs->ChooseOpenFiles();
        if (localFiles.empty() || !ResumeSession())
            return;
        // Several files go through the queue; one keeps its transfer on the browsing session.
        if (localFiles.size() > 1) {
            QueueUploads(localFiles);
            return;
        }
        const std::optional<std::string> localFileName = localFiles.front();
        SetCommandPanelEnabled(false);
        size_t separator = localFileName->find_last_of('/');
        TNyTransferJob job;
        job.Direction = TNyTransferDirection::Upload;
        job.Remote.Name = separator == std::string::npos ? *localFileName : localFileName->substr(separator + 1);
        job.Local = *localFileName;
        // Only a file the listing shows is asked about, after its SIZE; any other name is written anew.
        TWindowTargetPrompt prompt(*FDialogs);
        TransferFile(job,
            ListsFile(job.Remote.Name) ? TNyTargetPolicy(TNyTargetRule::Ask, &prompt)
                                       : TNyTargetPolicy(TNyTargetRule::Replace));
        // A retry's wait that the user ended may leave no session to list.
        if (!SessionStands())
            return;
        // The status tells what became of the upload, not of the refresh after it.
        QString uploadStatus = StatusPanelText(1);
        ShowRemoteDir(FNyFTP1->QueryCurrentDir());
        SetStatusPanelText(uploadStatus);
    });
}

bool TfrmMain::ListsFile(const std::string& name) const
{
    // Rows of a known format only: the name guessed from any other line is no name to rely on.
    return FListingModel->HoldsNonFolder(name);
}

void TfrmMain::DeleteButtonClick()
{
    RunOperation([this] {
        if ((!FNyFTP1->IsConnected() && !FClosedWhileIdle) || !ui->DirectoryListBox->currentIndex().isValid())
            return;
        if (ui->DirectoryListBox->selectionModel()->selectedRows().size() > 1) {
            DeleteEntries(SelectedEntries());
            return;
        }
        TNyListingEntry entry = SelectedEntry();
        if (!FDialogs->ConfirmDelete(entry.Name, entry.Kind) || !ResumeSession())
            return;
        SetCommandPanelEnabled(false);
        // A link is removed itself, whatever it points to.
        if (entry.Kind == TNyListingKind::Directory)
            FNyFTP1->RemoveRemoteDir(entry.Name);
        else
            FNyFTP1->DeleteRemoteFile(entry.Name);
        ShowRemoteDir(FNyFTP1->QueryCurrentDir());
    });
}

void TfrmMain::AbortButtonClick()
{
    // Between two tries of a file there is no transfer to abort: the job's cancel ends the wait.
    if (FTransfer && FTransfer->Waiting()) {
        FTransferAborted = true;
        FTransfer->Cancel();
        return;
    }
    AbortPending = true;
    QTimer::singleShot(StalledAbortDelayMs, this, [this] { HandleEvent(&TfrmMain::AbortPendingTransfer); });
}

void TfrmMain::AbortPendingTransfer()
{
    // Once the data has all come the server ends the transfer itself; an ABOR then gets a reply of
    // its own that no one reads, and the next command would read it in place of its own.
    if (!AbortPending || !Transferring || FTransferDataDone)
        return;
    AbortPending = false;
    FTransferAborted = true;
    // What the abort cuts short is not tried again.
    if (FTransfer)
        FTransfer->Cancel();
    FNyFTP1->AbortTransfer();
}

void TfrmMain::SetProgressMaximum(int64_t maximum)
{
    FProgressScale.SetMaximum(maximum);
    // A size that is not known shows Qt's busy indicator (a range of 0 .. 0).
    ui->ProgressBar1->setRange(0, FProgressScale.BarMaximum());
    ui->ProgressBar1->setValue(0);
}

void TfrmMain::ShowTransferState(TWorkMode mode, int64_t workCount)
{
    SetStatusPanelText(QLatin1String(mode == wkRead ? DownloadSpeedText : UploadSpeedText) + FormatSpeed(AverageSpeed));
    if (FProgressScale.Known())
        ui->ProgressBar1->setValue(FProgressScale.BarPosition(workCount));
}

void TfrmMain::NyFTP1WorkBegin(TComponent*, TWorkMode, int64_t workCountMax)
{
    FInactivity.NoteActivity();
    Transferring = true;
    ui->AbortButton->show();
    AbortPending = false;
    TransferStart = std::chrono::steady_clock::now();
    FLastDisplay = TransferStart - DisplayInterval;
    FLastWorkCount = 0;
    FTransferDataDone = false;
    SetProgressMaximum(workCountMax > 0 ? workCountMax : ExpectedSize);
    AverageSpeed = 0.0;
}

void TfrmMain::NyFTP1Work(TComponent*, TWorkMode mode, int64_t workCount)
{
    FInactivity.NoteActivity();
    // A work event that brings nothing is the read that found the end of the data.
    FTransferDataDone = FTransferDataDone || workCount == FLastWorkCount;
    FLastWorkCount = workCount;
    auto now = std::chrono::steady_clock::now();
    AverageSpeed = NextAverageSpeed(AverageSpeed, workCount, now - TransferStart);
    if (now - FLastDisplay >= DisplayInterval) {
        FLastDisplay = now;
        ShowTransferState(mode, workCount);
    }
    AbortPendingTransfer();
}

void TfrmMain::NyFTP1WorkEnd(TComponent*, TWorkMode)
{
    // Whether the transfer ended whole is known only where it was started (RunTransfer).
    ui->AbortButton->hide();
    ExpectedSize = 0;
    Transferring = false;
    if (!FProgressScale.Known())
        ui->ProgressBar1->setRange(0, 100); // ends the busy indicator
    ui->ProgressBar1->setValue(0);
    AverageSpeed = 0.0;
}

// --- the listing's table -------------------------------------------------------

void TfrmMain::SetUpListing()
{
    QTableView* view = ui->DirectoryListBox;
    FListingModel = new TRemoteListingModel(this);
    view->setModel(FListingModel);
    // Rows keep one height, so that a listing of a million rows lays out at once.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(18);
    QHeaderView* header = view->horizontalHeader();
    // The rows take the listing's fixed-pitch font; the titles stay in the window's.
    header->setFont(font());
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // No column is sorted until the user asks: the rows come in the server's order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Widths from the listing's font: measuring the rows would read every one of a long listing.
    const QFontMetrics metrics(view->font());
    const int padding = metrics.horizontalAdvance(QLatin1Char('M')) * 2;
    header->resizeSection(TRemoteListingModel::NameColumn, metrics.horizontalAdvance(QLatin1Char('n')) * 32);
    header->resizeSection(
        TRemoteListingModel::SizeColumn, metrics.horizontalAdvance(QStringLiteral("1023.9 KiB")) + padding);
    header->resizeSection(
        TRemoteListingModel::ModifiedColumn, metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00")) + padding);
    header->resizeSection(
        TRemoteListingModel::PermissionsColumn, metrics.horizontalAdvance(QStringLiteral("drwxr-xr-x")) + padding);
    connect(header, &QHeaderView::sortIndicatorChanged, FListingModel, &TRemoteListingModel::sort);
    connect(ui->ListingFilterEdit, &QLineEdit::textChanged, FListingModel, &TRemoteListingModel::SetFilter);

    // Rows are dragged out (the form's DragOnly); local files are dropped onto the rows' area.
    view->viewport()->setAcceptDrops(true);
    view->viewport()->installEventFilter(this);

    FListingMenu = new QMenu(this);
    FListingMenu->setObjectName(QStringLiteral("ListingMenu"));
    struct TMenuAction {
        const char* Name;
        const char* Text;
        void (TfrmMain::*Handler)();
        QKeySequence Keys;
    };
    const TMenuAction actions[] = {
        { "DownloadAction", "Download", &TfrmMain::DirectoryListBoxDblClick, QKeySequence(Qt::Key_Return) },
        { "UploadHereAction", "Upload here", &TfrmMain::UploadButtonClick, {} },
        { "OpenAction", "Open", &TfrmMain::OpenSelected, {} },
        { "RenameAction", "Rename", &TfrmMain::RenameSelected, QKeySequence(Qt::Key_F2) },
        { "NewFolderAction", "New folder", &TfrmMain::MakeFolder, {} },
        { "DeleteAction", "Delete", &TfrmMain::DeleteButtonClick, QKeySequence(Qt::Key_Delete) },
        { "RefreshAction", "Refresh", &TfrmMain::RefreshListing, QKeySequence(Qt::Key_F5) },
        { "CopyUrlAction", "Copy URL", &TfrmMain::CopySelectedUrls, {} },
    };
    for (const TMenuAction& action : actions) {
        QAction* item = FListingMenu->addAction(QLatin1String(action.Text));
        item->setObjectName(QLatin1String(action.Name));
        // The keys work on the listing itself (eventFilter, keyPressEvent); the menu only shows them.
        item->setShortcut(action.Keys);
        item->setShortcutContext(Qt::WidgetShortcut);
        connect(item, &QAction::triggered, this, [this, handler = action.Handler] { HandleEvent(handler); });
    }
    connect(view, &QWidget::customContextMenuRequested, this, &TfrmMain::ShowListingMenu);
}

void TfrmMain::ShowListingMenu(const QPoint& position)
{
    // Inert while an operation runs, as the buttons are.
    const bool connected = !FOperationRunning && (FNyFTP1->IsConnected() || FClosedWhileIdle);
    const QModelIndex at = ui->DirectoryListBox->indexAt(position);
    bool opens = false;
    if (at.isValid()) {
        const TNyListingKind kind = FListingModel->Entry(at.row()).Kind;
        opens = kind == TNyListingKind::Directory || kind == TNyListingKind::Link;
    }
    for (QAction* action : FListingMenu->actions()) {
        const QString name = action->objectName();
        const bool rowAction = name != QLatin1String("UploadHereAction") && name != QLatin1String("NewFolderAction")
            && name != QLatin1String("RefreshAction");
        action->setEnabled(connected && (!rowAction || at.isValid()) && (name != QLatin1String("OpenAction") || opens));
    }
    FListingMenu->popup(ui->DirectoryListBox->viewport()->mapToGlobal(position));
}

bool TfrmMain::ListingDragEvent(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    QStringList paths;
    if (drop->mimeData()->hasUrls())
        for (const QUrl& url : drop->mimeData()->urls())
            if (url.isLocalFile())
                paths.push_back(url.toLocalFile());
    // Only local files come in; a drag of the listing's own rows is no upload.
    if (paths.isEmpty() || drop->source() == ui->DirectoryListBox) {
        event->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop)
        emit LocalPathsDropped(paths);
    return true;
}

void TfrmMain::FillListing()
{
    FListingModel->Clear();
    auto lastShown = std::chrono::steady_clock::now();
    auto take = [&](TNyListingEntry&& entry) {
        FListingModel->Append(entry);
        if (FListingModel->PendingRows() < ListingBatchRows
            && std::chrono::steady_clock::now() - lastShown < ListingBatchInterval)
            return;
        FListingModel->Publish(false);
        lastShown = std::chrono::steady_clock::now();
    };
    try {
        // The window holds the entries: the listing keeps to the component's limit for that.
        RunTransfer([&] { FNyFTP1->ListEntries(take, "", FNyFTP1->MaxListingSize); });
    } catch (...) {
        // What came before the failure stays shown.
        FListingModel->Publish(true);
        throw;
    }
    FListingModel->Publish(true);
}

// --- transfer queue --------------------------------------------------------------

namespace {
const char* const ParallelTransfersKey = "ParallelTransfers";
const char* const UploadFolderCaption = "Upload folder\u2026";
const char* const QueueFailedText = "Failed: %s: %s";
const char* const QueueSummaryText = "%d queued, %d running, %d failed, %s of %s, %s";
const char* const QueuedText = "%d file(s) queued.";
// Below the Download..Abort row of the command panel.
constexpr int UploadFolderLeft = 448;
constexpr int UploadFolderWidth = 100;
// The pane's height when it first shows, taken from the listing.
constexpr int QueuePaneHeight = 160;

// The folders of a full remote path ("/a/b": "a", "b"), from the root.
TNyRemotePath RemoteFolderOf(const std::string& folder)
{
    TNyRemotePath path;
    path.Absolute = true;
    size_t start = 0;
    while (start < folder.size()) {
        size_t end = folder.find('/', start);
        if (end == std::string::npos)
            end = folder.size();
        if (end > start)
            path.Folders.push_back(folder.substr(start, end - start));
        start = end + 1;
    }
    return path;
}

// A job of the queue for the file at the full remote `path` ("/a/b/name").
TNyTransferJob QueueJob(TNyTransferDirection direction, const std::string& path, const std::filesystem::path& local)
{
    TNyTransferJob job;
    job.Direction = direction;
    const size_t slash = path.find_last_of('/');
    job.Remote = RemoteFolderOf(slash == std::string::npos ? std::string() : path.substr(0, slash));
    job.Remote.Name = slash == std::string::npos ? path : path.substr(slash + 1);
    job.Local = local.string();
    return job;
}

std::string ReasonOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what()).simplified().toStdString();
    } catch (...) {
        return {};
    }
}
}

void TfrmMain::CreateQueuePane()
{
    FQueueModel
        = new TQueueModel([this](size_t server) { return FQueue ? FQueue->LoginOf(server).Retry.Retries() : 0; }, this);
    const int parallel = static_cast<int>(LoadIniNumber(
        ParallelTransfersKey, TWindowQueue::MinParallel, TWindowQueue::MaxParallel, DefaultParallelTransfers));
    // The queue's events come on its session threads; the model hears them on the window's.
    QPointer<TQueueModel> model(FQueueModel);
    FQueue = std::make_unique<TWindowQueue>(
        [model](std::function<void()> call) {
            if (model)
                QMetaObject::invokeMethod(model, std::move(call), Qt::QueuedConnection);
        },
        *FQueueModel);
    FQueue->SetParallel(parallel);

    FQueuePane = new TQueuePane(*FQueueModel, parallel);
    ui->Splitter1->insertWidget(1, FQueuePane);
    ui->Splitter1->setStretchFactor(1, 0);
    ui->Splitter1->setStretchFactor(2, 0);
    FQueuePane->hide();
    connect(FQueueModel, &TQueueModel::QueueChanged, this, [this] { ShowQueueSummary(); });
    connect(FQueueModel, &TQueueModel::JobEnded, this, [this](int row) { QueueJobEnded(row); });
    connect(
        FQueuePane, &TQueuePane::CancelAsked, this, [this](const std::vector<int>& rows) { CancelQueueRows(rows); });
    connect(FQueuePane, &TQueuePane::RetryAsked, this, [this](const std::vector<int>& rows) { RetryQueueRows(rows); });
    connect(FQueuePane, &TQueuePane::ParallelChanged, this, [this](int sessions) { SetParallelTransfers(sessions); });

    FQueuePanel = new QLabel(ui->StatusBar1);
    FQueuePanel->setObjectName(QStringLiteral("StatusBar1Panel2"));
    ui->StatusBar1->addPermanentWidget(FQueuePanel);
    FQueuePanel->hide();

    FUploadFolderButton = new QPushButton(QString::fromUtf8(UploadFolderCaption), ui->CommandPanel);
    FUploadFolderButton->setObjectName(QStringLiteral("UploadFolderButton"));
    FUploadFolderButton->setAccessibleName(QString::fromUtf8(UploadFolderCaption));
    FUploadFolderButton->setGeometry(
        UploadFolderLeft, ui->UploadButton->y(), UploadFolderWidth, ui->UploadButton->height());
    FUploadFolderButton->setEnabled(ui->UploadButton->isEnabled());
    connect(
        FUploadFolderButton, &QPushButton::clicked, this, [this] { HandleEvent(&TfrmMain::UploadFolderButtonClick); });

    // After the controls of the form, in the order they are seen.
    QWidget::setTabOrder(ui->AbortButton, FUploadFolderButton);
    QWidget* previous = FUploadFolderButton;
    for (QWidget* next : FQueuePane->TabStops())
        QWidget::setTabOrder(std::exchange(previous, next), next);
}

std::vector<TNyListingEntry> TfrmMain::SelectedEntries() const
{
    QModelIndexList rows = ui->DirectoryListBox->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<TNyListingEntry> entries;
    entries.reserve(static_cast<size_t>(rows.size()));
    for (const QModelIndex& row : rows)
        entries.push_back(EntryOfRow(row.row()));
    return entries;
}

void TfrmMain::CheckEntryName(const std::string& name)
{
    if (name.find_first_of(std::string_view("/\r\n\0", 4)) != std::string::npos)
        throw ENyException(BadEntryNameText);
}

void TfrmMain::OpenSelected()
{
    RunOperation([this] {
        if (!ui->DirectoryListBox->currentIndex().isValid())
            return;
        const TNyListingEntry entry = SelectedEntry();
        if ((entry.Kind != TNyListingKind::Directory && entry.Kind != TNyListingKind::Link) || !ResumeSession())
            return;
        if (entry.Kind == TNyListingKind::Directory)
            ShowRemoteDir(entry.Name);
        else
            OpenLink(entry.Name);
    });
}

void TfrmMain::RenameSelected()
{
    RunOperation([this] {
        if ((!FNyFTP1->IsConnected() && !FClosedWhileIdle) || !ui->DirectoryListBox->currentIndex().isValid())
            return;
        const TNyListingEntry entry = SelectedEntry();
        const std::optional<std::string> name = FDialogs->AskNewName(entry.Name);
        // The dialog shows bytes that are not UTF-8 as U+FFFD: that text left as it was is no new name.
        if (!name || name->empty() || *name == entry.Name
            || QString::fromStdString(*name) == TRemoteListingModel::Shown(entry.Name))
            return;
        CheckEntryName(*name);
        if (!ResumeSession())
            return;
        SetCommandPanelEnabled(false);
        FNyFTP1->RenameRemote(entry.Name, *name);
        ShowRemoteDir(FNyFTP1->QueryCurrentDir());
    });
}

void TfrmMain::MakeFolder()
{
    RunOperation([this] {
        if (!FNyFTP1->IsConnected() && !FClosedWhileIdle)
            return;
        const std::optional<std::string> name = FDialogs->AskNewFolderName();
        if (!name || name->empty())
            return;
        CheckEntryName(*name);
        if (!ResumeSession())
            return;
        SetCommandPanelEnabled(false);
        FNyFTP1->MakeRemoteDir(*name);
        ShowRemoteDir(FNyFTP1->QueryCurrentDir());
    });
}

void TfrmMain::DeleteEntries(const std::vector<TNyListingEntry>& entries)
{
    if (!FDialogs->ConfirmDeleteMany(static_cast<int>(entries.size())) || !ResumeSession())
        return;
    SetCommandPanelEnabled(false);
    try {
        for (const TNyListingEntry& entry : entries) {
            // A link is removed itself, whatever it points to.
            if (entry.Kind == TNyListingKind::Directory)
                DeleteTree(entry.Name);
            else
                FNyFTP1->DeleteRemoteFile(entry.Name);
        }
    } catch (...) {
        // What is gone already is not shown any more.
        if (SessionStands())
            ShowRemoteDir(FCurrentDir);
        throw;
    }
    ShowRemoteDir(FNyFTP1->QueryCurrentDir());
}

void TfrmMain::DeleteTree(const std::string& folder)
{
    // Some servers list a link to a folder as the folder itself. DELE removes a link and fails
    // on a folder, so only a real folder is walked into, never what a link points to.
    try {
        FNyFTP1->DeleteRemoteFile(folder);
        return;
    } catch (const ENyProtocolReplyError& error) {
        if (error.ReplyCode / 100 != 5)
            throw;
    }
    FNyFTP1->ChangeRemoteDir(folder);
    std::vector<TNyListingEntry> contents;
    FNyFTP1->ListEntries(contents, "");
    for (TNyListingEntry& entry : contents) {
        if (entry.Name.empty())
            entry = ParseListingLine(entry.RawLine);
        if (entry.Name == "." || entry.Name == "..")
            continue;
        if (entry.Kind == TNyListingKind::Directory)
            DeleteTree(entry.Name);
        else
            FNyFTP1->DeleteRemoteFile(entry.Name);
    }
    FNyFTP1->ChangeRemoteDir("..");
    FNyFTP1->RemoveRemoteDir(folder);
}

void TfrmMain::CopySelectedUrls()
{
    // Nothing goes to the server, so no operation runs (whose end would show a session closed
    // while idle as disconnected); but like every action it is inert while one runs.
    if (FOperationRunning || FCurrentDir.empty())
        return;
    QStringList urls;
    const std::string folder = FCurrentDir.ends_with('/') ? FCurrentDir : FCurrentDir + "/";
    for (const TNyListingEntry& entry : SelectedEntries()) {
        // A folder's address ends in "/", as a listing of it is asked for.
        const std::string path
            = folder + entry.Name + (entry.Kind == TNyListingKind::Directory ? std::string("/") : std::string());
        urls.push_back(QString::fromStdString(
            TNyServerUrl::MakeRootedUrl(FNyFTP1->TLSMode() == tmImplicit, FNyFTP1->Host, FNyFTP1->Port, path)));
    }
    if (!urls.isEmpty())
        QGuiApplication::clipboard()->setText(urls.join(QLatin1Char('\n')));
}

bool TfrmMain::DownloadSeveralSelected()
{
    if (ui->DirectoryListBox->selectionModel()->selectedRows().size() < 2)
        return false;
    if (FOperationRunning || (!FNyFTP1->IsConnected() && !FClosedWhileIdle))
        return true;
    const std::vector<TNyListingEntry> entries = SelectedEntries();
    if (const std::optional<std::string> folder = FDialogs->ChooseFolder())
        DownloadEntries(entries, *folder);
    return true;
}

void TfrmMain::UploadFolderButtonClick()
{
    if (FOperationRunning || (!FNyFTP1->IsConnected() && !FClosedWhileIdle))
        return;
    if (const std::optional<std::string> folder = FDialogs->ChooseFolder())
        UploadPaths({ *folder });
}

void TfrmMain::DownloadEntries(const std::vector<TNyListingEntry>& entries, const std::string& localFolder)
{
    RunOperation([&] {
        if (ResumeSession())
            QueueDownloads(entries, localFolder);
    });
}

void TfrmMain::UploadPaths(const std::vector<std::string>& localPaths)
{
    RunOperation([&] {
        if (ResumeSession())
            QueueUploads(localPaths);
    });
}

void TfrmMain::QueueDownloads(const std::vector<TNyListingEntry>& entries, const std::string& localFolder)
{
    SetCommandPanelEnabled(false);
    const std::string folder = FCurrentDir;
    const std::filesystem::path local(localFolder);
    std::vector<TNyTransferJob> jobs;
    auto addJob = [&jobs](const std::string& path, const std::filesystem::path& target) {
        jobs.push_back(QueueJob(TNyTransferDirection::Download, path, target));
    };
    auto refuse
        = [this](const std::string& path, std::exception_ptr failure) { TraceQueueFailure(path, ReasonOf(failure)); };
    bool walked = false;
    for (const TNyListingEntry& entry : entries) {
        // A name from the server becomes a local path component only when it names nothing else.
        if (const std::string problem = TNySafeName::Problem(entry.Name); !problem.empty()) {
            TraceQueueFailure(entry.Name, problem);
            continue;
        }
        if (entry.Kind != TNyListingKind::Directory) {
            addJob(TNyRemoteTree::PathOf(folder, entry.Name), local / entry.Name);
            continue;
        }
        walked = true;
        const std::string root = TNyRemoteTree::PathOf(folder, entry.Name);
        TNyFTPRemoteSession remote(*FNyFTP1);
        std::error_code error;
        std::filesystem::create_directories(local / entry.Name, error);
        for (const TNyTreeEntry& below : TNyRemoteTree::Walk(remote, root, refuse)) {
            const std::filesystem::path target = local / entry.Name / below.Path;
            if (below.Kind == TNyTreeKind::Folder) {
                std::filesystem::create_directories(target, error);
                continue;
            }
            if (below.Kind != TNyTreeKind::File)
                continue;
            std::filesystem::create_directories(target.parent_path(), error);
            addJob(TNyRemoteTree::PathOf(root, below.Path), target);
        }
    }
    // The walks went through the folders: the listing's folder is the session's again.
    if (walked)
        FNyFTP1->ChangeRemoteDir(folder);
    AddToQueue(std::move(jobs));
}

void TfrmMain::QueueUploads(const std::vector<std::string>& localPaths)
{
    SetCommandPanelEnabled(false);
    const std::string folder = FCurrentDir;
    std::vector<TNyTransferJob> jobs;
    auto addJob = [&jobs](const std::string& path, const std::filesystem::path& source) {
        jobs.push_back(QueueJob(TNyTransferDirection::Upload, path, source));
    };
    // A folder that stands already is taken as it is: its files go into it.
    auto makeFolder = [this](const std::string& path) {
        try {
            FNyFTP1->MakeRemoteDir(path);
        } catch (const ENyProtocolReplyError&) {
        }
    };
    auto refuse
        = [this](const std::string& path, std::exception_ptr failure) { TraceQueueFailure(path, ReasonOf(failure)); };
    bool madeFolders = false;
    for (const std::string& localPath : localPaths) {
        const std::filesystem::path source = std::filesystem::path(localPath).lexically_normal();
        const std::string name = (source.has_filename() ? source.filename() : source.parent_path().filename()).string();
        if (const std::string problem = TNySafeName::Problem(name); !problem.empty()) {
            TraceQueueFailure(localPath, problem);
            continue;
        }
        std::error_code error;
        if (!std::filesystem::is_directory(source, error)) {
            addJob(TNyRemoteTree::PathOf(folder, name), source);
            continue;
        }
        madeFolders = true;
        const std::string root = TNyRemoteTree::PathOf(folder, name);
        makeFolder(root);
        for (const TNyTreeEntry& below : TNyLocalTree::Walk(source, false, refuse)) {
            const std::string remote = TNyRemoteTree::PathOf(root, below.Path);
            if (below.Kind == TNyTreeKind::Folder) {
                makeFolder(remote);
                continue;
            }
            if (below.Kind != TNyTreeKind::File)
                continue;
            addJob(remote, source / below.Path);
        }
    }
    AddToQueue(std::move(jobs));
    // The new folders show at once; the files when they have come.
    if (madeFolders)
        ShowCurrentDir();
}

void TfrmMain::TraceQueueFailure(const std::string& path, const std::string& reason)
{
    AddTraceLine(ToQString(Format(QueueFailedText, { path, reason })));
}

void TfrmMain::AddToQueue(std::vector<TNyTransferJob> queued)
{
    if (queued.empty())
        return;
    if (!FQueueServer)
        RememberQueueLogin();
    for (TNyTransferJob& job : queued) {
        job.Server = *FQueueServer;
        job.Tag = FQueueModel->NewTag();
    }
    if (FQueuePane->isHidden()) {
        FQueuePane->show();
        QList<int> sizes = ui->Splitter1->sizes();
        const int taken = std::min(QueuePaneHeight, sizes[0] / 2);
        sizes[0] -= taken;
        sizes[1] = taken;
        ui->Splitter1->setSizes(sizes);
    }
    FQueue->Add(queued);
    // What the walks' listings said of themselves is not news.
    SetStatusPanelText(ToQString(Format(QueuedText, { queued.size() })));
}

TWindowLogin TfrmMain::CurrentLogin() const
{
    TWindowLogin login;
    login.Host = FNyFTP1->Host;
    login.Port = FNyFTP1->Port;
    login.TLSMode = FNyFTP1->TLSMode();
    // The certificate the user accepted for this login, if the verification alone refused it.
    if (FNyFTP1->TLS())
        login.Fingerprint = FNyFTP1->TLSContext().TrustedByFingerprint().SHA256;
    login.User = FNyFTP1->User;
    login.Password = FNyFTP1->Password;
    login.Passive = FNyFTP1->Passive;
    login.Timeout = LoadTimeout();
    login.Retry = LoadRetryPolicy();
    return login;
}

void TfrmMain::RememberQueueLogin()
{
    FQueueServer = FQueue->AddLogin(CurrentLogin());
}

void TfrmMain::ShowQueueSummary()
{
    const TQueueModel::TSummary summary = FQueueModel->Summary();
    FQueuePanel->setVisible(FQueueModel->rowCount() > 0);
    FQueuePanel->setText(ToQString(Format(QueueSummaryText,
        { summary.Queued, summary.Running, summary.Failed, TNyByteFormat::Bytes(static_cast<double>(summary.Done)),
            TNyByteFormat::Bytes(static_cast<double>(summary.Total)), TNyByteFormat::Rate(summary.Speed) })));
}

void TfrmMain::QueueJobEnded(int row)
{
    const TQueueModel::TRow& ended = FQueueModel->Row(row);
    if (ended.State == TNyTransferState::Failed)
        TraceQueueFailure(
            TQueueModel::RemotePathOf(ended.Job.Remote), ToQString(ended.Reason).simplified().toStdString());
    if (ended.Job.Direction != TNyTransferDirection::Upload || ended.State != TNyTransferState::Done)
        return;
    // The listing again once the last upload into the folder it shows has ended.
    const TNyRemotePath shown = RemoteFolderOf(FCurrentDir);
    auto intoShown = [&shown](const TQueueModel::TRow& other) {
        return other.Job.Direction == TNyTransferDirection::Upload && other.Job.Remote.Folders == shown.Folders;
    };
    if (!intoShown(ended))
        return;
    for (int other = 0; other < FQueueModel->rowCount(); ++other) {
        const TQueueModel::TRow& next = FQueueModel->Row(other);
        if (intoShown(next)
            && (next.State == TNyTransferState::Queued || next.State == TNyTransferState::Running
                || next.State == TNyTransferState::Retrying))
            return;
    }
    if (!FOperationRunning && FNyFTP1->IsConnected())
        HandleEvent(&TfrmMain::RefreshListing);
}

void TfrmMain::CancelQueueRows(const std::vector<int>& rows)
{
    for (const int row : rows)
        FQueue->Cancel(FQueueModel->Row(row).Id);
}

void TfrmMain::RetryQueueRows(const std::vector<int>& rows)
{
    std::vector<TNyTransferJob> jobs;
    for (const int row : rows)
        jobs.push_back(FQueueModel->Row(row).Job);
    // Each keeps its row (its tag) and the login of its Connect.
    FQueue->Add(jobs);
}

void TfrmMain::SetParallelTransfers(int sessions)
{
    FQueue->SetParallel(sessions);
    try {
        SaveIniValue(std::to_string(sessions), ParallelTransfersKey);
    } catch (const std::exception& error) {
        AddTraceLine(OneLine(error));
    }
}

void TfrmMain::StopQueue()
{
    FQueue->CancelAll();
}

bool TfrmMain::ConfirmCloseQueue()
{
    const size_t jobs = FQueue->Unfinished();
    if (jobs == 0)
        return true;
    if (!FDialogs->ConfirmCloseWithQueue(static_cast<int>(jobs)))
        return false;
    FQueue->CancelAll();
    return true;
}
