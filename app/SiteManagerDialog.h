#pragma once
// The site manager: the saved sites on the left (New, Duplicate, Delete; a site is renamed by
// editing its name, in the list or in the Name field), the chosen site's fields on the right, and
// Connect, Save and Close. Every change stays in the dialog until Save (Connect saves first),
// which replaces the site file whole and then puts the passwords typed here into the keyring: a
// renamed site's password moves to its new name, a deleted site's is removed. Close (or Escape)
// with changes not saved asks whether to save them, drop them or stay.
//
// Where no keyring answers, the sites are saved without their passwords, a line in the dialog
// says so, and the keyring is not asked again in this run (the window keeps the reason); a
// password typed here is then still handed to the connect.

#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "NySite.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TNySecretStore;
class TNySiteStore;

class TSiteManagerDialog : public QDialog {
    Q_OBJECT

public:
    // `store` and `secrets` outlive the dialog. `keyringUnavailable` is the window's note for the
    // run: empty while the keyring answered or was not asked yet, else why it did not answer;
    // the dialog sets it when the keyring fails.
    TSiteManagerDialog(
        const TNySiteStore& store, TNySecretStore& secrets, std::string& keyringUnavailable, QWidget* parent = nullptr);
    ~TSiteManagerDialog() override;

    // The Save button: true when the sites were saved, else the reason shows in the dialog and
    // the site at fault is selected.
    bool SaveSites();
    // After Connect: the site to connect to, as saved.
    const std::optional<TNySite>& ChosenSite() const { return FChosenSite; }
    // After Connect: the site's password, typed here or from the keyring; nullopt when there is none.
    const std::optional<std::string>& ChosenPassword() const { return FChosenPassword; }

    // Close: asks first while there are changes not saved.
    void reject() override;

private:
    // One site of the list as the dialog holds it.
    struct TEntry {
        TNySite Site;
        // The Host field as typed: read when the site is saved.
        QString HostText;
        // The name the site has in the file; empty for a site not saved yet.
        std::string SavedName;
        // The password as typed here since the site was shown; nullopt when left alone.
        std::optional<std::string> TypedPassword;
        // The password the keyring gave (or the last one saved); nullopt when none was read.
        std::optional<std::string> KeyringPassword;
        bool KeyringRead = false;
    };

    void CreateControls();
    void ShowSites();
    void ShowEntry(int row);
    // The fields into the current entry, as they are edited.
    void TakeFields();
    void RenameFromList(QListWidgetItem* item);
    void NewSite();
    void DuplicateSite();
    void DeleteSite();
    void ConnectSite();
    void BrowseLocalFolder();
    // `base`, or `base 2`, `base 3` ... : a name no site of the list has.
    std::string UniqueName(const std::string& base) const;
    // The password of the entry, typed or from the keyring (read now when not yet).
    std::optional<std::string> PasswordOf(TEntry& entry);
    // Runs a keyring call; false when no keyring answers (the reason is then noted and shown).
    template <class F> bool AskKeyring(F&& call);
    void ShowKeyringUnavailable();
    void ShowError(const QString& text);
    void SetEditable(bool editable);

    const TNySiteStore& FStore;
    TNySecretStore& FSecrets;
    std::string& FKeyringUnavailable;
    std::vector<TEntry> FEntries;
    // The saved names of the sites deleted since the last Save, whose passwords go with them.
    std::vector<std::string> FRemovedNames;
    int FCurrent = -1;
    // The fields are being filled from an entry: their change signals are not edits.
    bool FShowing = false;
    // Something was edited, added or deleted since the last Save.
    bool FChanged = false;
    std::optional<TNySite> FChosenSite;
    std::optional<std::string> FChosenPassword;

    QListWidget* FSiteList = nullptr;
    QPushButton* FNewButton = nullptr;
    QPushButton* FDuplicateButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QLineEdit* FNameEdit = nullptr;
    QLineEdit* FHostEdit = nullptr;
    QComboBox* FTlsBox = nullptr;
    QLineEdit* FUserEdit = nullptr;
    QLineEdit* FPasswordEdit = nullptr;
    QComboBox* FModeBox = nullptr;
    QLineEdit* FRemoteFolderEdit = nullptr;
    QLineEdit* FLocalFolderEdit = nullptr;
    QPushButton* FBrowseButton = nullptr;
    QLabel* FKeyringLabel = nullptr;
    QLabel* FStatusLabel = nullptr;
    QPushButton* FConnectButton = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FCloseButton = nullptr;
};
