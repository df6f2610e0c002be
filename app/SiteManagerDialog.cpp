/*
 * Edits the saved sites in memory and writes them out only in SaveSites. FEntries and the rows of
 * the list run in parallel, and FCurrent is the row whose fields are shown: ShowEntry copies an
 * entry into the fields, TakeFields copies them back at each change. FShowing is set while the
 * code itself fills widgets, so that their signals are not taken for the user's edits. SaveSites
 * writes the site store first and lets the keyring follow; ConnectSite saves, leaves the chosen
 * site and password in members and accepts.
 */
#include "SiteManagerDialog.h"

#include <algorithm>
#include <map>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "HostField.h"
#include "NySecretStore.h"
#include "NySiteStore.h"

namespace {
const char* const NewSiteName = "New site";
const char* const CopySuffix = " (copy)";
// The TLS box's rows, in the order of TNySiteTls.
const char* const TlsCaptions[] = { "None", "Explicit", "Implicit" };
// Must match the order in which CreateControls fills the mode box; the other row is taken as 1 -
// PassiveRow.
const int PassiveRow = 0;

QString ToQString(const std::string& text)
{
    return QString::fromStdString(text);
}

template <class T> T* Named(T* widget, const char* objectName, const QString& accessibleName)
{
    widget->setObjectName(QLatin1String(objectName));
    widget->setAccessibleName(accessibleName);
    return widget;
}
}

// The controls come first, since a keyring or load message needs its label. A reason already in
// `keyringUnavailable` is shown at once and keeps the keyring from being asked at all.
TSiteManagerDialog::TSiteManagerDialog(
    const TNySiteStore& store, TNySecretStore& secrets, std::string& keyringUnavailable, QWidget* parent)
    : QDialog(parent)
    , FStore(store)
    , FSecrets(secrets)
    , FKeyringUnavailable(keyringUnavailable)
{
    setObjectName(QStringLiteral("SiteManagerDialog"));
    setWindowTitle(QStringLiteral("Sites"));
    CreateControls();
    if (!FKeyringUnavailable.empty())
        ShowKeyringUnavailable();
    try {
        for (TNySite& site : FStore.Load()) {
            TEntry entry;
            // The host is kept as the text typed, which need not parse until SaveSites. This and
            // the name are read before the move below empties `site`.
            entry.HostText = ToQString(HostFieldText(site.Host, site.Port));
            entry.SavedName = site.Name;
            entry.Site = std::move(site);
            FEntries.push_back(std::move(entry));
        }
    } catch (const std::exception& error) {
        // Saving now would replace what the user may still mend by hand.
        ShowError(QString::fromUtf8(error.what()));
        SetEditable(false);
        FNewButton->setEnabled(false);
        FSaveButton->setEnabled(false);
        return;
    }
    ShowSites();
    // Selecting the first row fires currentRowChanged, which runs ShowEntry; an empty list fires
    // nothing, so its fields are disabled here.
    if (!FEntries.empty())
        FSiteList->setCurrentRow(0);
    else
        SetEditable(false);
}

TSiteManagerDialog::~TSiteManagerDialog() = default;

void TSiteManagerDialog::CreateControls()
{
    FSiteList = Named(new QListWidget(this), "SiteList", QStringLiteral("Sites"));
    FSiteList->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    FNewButton = Named(new QPushButton(QStringLiteral("New"), this), "NewSiteButton", QStringLiteral("New site"));
    FDuplicateButton = Named(
        new QPushButton(QStringLiteral("Duplicate"), this), "DuplicateSiteButton", QStringLiteral("Duplicate site"));
    FDeleteButton
        = Named(new QPushButton(QStringLiteral("Delete"), this), "DeleteSiteButton", QStringLiteral("Delete site"));

    FNameEdit = Named(new QLineEdit(this), "SiteNameEdit", QStringLiteral("Name"));
    FHostEdit = Named(new QLineEdit(this), "SiteHostEdit", QStringLiteral("Host"));
    FHostEdit->setPlaceholderText(QStringLiteral("host or host:port"));
    FTlsBox = Named(new QComboBox(this), "SiteTlsBox", QStringLiteral("TLS"));
    for (const char* caption : TlsCaptions)
        FTlsBox->addItem(QLatin1String(caption));
    FUserEdit = Named(new QLineEdit(this), "SiteUserEdit", QStringLiteral("User"));
    FUserEdit->setPlaceholderText(QStringLiteral("anonymous"));
    FPasswordEdit = Named(new QLineEdit(this), "SitePasswordEdit", QStringLiteral("Password"));
    FPasswordEdit->setEchoMode(QLineEdit::Password);
    FModeBox = Named(new QComboBox(this), "SiteModeBox", QStringLiteral("Transfer mode"));
    FModeBox->addItem(QStringLiteral("Passive"));
    FModeBox->addItem(QStringLiteral("Active"));
    FRemoteFolderEdit = Named(new QLineEdit(this), "SiteRemoteFolderEdit", QStringLiteral("Remote start folder"));
    FRemoteFolderEdit->setPlaceholderText(QStringLiteral("the login folder, or the one last shown"));
    FLocalFolderEdit = Named(new QLineEdit(this), "SiteLocalFolderEdit", QStringLiteral("Local start folder"));
    FLocalFolderEdit->setPlaceholderText(QStringLiteral("home"));
    FBrowseButton = Named(new QPushButton(QStringLiteral("Browse\u2026"), this), "SiteLocalFolderBrowseButton",
        QStringLiteral("Browse for the local start folder"));

    FKeyringLabel = Named(new QLabel(this), "SiteKeyringLabel", QStringLiteral("Keyring"));
    FKeyringLabel->setWordWrap(true);
    FKeyringLabel->hide();
    FStatusLabel = Named(new QLabel(this), "SiteStatusLabel", QStringLiteral("Site status"));
    FStatusLabel->setWordWrap(true);
    FConnectButton
        = Named(new QPushButton(QStringLiteral("Connect"), this), "SiteConnectButton", QStringLiteral("Connect"));
    FConnectButton->setDefault(true);
    FSaveButton = Named(new QPushButton(QStringLiteral("Save"), this), "SiteSaveButton", QStringLiteral("Save"));
    FCloseButton = Named(new QPushButton(QStringLiteral("Close"), this), "SiteCloseButton", QStringLiteral("Close"));

    auto* listButtons = new QHBoxLayout;
    for (QPushButton* button : { FNewButton, FDuplicateButton, FDeleteButton })
        listButtons->addWidget(button);
    auto* left = new QVBoxLayout;
    left->addWidget(FSiteList);
    left->addLayout(listButtons);

    auto* localFolder = new QHBoxLayout;
    localFolder->addWidget(FLocalFolderEdit, 1);
    localFolder->addWidget(FBrowseButton);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("&Name"), FNameEdit);
    fields->addRow(QStringLiteral("&Host"), FHostEdit);
    fields->addRow(QStringLiteral("&TLS"), FTlsBox);
    fields->addRow(QStringLiteral("&User"), FUserEdit);
    fields->addRow(QStringLiteral("&Password"), FPasswordEdit);
    fields->addRow(QStringLiteral("&Mode"), FModeBox);
    fields->addRow(QStringLiteral("&Remote start folder"), FRemoteFolderEdit);
    // A row of two controls has no buddy of its own: the label names the field.
    auto* localFolderLabel = new QLabel(QStringLiteral("&Local start folder"), this);
    localFolderLabel->setBuddy(FLocalFolderEdit);
    fields->addRow(localFolderLabel, localFolder);

    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(fields, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : { FConnectButton, FSaveButton, FCloseButton })
        buttons->addWidget(button);
    auto* whole = new QVBoxLayout(this);
    whole->addLayout(top, 1);
    whole->addWidget(FKeyringLabel);
    whole->addWidget(FStatusLabel);
    whole->addLayout(buttons);

    // Connected last: filling the combo boxes above already changes their index and would
    // otherwise run the handlers during construction.
    connect(FSiteList, &QListWidget::currentRowChanged, this, [this](int row) { ShowEntry(row); });
    connect(FSiteList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { RenameFromList(item); });
    for (QLineEdit* edit : { FNameEdit, FHostEdit, FUserEdit, FRemoteFolderEdit, FLocalFolderEdit })
        connect(edit, &QLineEdit::textChanged, this, [this] { TakeFields(); });
    for (QComboBox* box : { FTlsBox, FModeBox })
        connect(box, &QComboBox::currentIndexChanged, this, [this] { TakeFields(); });
    // Kept out of TakeFields, so that editing another field does not turn a password read from the
    // keyring into a typed one. Emptying the field gives an empty TypedPassword, which stands for
    // a deleted password, unlike an unset one.
    connect(FPasswordEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (FShowing || FCurrent < 0)
            return;
        FEntries[static_cast<size_t>(FCurrent)].TypedPassword = text.toStdString();
        FChanged = true;
    });
    connect(FNewButton, &QPushButton::clicked, this, [this] { NewSite(); });
    connect(FDuplicateButton, &QPushButton::clicked, this, [this] { DuplicateSite(); });
    connect(FDeleteButton, &QPushButton::clicked, this, [this] { DeleteSite(); });
    connect(FBrowseButton, &QPushButton::clicked, this, [this] { BrowseLocalFolder(); });
    connect(FSaveButton, &QPushButton::clicked, this, [this] { SaveSites(); });
    connect(FConnectButton, &QPushButton::clicked, this, [this] { ConnectSite(); });
    connect(FCloseButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Rebuilds the list from FEntries, one row each in the same order. No row is current afterwards,
// so callers select one and ShowEntry runs from that signal.
void TSiteManagerDialog::ShowSites()
{
    FShowing = true;
    FSiteList->clear();
    for (const TEntry& entry : FEntries) {
        auto* item = new QListWidgetItem(ToQString(entry.Site.Name), FSiteList);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    FShowing = false;
}

// A row of -1 means no site: the controls are disabled and their contents left.
void TSiteManagerDialog::ShowEntry(int row)
{
    FCurrent = row;
    SetEditable(row >= 0);
    if (row < 0)
        return;
    TEntry& entry = FEntries[static_cast<size_t>(row)];
    // Asked before FShowing is set, so that an exception from the keyring cannot leave the flag
    // on. The keyring is thus read site by site as they are shown, not for the whole list at the
    // start.
    const std::optional<std::string> password = PasswordOf(entry);
    FShowing = true;
    FNameEdit->setText(ToQString(entry.Site.Name));
    FHostEdit->setText(entry.HostText);
    FTlsBox->setCurrentIndex(static_cast<int>(entry.Site.Tls));
    FUserEdit->setText(ToQString(entry.Site.User));
    FPasswordEdit->setText(ToQString(password.value_or("")));
    FModeBox->setCurrentIndex(entry.Site.Passive ? PassiveRow : 1 - PassiveRow);
    FRemoteFolderEdit->setText(ToQString(entry.Site.RemoteFolder));
    FLocalFolderEdit->setText(ToQString(entry.Site.LocalFolder));
    FShowing = false;
}

// Copies all the fields at any change, the password excepted. The host goes into HostText
// unparsed.
void TSiteManagerDialog::TakeFields()
{
    if (FShowing || FCurrent < 0)
        return;
    FChanged = true;
    TEntry& entry = FEntries[static_cast<size_t>(FCurrent)];
    entry.Site.Name = FNameEdit->text().toStdString();
    entry.HostText = FHostEdit->text();
    entry.Site.Tls = static_cast<TNySiteTls>(FTlsBox->currentIndex());
    entry.Site.User = FUserEdit->text().toStdString();
    entry.Site.Passive = FModeBox->currentIndex() == PassiveRow;
    entry.Site.RemoteFolder = FRemoteFolderEdit->text().toStdString();
    entry.Site.LocalFolder = FLocalFolderEdit->text().toStdString();
    FShowing = true;
    if (QListWidgetItem* item = FSiteList->item(FCurrent))
        item->setText(FNameEdit->text());
    FShowing = false;
}

// Takes a name edited in the list itself and, if that site is shown, mirrors it into the name
// field, with FShowing set so that TakeFields does not run in turn.
void TSiteManagerDialog::RenameFromList(QListWidgetItem* item)
{
    if (FShowing)
        return;
    const int row = FSiteList->row(item);
    if (row < 0)
        return;
    FEntries[static_cast<size_t>(row)].Site.Name = item->text().toStdString();
    FChanged = true;
    if (row == FCurrent) {
        FShowing = true;
        FNameEdit->setText(item->text());
        FShowing = false;
    }
}

// Tries the base, then numbers from 2 on: with "New site" and "New site 2" there, the next is "New
// site 3".
std::string TSiteManagerDialog::UniqueName(const std::string& base) const
{
    auto taken = [this](const std::string& name) {
        return std::any_of(
            FEntries.begin(), FEntries.end(), [&](const TEntry& entry) { return entry.Site.Name == name; });
    };
    std::string name = base;
    for (int number = 2; taken(name); ++number)
        name = base + " " + std::to_string(number);
    return name;
}

void TSiteManagerDialog::NewSite()
{
    TEntry entry;
    entry.Site.Name = UniqueName(NewSiteName);
    entry.KeyringRead = true;
    FEntries.push_back(std::move(entry));
    FChanged = true;
    ShowSites();
    FSiteList->setCurrentRow(static_cast<int>(FEntries.size()) - 1);
    FNameEdit->setFocus();
    FNameEdit->selectAll();
}

void TSiteManagerDialog::DuplicateSite()
{
    if (FCurrent < 0)
        return;
    // `original` refers into FEntries and is used up before push_back, which may move the entries
    // and leave it dangling.
    TEntry& original = FEntries[static_cast<size_t>(FCurrent)];
    TEntry copy;
    copy.Site = original.Site;
    copy.Site.Name = UniqueName(original.Site.Name + CopySuffix);
    // The folder last shown belongs to the original; the copy starts without one.
    copy.Site.LastRemoteFolder.clear();
    copy.HostText = original.HostText;
    // Saved under the copy's own name at the next Save.
    copy.TypedPassword = PasswordOf(original);
    copy.KeyringRead = true;
    FEntries.push_back(std::move(copy));
    FChanged = true;
    ShowSites();
    FSiteList->setCurrentRow(static_cast<int>(FEntries.size()) - 1);
}

void TSiteManagerDialog::DeleteSite()
{
    if (FCurrent < 0)
        return;
    const size_t index = static_cast<size_t>(FCurrent);
    // The keyring knows the site by the name it was saved under, not the one now in the field. The
    // name is only noted here; SaveSites deals with the password.
    if (!FEntries[index].SavedName.empty())
        FRemovedNames.push_back(FEntries[index].SavedName);
    FEntries.erase(FEntries.begin() + FCurrent);
    FChanged = true;
    // The row that moves up is selected, or else the last one: of 3 rows, deleting row 2 gives 1
    // and row 0 gives 0; deleting the only row gives -1.
    const int next = std::min(FCurrent, static_cast<int>(FEntries.size()) - 1);
    // No entry is current while the list is rebuilt, as the old row now means another site or
    // none.
    FCurrent = -1;
    ShowSites();
    FSiteList->setCurrentRow(next);
    // Going from no row to row -1 changes nothing and fires no signal, so the fields are disabled
    // directly.
    if (next < 0)
        ShowEntry(-1);
}

// A typed password wins, even an empty one. Otherwise the keyring is asked under the saved name,
// and no more once it has answered, even if it held nothing. An unset result means none is known.
std::optional<std::string> TSiteManagerDialog::PasswordOf(TEntry& entry)
{
    if (entry.TypedPassword)
        return entry.TypedPassword;
    if (!entry.KeyringRead && !entry.SavedName.empty()
        && AskKeyring([&] { entry.KeyringPassword = FSecrets.ReadPassword(entry.SavedName); }))
        entry.KeyringRead = true;
    return entry.KeyringPassword;
}

// Runs `call` unless the keyring has failed before; true means it ran to its end. Other exceptions
// go on to the caller. When this returns false, `call` may have done part of its work.
template <class F> bool TSiteManagerDialog::AskKeyring(F&& call)
{
    if (!FKeyringUnavailable.empty())
        return false;
    try {
        call();
        return true;
    } catch (const ENySecretStoreUnavailable& error) {
        FKeyringUnavailable = error.what();
        // An empty reason would read as a keyring that works, so the next call would ask again.
        if (FKeyringUnavailable.empty())
            FKeyringUnavailable = "no reason given";
        ShowKeyringUnavailable();
        return false;
    }
}

void TSiteManagerDialog::ShowKeyringUnavailable()
{
    FKeyringLabel->setText(QStringLiteral("No keyring answers (%1): the sites are saved without their passwords, "
                                          "and the password is asked at connect.")
                               .arg(ToQString(FKeyringUnavailable)));
    FKeyringLabel->show();
}

void TSiteManagerDialog::ShowError(const QString& text)
{
    FStatusLabel->setText(text);
}

// New, Save, Close and the list are left alone, so that a dialog without sites can still add one.
void TSiteManagerDialog::SetEditable(bool editable)
{
    for (QWidget* control :
        std::initializer_list<QWidget*> { FNameEdit, FHostEdit, FTlsBox, FUserEdit, FPasswordEdit, FModeBox,
            FRemoteFolderEdit, FLocalFolderEdit, FBrowseButton, FDuplicateButton, FDeleteButton, FConnectButton })
        control->setEnabled(editable);
}

// Works in a fixed order: parse every host, collect passwords under the old names, write the
// store, update the keyring, then bring the entries up to date. A bad host or a failed store write
// returns false before the keyring is changed and leaves the entries as edited.
bool TSiteManagerDialog::SaveSites()
{
    TakeFields();
    std::vector<TNySite> sites;
    for (size_t index = 0; index < FEntries.size(); ++index) {
        TNySite site = FEntries[index].Site;
        try {
            const TNyServerUrl host = ParseHostField(FEntries[index].HostText.toStdString());
            site.Host = host.Host;
            // 0 stands for no port typed: "host:2121" gives 2121, "host" gives 0.
            site.Port = host.HasPort ? host.Port : 0;
            if (host.ImplicitTLS)
                site.Tls = TNySiteTls::Implicit;
        } catch (const std::exception& error) {
            FSiteList->setCurrentRow(static_cast<int>(index));
            ShowError(ToQString(site.Name + ": " + error.what()));
            return false;
        }
        sites.push_back(std::move(site));
    }
    // The passwords to keep (an empty one is none), read under the names they were saved with
    // before any is moved.
    std::map<std::string, std::string> passwords;
    for (TEntry& entry : FEntries) {
        const bool renamed = !entry.SavedName.empty() && entry.SavedName != entry.Site.Name;
        // A site neither renamed nor given a new password keeps what the keyring has, which is
        // then not asked for it.
        if (!entry.TypedPassword && !renamed)
            continue;
        // If sites A and B trade names, this map gets A's password under B and B's under A.
        // Writing one before reading the other would lose it.
        if (std::optional<std::string> password = PasswordOf(entry); password && !password->empty())
            passwords[entry.Site.Name] = *password;
    }
    // If this fails, the keyring has not been changed and still goes by the saved names.
    try {
        FStore.Save(sites);
    } catch (const std::exception& error) {
        ShowError(QString::fromUtf8(error.what()));
        return false;
    }
    // The file holds the sites now: the keyring follows it.
    std::vector<std::string> forgotten = FRemovedNames;
    for (const TEntry& entry : FEntries) {
        const bool renamed = !entry.SavedName.empty() && entry.SavedName != entry.Site.Name;
        if (renamed || (entry.TypedPassword && entry.TypedPassword->empty()))
            forgotten.push_back(renamed ? entry.SavedName : entry.Site.Name);
    }
    // The result is not needed: the sites are saved either way, and a failure shows in
    // FKeyringUnavailable below.
    AskKeyring([&] {
        // A forgotten name that is also in `passwords` has a new password to hold, as both have in
        // a trade of names, and is overwritten below instead of removed.
        for (const std::string& name : forgotten)
            if (!passwords.contains(name))
                FSecrets.RemovePassword(name);
        for (const auto& [name, password] : passwords)
            FSecrets.WritePassword(name, password);
    });
    for (size_t index = 0; index < FEntries.size(); ++index) {
        TEntry& entry = FEntries[index];
        // `sites` has one element for each entry, in the same order, as the first loop returns at
        // any failure.
        entry.Site = sites[index];
        entry.SavedName = entry.Site.Name;
        // Kept in the dialog only while no keyring holds it, for a connect of this run.
        if (entry.TypedPassword && FKeyringUnavailable.empty()) {
            entry.KeyringPassword = entry.TypedPassword->empty() ? std::nullopt : entry.TypedPassword;
            entry.TypedPassword.reset();
            entry.KeyringRead = true;
        }
    }
    FRemovedNames.clear();
    FChanged = false;
    // The fields as saved: an ftps:// host shows as implicit TLS.
    ShowEntry(FCurrent);
    ShowError(QStringLiteral("Saved."));
    return true;
}

// All sites are saved first, not just the chosen one, and a failed save keeps the dialog open.
void TSiteManagerDialog::ConnectSite()
{
    if (FCurrent < 0 || !SaveSites())
        return;
    TEntry& entry = FEntries[static_cast<size_t>(FCurrent)];
    FChosenSite = entry.Site;
    FChosenPassword = PasswordOf(entry);
    // An empty password reaches the caller as none, the same as one never given.
    if (FChosenPassword && FChosenPassword->empty())
        FChosenPassword.reset();
    accept();
}

// Escape and the window's close button come here too, as in any QDialog. Cancel or a failed save
// keeps the dialog open; Discard closes it without saving.
void TSiteManagerDialog::reject()
{
    if (FChanged) {
        const QMessageBox::StandardButton answer
            = QMessageBox::question(this, QStringLiteral("Sites"), QStringLiteral("Save the changes to the sites?"),
                QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !SaveSites()))
            return;
    }
    QDialog::reject();
}

void TSiteManagerDialog::BrowseLocalFolder()
{
    const QString start = FLocalFolderEdit->text().isEmpty() ? QDir::homePath() : FLocalFolderEdit->text();
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Local start folder"), start);
    // Empty after a cancelled choice. Otherwise setText fires textChanged, and TakeFields stores
    // the folder.
    if (!folder.isEmpty())
        FLocalFolderEdit->setText(folder);
}
