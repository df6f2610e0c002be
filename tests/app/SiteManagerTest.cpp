// The site manager and what the window remembers, on Qt's offscreen platform: the dialog over a
// site file of its own with a keyring in memory, the window logging in from a saved site against
// pyftpdlib, the settings one window leaves for the next, and the file dialogs' start folder.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include "FakeSecretStore.h"
#include "FtpServerFixture.h"
#include "HostField.h"
#include "IniFile.h"
#include "MainForm.h"
#include "NyFTP.h"
#include "NySiteStore.h"
#include "QtWindowDialogs.h"
#include "RefusedPort.h"
#include "SiteManagerDialog.h"
#include "TempDir.h"
#include "WindowTest.h"
#include "WindowTestSupport.h"

namespace {
namespace fs = std::filesystem;

// Opened as binary so the bytes come back unchanged on any platform. A file that cannot be opened
// gives an empty string and no failure.
std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Every file below `folder` whose bytes hold `text`.
std::vector<std::string> FilesHolding(const fs::path& folder, const std::string& text)
{
    // Returns the paths rather than a yes or no, so a failed comparison with an empty list prints
    // which files hold the text. The search is for the text's plain bytes.
    std::vector<std::string> holding;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && ReadWholeFile(entry.path()).find(text) != std::string::npos)
            holding.push_back(entry.path().string());
    return holding;
}

// The smallest site the tests need; fields not set here keep TNySite's defaults. The close test
// relies on "alice" being the user before an edit.
TNySite Site(const std::string& name, const std::string& user = "alice")
{
    TNySite site;
    site.Name = name;
    site.Host = "ftp.example.net";
    site.User = user;
    return site;
}

// --- the dialog ------------------------------------------------------------------

class SiteManagerDialogTest : public ::testing::Test {
protected:
    // Qt needs a QApplication before any widget is made, so this comes before the first Open.
    void SetUp() override { TestApplication(); }

    // Calling it again stands for opening the dialog later in the same run: the store, the keyring
    // and the note live on in the fixture, the widgets do not. Pointers got from Control before
    // the call are dead after it.
    TSiteManagerDialog& Open()
    {
        FDialog = std::make_unique<TSiteManagerDialog>(FStore, FSecrets, FKeyringNote);
        return *FDialog;
    }
    // Finds a control by its object name, so renaming one in the dialog breaks the tests that use
    // it. A missing control is reported by name first, because most callers use the pointer
    // straight away.
    template <class T> T* Control(const char* name) const
    {
        T* control = FDialog->findChild<T*>(QLatin1String(name));
        if (!control)
            ADD_FAILURE() << "no control " << name;
        return control;
    }
    // setText replaces the whole content. It makes QLineEdit emit textChanged but not textEdited,
    // so the dialog has to take its changes from the former for these tests to see them.
    void Type(const char* edit, const std::string& text) const
    {
        Control<QLineEdit>(edit)->setText(QString::fromStdString(text));
    }
    std::string Field(const char* edit) const { return Control<QLineEdit>(edit)->text().toStdString(); }
    void Click(const char* button) const { QTest::mouseClick(Control<QPushButton>(button), Qt::LeftButton); }
    QListWidget* List() const { return Control<QListWidget>("SiteList"); }
    void Select(int row) const { List()->setCurrentRow(row); }
    std::string FileBytes() const { return ReadWholeFile(FStore.FileName()); }
    // What the store loads, in its order. Edits in the dialog that were not saved are not among
    // them, which lets a test tell the list on screen from the file.
    std::vector<std::string> SavedNames() const
    {
        std::vector<std::string> names;
        for (const TNySite& site : FStore.Load())
            names.push_back(site.Name);
        return names;
    }

    // The order counts. FStore takes its path from FDir, so the folder comes first, and FDialog
    // comes last so that it is destroyed before the store, keyring and note it was given.
    TTempDir FDir { "nyftp-sites" };
    TNySiteStore FStore { (FDir / "NySites.json").string() };
    TFakeSecretStore FSecrets;
    std::string FKeyringNote;
    std::unique_ptr<TSiteManagerDialog> FDialog;
};

// One pass over all the fields: typed into a new site, saved, compared in the file and the
// keyring, then read back by a second dialog. The password must be found in the keyring and
// nowhere in the file's bytes.
TEST_F(SiteManagerDialogTest, SavesTheFieldsToTheFileAndThePasswordToTheKeyringOnly)
{
    Open();
    EXPECT_EQ(List()->count(), 0);
    Click("NewSiteButton");
    ASSERT_EQ(List()->count(), 1);
    Type("SiteNameEdit", "work");
    // Host and port are typed as one text and saved as two fields, "ftp.example.net" and 2121; the
    // second dialog has to join them again.
    Type("SiteHostEdit", "ftp.example.net:2121");
    Control<QComboBox>("SiteTlsBox")->setCurrentIndex(1);
    Type("SiteUserEdit", "alice");
    Type("SitePasswordEdit", "s3cret-pw");
    // Index 1 is "Active", saved as Passive = false. The second dialog below checks the box's
    // text, so a change in the order of its items shows up there.
    Control<QComboBox>("SiteModeBox")->setCurrentIndex(1);
    Type("SiteRemoteFolderEdit", "/pub");
    Type("SiteLocalFolderEdit", "/home/alice/work");
    Click("SiteSaveButton");

    TNySite expected;
    expected.Name = "work";
    expected.Host = "ftp.example.net";
    expected.Port = 2121;
    expected.Tls = TNySiteTls::Explicit;
    expected.User = "alice";
    expected.Passive = false;
    expected.RemoteFolder = "/pub";
    expected.LocalFolder = "/home/alice/work";
    // Compares whole sites, so a field this test never typed must still have its default value.
    ASSERT_EQ(FStore.Load(), std::vector<TNySite> { expected });
    EXPECT_EQ(List()->item(0)->text(), QStringLiteral("work"));
    EXPECT_EQ(FSecrets.Passwords, (std::map<std::string, std::string> { { "work", "s3cret-pw" } }));
    EXPECT_EQ(FileBytes().find("s3cret-pw"), std::string::npos);
    // This dialog is never shown, so isVisible would be false whatever the label's state.
    // isVisibleTo asks whether the label would show if the dialog did.
    EXPECT_FALSE(Control<QLabel>("SiteKeyringLabel")->isVisibleTo(FDialog.get()));

    // A dialog opened later shows the site as saved, its password from the keyring.
    Open();
    ASSERT_EQ(List()->count(), 1);
    EXPECT_EQ(List()->currentRow(), 0);
    EXPECT_EQ(Field("SiteNameEdit"), "work");
    EXPECT_EQ(Field("SiteHostEdit"), "ftp.example.net:2121");
    EXPECT_EQ(Control<QComboBox>("SiteTlsBox")->currentText(), QStringLiteral("Explicit"));
    EXPECT_EQ(Field("SiteUserEdit"), "alice");
    EXPECT_EQ(Field("SitePasswordEdit"), "s3cret-pw");
    EXPECT_EQ(Control<QLineEdit>("SitePasswordEdit")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QComboBox>("SiteModeBox")->currentText(), QStringLiteral("Active"));
    EXPECT_EQ(Field("SiteRemoteFolderEdit"), "/pub");
    EXPECT_EQ(Field("SiteLocalFolderEdit"), "/home/alice/work");
}

// The names are listed by hand: a control added to the dialog is checked here once its object name
// is added too.
TEST_F(SiteManagerDialogTest, EveryControlHasAnAccessibleName)
{
    Open();
    for (const char* name : { "SiteList", "NewSiteButton", "DuplicateSiteButton", "DeleteSiteButton", "SiteNameEdit",
             "SiteHostEdit", "SiteTlsBox", "SiteUserEdit", "SitePasswordEdit", "SiteModeBox", "SiteRemoteFolderEdit",
             "SiteLocalFolderEdit", "SiteLocalFolderBrowseButton", "SiteConnectButton", "SiteSaveButton",
             "SiteCloseButton" }) {
        QWidget* control = Control<QWidget>(name);
        ASSERT_NE(control, nullptr);
        EXPECT_FALSE(control->accessibleName().isEmpty()) << name;
    }
}

// The Host field reads as the window's host field does; a text it refuses saves nothing.
struct THostCase {
    // Host, Port and Tls are compared for the rows with Saved set; a refused text leaves nothing
    // to compare them with. Port 0 means that the text named no port.
    const char* Name;
    const char* Text;
    bool Saved;
    const char* Host;
    uint16_t Port;
    TNySiteTls Tls;
};

class SiteManagerHostTest : public SiteManagerDialogTest, public ::testing::WithParamInterface<THostCase> { };

// No file exists at the start, so a refused text is proved by the file still being absent,
// together with a message in the status line. No site name is typed either: the one the New button
// gives is enough to save.
TEST_P(SiteManagerHostTest, ReadsTheHostField)
{
    const THostCase& row = GetParam();
    Open();
    Click("NewSiteButton");
    Type("SiteHostEdit", row.Text);
    Click("SiteSaveButton");
    if (!row.Saved) {
        EXPECT_FALSE(fs::exists(FStore.FileName()));
        EXPECT_FALSE(Control<QLabel>("SiteStatusLabel")->text().isEmpty());
        return;
    }
    const std::vector<TNySite> sites = FStore.Load();
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].Host, row.Host);
    EXPECT_EQ(sites[0].Port, row.Port);
    EXPECT_EQ(sites[0].Tls, row.Tls);
    EXPECT_EQ(Control<QComboBox>("SiteTlsBox")->currentIndex(), static_cast<int>(row.Tls));
}

// "::1" without brackets is a host as a whole, not an empty host with a port at its end; a port
// after an IPv6 address needs the brackets. 99999 is above 65535, the highest port there is.
INSTANTIATE_TEST_SUITE_P(Texts, SiteManagerHostTest,
    ::testing::Values(THostCase { "Name", "ftp.example.net", true, "ftp.example.net", 0, TNySiteTls::None },
        THostCase { "NameAndPort", "ftp.example.net:2121", true, "ftp.example.net", 2121, TNySiteTls::None },
        THostCase { "Implicit", "ftps://ftp.example.net", true, "ftp.example.net", 0, TNySiteTls::Implicit },
        THostCase { "V6AndPort", "[::1]:2121", true, "::1", 2121, TNySiteTls::None },
        THostCase { "V6", "::1", true, "::1", 0, TNySiteTls::None },
        THostCase { "User", "alice@ftp.example.net", false, "", 0, TNySiteTls::None },
        THostCase { "Path", "ftp.example.net/pub", false, "", 0, TNySiteTls::None },
        THostCase { "BadPort", "ftp.example.net:99999", false, "", 0, TNySiteTls::None },
        THostCase { "Empty", "", false, "", 0, TNySiteTls::None }),
    [](const auto& info) { return std::string(info.param.Name); });

// A site saved under one name keeps its password under the name it has after the next Save.
enum class TRenameBy { NameField, ListItem };

class SiteManagerRenameTest : public SiteManagerDialogTest, public ::testing::WithParamInterface<TRenameBy> { };

// The name can be edited in two places, the field and the list item, and each has to follow the
// other before Save. The second site and its password are there to show that moving one password
// leaves the rest alone.
TEST_P(SiteManagerRenameTest, RenameMovesThePassword)
{
    FStore.Save({ Site("old"), Site("other") });
    FSecrets.Passwords = { { "old", "pw-old" }, { "other", "pw-other" } };
    Open();
    Select(0);
    if (GetParam() == TRenameBy::NameField)
        Type("SiteNameEdit", "new");
    else
        List()->item(0)->setText(QStringLiteral("new"));
    EXPECT_EQ(Field("SiteNameEdit"), "new");
    EXPECT_EQ(List()->item(0)->text(), QStringLiteral("new"));
    Click("SiteSaveButton");

    EXPECT_EQ(SavedNames(), (std::vector<std::string> { "new", "other" }));
    EXPECT_EQ(
        FSecrets.Passwords, (std::map<std::string, std::string> { { "new", "pw-old" }, { "other", "pw-other" } }));
}

INSTANTIATE_TEST_SUITE_P(By, SiteManagerRenameTest, ::testing::Values(TRenameBy::NameField, TRenameBy::ListItem),
    [](const auto& info) { return info.param == TRenameBy::NameField ? "NameField" : "ListItem"; });

// The first Save parks the first site and its password under "swap", as two sites may not share a
// name. In the second Save "swap" becomes "b" while the other site gives up "b" for "a". Clearing
// the second site's old name after writing pw-a under "b" would lose that password. Site "b" had
// none, so nothing may end up under "a".
TEST_F(SiteManagerDialogTest, TwoSitesThatSwapNamesSwapPasswords)
{
    FStore.Save({ Site("a"), Site("b") });
    FSecrets.Passwords = { { "a", "pw-a" } };
    Open();
    Select(0);
    Type("SiteNameEdit", "swap");
    Click("SiteSaveButton");
    Select(1);
    Type("SiteNameEdit", "a");
    Select(0);
    Type("SiteNameEdit", "b");
    Click("SiteSaveButton");

    EXPECT_EQ(SavedNames(), (std::vector<std::string> { "b", "a" }));
    EXPECT_EQ(FSecrets.Passwords, (std::map<std::string, std::string> { { "b", "pw-a" } }));
}

// Deleting changes the dialog's list at once, but the file and the keyring wait for Save. The test
// looks at both sides of that line, then deletes the last site to show that an empty list can be
// saved as well.
TEST_F(SiteManagerDialogTest, DeleteRemovesTheSiteAndItsPassword)
{
    FStore.Save({ Site("a"), Site("b") });
    FSecrets.Passwords = { { "a", "pw-a" }, { "b", "pw-b" } };
    Open();
    Select(0);
    Click("DeleteSiteButton");
    ASSERT_EQ(List()->count(), 1);
    // The site after the deleted one takes its row, and its values take the place of the deleted
    // site's in the fields.
    EXPECT_EQ(Field("SiteNameEdit"), "b");
    // Nothing changes before Save.
    EXPECT_EQ(SavedNames(), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(FSecrets.Passwords.size(), 2u);
    Click("SiteSaveButton");

    EXPECT_EQ(SavedNames(), std::vector<std::string> { "b" });
    EXPECT_EQ(FSecrets.Passwords, (std::map<std::string, std::string> { { "b", "pw-b" } }));

    // The last one too: the fields have no site left to edit.
    Click("DeleteSiteButton");
    EXPECT_FALSE(Control<QLineEdit>("SiteNameEdit")->isEnabled());
    Click("SiteSaveButton");
    EXPECT_TRUE(SavedNames().empty());
    EXPECT_TRUE(FSecrets.Passwords.empty());
}

// The name "a" is on its way out with the deleted site and in with the new one, within one Save.
// The old password has to go before the new one is written, or the removal would take pw-new with
// it.
TEST_F(SiteManagerDialogTest, ADeletedNameTakenByANewSiteKeepsTheNewPassword)
{
    FStore.Save({ Site("a") });
    FSecrets.Passwords = { { "a", "pw-old" } };
    Open();
    Click("DeleteSiteButton");
    Click("NewSiteButton");
    Type("SiteNameEdit", "a");
    Type("SiteHostEdit", "other.example.net");
    Type("SitePasswordEdit", "pw-new");
    Click("SiteSaveButton");

    EXPECT_EQ(FStore.Load().at(0).Host, "other.example.net");
    EXPECT_EQ(FSecrets.Passwords, (std::map<std::string, std::string> { { "a", "pw-new" } }));
}

TEST_F(SiteManagerDialogTest, DuplicateCopiesTheSiteAndItsPasswordUnderANewName)
{
    TNySite original = Site("a");
    original.Port = 2121;
    original.RemoteFolder = "/pub";
    // Set so that the check below can tell whether the copy dropped it; left empty, original and
    // copy would agree either way.
    original.LastRemoteFolder = "/pub/old";
    FStore.Save({ original });
    FSecrets.Passwords = { { "a", "pw-a" } };
    Open();
    Click("DuplicateSiteButton");
    // Back to the original: the copy just made has become the current row. Duplicating "a" again
    // finds "a (copy)" taken, and the name becomes "a (copy) 2".
    Select(0);
    Click("DuplicateSiteButton");
    ASSERT_EQ(List()->count(), 3);
    EXPECT_EQ(List()->currentRow(), 2);
    Click("SiteSaveButton");

    const std::vector<TNySite> sites = FStore.Load();
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_EQ(sites[1].Name, "a (copy)");
    EXPECT_EQ(sites[2].Name, "a (copy) 2");
    TNySite copy = original;
    copy.Name = sites[1].Name;
    // Where the copy was last left is its own story.
    copy.LastRemoteFolder.clear();
    EXPECT_EQ(sites[1], copy);
    EXPECT_EQ(FSecrets.Passwords,
        (std::map<std::string, std::string> { { "a", "pw-a" }, { "a (copy)", "pw-a" }, { "a (copy) 2", "pw-a" } }));
}

// An empty password field on Save means no password: the keyring's entry is removed rather than
// set to an empty text, and the site itself stays.
TEST_F(SiteManagerDialogTest, AClearedPasswordIsRemovedFromTheKeyring)
{
    FStore.Save({ Site("a") });
    FSecrets.Passwords = { { "a", "pw-a" } };
    Open();
    Type("SitePasswordEdit", "");
    Click("SiteSaveButton");
    EXPECT_TRUE(FSecrets.Passwords.empty());
    EXPECT_EQ(SavedNames(), std::vector<std::string> { "a" });
}

// The name field takes the repeated name, and it is Save that refuses it. The file is compared
// byte by byte, so even a rewrite with the same sites in another form would count as a change.
TEST_F(SiteManagerDialogTest, RepeatedNamesSaveNothing)
{
    FStore.Save({ Site("a"), Site("b") });
    Open();
    Select(1);
    Type("SiteNameEdit", "a");
    const std::string before = FileBytes();
    Click("SiteSaveButton");
    EXPECT_EQ(FileBytes(), before);
    EXPECT_FALSE(Control<QLabel>("SiteStatusLabel")->text().isEmpty());
}

TEST_F(SiteManagerDialogTest, ADamagedFileIsShownAndKept)
{
    {
        // The inner braces close the stream, so the text has reached the file before the dialog
        // reads it.
        std::ofstream file(FStore.FileName());
        file << "{ not json";
    }
    Open();
    EXPECT_EQ(List()->count(), 0);
    EXPECT_FALSE(Control<QLabel>("SiteStatusLabel")->text().isEmpty());
    // New and Save are both off, because saving the empty list would replace a file that someone
    // may still be able to repair.
    EXPECT_FALSE(Control<QPushButton>("SiteSaveButton")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>("NewSiteButton")->isEnabled());
    EXPECT_EQ(FileBytes(), "{ not json");
}

// Without a keyring: said once, in the dialog; the sites are saved without passwords, and a
// password typed in the dialog still goes to this run's connect.
TEST_F(SiteManagerDialogTest, NoKeyringSaysSoOnceAndSavesWithoutThePassword)
{
    FStore.Save({ Site("a") });
    // With this set the keyring fails with the reason below, and Calls counts how often it is
    // asked. One call is allowed for the whole test, across two dialogs, a save and a connect.
    FSecrets.Unavailable = true;
    FSecrets.UnavailableReason = "The name org.freedesktop.secrets was not provided";
    Open();
    EXPECT_EQ(FSecrets.Calls, 1);
    QLabel* line = Control<QLabel>("SiteKeyringLabel");
    EXPECT_TRUE(line->isVisibleTo(FDialog.get()));
    EXPECT_TRUE(line->text().contains(QStringLiteral("org.freedesktop.secrets"))) << line->text().toStdString();
    // The note is how the run remembers the failure: it lives in the fixture, outside the dialog,
    // so the next dialog finds it filled and does not ask again.
    EXPECT_EQ(FKeyringNote, FSecrets.UnavailableReason);

    Click("NewSiteButton");
    Type("SiteNameEdit", "b");
    Type("SiteHostEdit", "b.example.net");
    Type("SiteUserEdit", "bob");
    Type("SitePasswordEdit", "pw-b");
    Click("SiteSaveButton");
    EXPECT_EQ(SavedNames(), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(FileBytes().find("pw-b"), std::string::npos);
    EXPECT_EQ(FSecrets.Calls, 1);

    // A second dialog of the run tells it again in its line, without asking the keyring.
    Open();
    EXPECT_TRUE(Control<QLabel>("SiteKeyringLabel")->isVisibleTo(FDialog.get()));
    Select(1);
    Type("SitePasswordEdit", "pw-typed");
    Click("SiteConnectButton");
    EXPECT_EQ(FSecrets.Calls, 1);
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    ASSERT_TRUE(FDialog->ChosenSite());
    EXPECT_EQ(FDialog->ChosenSite()->Name, "b");
    // The typed password reaches the caller although it could not be stored, and the next check
    // makes sure that Connect, which also saves, did not write it to the file.
    EXPECT_EQ(FDialog->ChosenPassword(), std::optional<std::string>("pw-typed"));
    EXPECT_EQ(FileBytes().find("pw-typed"), std::string::npos);
}

// Close with changes not saved asks: save and close, drop them and close, or stay.
struct TCloseCase {
    const char* Name;
    QMessageBox::StandardButton Answer;
    // Saved says whether the change is in the file afterwards, Closed whether the dialog is gone.
    // Cancel is the answer that gives neither.
    bool Saved;
    bool Closed;
};

class SiteManagerCloseTest : public SiteManagerDialogTest, public ::testing::WithParamInterface<TCloseCase> { };

// Two rounds: the first closes an unchanged dialog and expects no question, the second changes the
// user and answers the question with the row's button. The dialog is shown in both, as isVisible
// tells nothing about one that never was.
TEST_P(SiteManagerCloseTest, CloseAsksAboutChangesNotSaved)
{
    const TCloseCase& row = GetParam();
    FStore.Save({ Site("a") });
    Open();
    FDialog->show();
    // Nothing changed yet: no question (one would be answered, and counted, rather than wait).
    int unasked = 0;
    // A message box runs an event loop of its own and would block the test, so the answer is
    // queued before the close. The zero timer fires in whichever loop runs next, the box's or the
    // one below.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++unasked;
            box->button(QMessageBox::Discard)->click();
        }
    });
    FDialog->reject();
    // Lets the timer fire here, where no box is open. Left pending, it would fire inside the
    // second round's question and answer that with Discard.
    QApplication::processEvents();
    EXPECT_EQ(unasked, 0);
    EXPECT_FALSE(FDialog->isVisible());
    Open();
    FDialog->show();
    Type("SiteUserEdit", "changed");
    int questions = 0;
    // If no box opens, this timer does not run during the click and `questions` stays 0, so the
    // count below catches a question that was never asked.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ++questions;
        box->button(row.Answer)->click();
    });
    Click("SiteCloseButton");
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(FStore.Find("a")->User, row.Saved ? "changed" : "alice");
    EXPECT_EQ(FDialog->isVisible(), !row.Closed);
}

INSTANTIATE_TEST_SUITE_P(Answers, SiteManagerCloseTest,
    ::testing::Values(TCloseCase { "Save", QMessageBox::Save, true, true },
        TCloseCase { "Discard", QMessageBox::Discard, false, true },
        TCloseCase { "Cancel", QMessageBox::Cancel, false, false }),
    [](const auto& info) { return std::string(info.param.Name); });

// Connect works as Save and then accept: the folder typed here is in both the chosen site and the
// file. The password was not typed; it comes from the keyring by way of the dialog's field.
TEST_F(SiteManagerDialogTest, ConnectSavesAndHandsOverTheSiteWithItsPassword)
{
    FStore.Save({ Site("a"), Site("b") });
    FSecrets.Passwords = { { "b", "pw-b" } };
    Open();
    Select(1);
    Type("SiteRemoteFolderEdit", "/pub");
    Click("SiteConnectButton");
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    ASSERT_TRUE(FDialog->ChosenSite());
    EXPECT_EQ(FDialog->ChosenSite()->Name, "b");
    EXPECT_EQ(FDialog->ChosenSite()->RemoteFolder, "/pub");
    EXPECT_EQ(FStore.Find("b")->RemoteFolder, "/pub");
    EXPECT_EQ(FDialog->ChosenPassword(), std::optional<std::string>("pw-b"));

    // A site without a password hands over none: the window's field is used as typed.
    Open();
    Select(0);
    Click("SiteConnectButton");
    ASSERT_TRUE(FDialog->ChosenSite());
    // nullopt, not an empty string: it tells the window that there is no password from the dialog,
    // which differs from a password that is empty.
    EXPECT_EQ(FDialog->ChosenPassword(), std::nullopt);
}

// --- the window --------------------------------------------------------------------

class SiteWindowTest : public TWindowTest {
protected:
    static TFtpServerFixture& Server() { return TFtpServerFixture::Shared(); }

    // The base class makes the window first, and its keyring is replaced before any site is
    // connected, so these tests do not touch the desktop's real one.
    void SetUp() override
    {
        TWindowTest::SetUp();
        UseFakeKeyring();
    }
    // The raw pointer is taken before the move, which empties the unique_ptr. The window owns the
    // store from then on, so FSecrets is good only while that window lives; a test that opens
    // another window has to call this again to have a keyring it can inspect.
    void UseFakeKeyring()
    {
        auto secrets = std::make_unique<TFakeSecretStore>();
        FSecrets = secrets.get();
        FWindow->SetSecretStore(std::move(secrets));
    }
    // A new store on the window's own file for each call, so that a test sees what the window
    // wrote and not a copy it loaded earlier.
    TNySiteStore Store() const { return TNySiteStore(FWindow->SitesFileName().toStdString()); }
    // The name is also the key for the password in the keyring and for Find, so a test that
    // changes it has to change it in all three places. With no `remoteFolder` the site has no
    // start folder of its own.
    TNySite ServerSite(const std::string& remoteFolder = {}) const
    {
        TNySite site;
        site.Name = "test server";
        site.Host = "127.0.0.1";
        site.Port = Server().Port();
        site.User = TFtpServerFixture::User();
        site.RemoteFolder = remoteFolder;
        return site;
    }
    std::string Panel3() const { return Control<QLabel>("Panel3")->text().toStdString(); }
    // Cuts the folder out of the label. The prefix is 22 characters, so in "Current directory is:
    // /start  ..." the two spaces are found at 28 and six characters remain, "/start". Without two
    // spaces the rest of the text is taken. A folder name that itself holds two spaces in a row
    // would be cut short.
    std::string ShownFolder() const
    {
        const std::string prefix = "Current directory is: ";
        const std::string text = Panel3();
        const size_t end = text.find("  ", prefix.size());
        return text.substr(prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size());
    }
    // A fatal check in a helper leaves the helper, not the test. If the folder is not listed, the
    // test goes on in the old one and its next check of the folder fails too.
    void OpenFolder(const std::string& name)
    {
        const int row = RowOf(name);
        ASSERT_GE(row, 0) << name;
        SelectRow(row);
        FWindow->DirectoryListBoxDblClick();
    }
    // Looks through the whole folder that holds the window's files, so a new file added there
    // later is covered without a change here.
    void ExpectNoPasswordInAnyFile() const
    {
        EXPECT_EQ(FilesHolding(FIniDir.Path(), TFtpServerFixture::Password()), std::vector<std::string> {});
    }

    TFakeSecretStore* FSecrets = nullptr;
};

// The site's password comes from the keyring: the field's wrong one is never sent.
struct TFolderCase {
    const char* Name;
    // The site's RemoteFolder.
    const char* RemoteFolder;
    // Where the first and the second login land; the user goes into "sub" in between.
    const char* First;
    const char* Second;
};

class SiteWindowFolderTest : public SiteWindowTest, public ::testing::WithParamInterface<TFolderCase> { };

// Connect, move, disconnect, connect again. The first login shows how the site fills the window's
// fields, the disconnect is what stores the folder, and the second login shows which folder wins.
TEST_P(SiteWindowFolderTest, LogsInWithoutTheTypedPasswordAndLandsInTheSiteFolder)
{
    const TFolderCase& row = GetParam();
    // Both places need a "sub": one case starts in "/start", the other in "/", and each goes down
    // one level from there.
    Server().WriteFile("start/sub/file.txt", "x");
    Server().WriteFile("sub/file.txt", "x");
    Store().Save({ ServerSite(row.RemoteFolder) });
    FSecrets->Passwords["test server"] = TFtpServerFixture::Password();
    Control<QLineEdit>("PasswordEdit")->setText(QStringLiteral("wrong"));

    // nullopt says that no password was typed in the dialog, so the window has to ask the keyring,
    // and it must prefer that answer to the "wrong" in its field.
    FWindow->ConnectToSite(*Store().Find("test server"), std::nullopt);
    ASSERT_TRUE(FWindow->NyFTP1()->IsConnected()) << Server().LogText();
    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("DisConnect"));
    EXPECT_EQ(
        Control<QLineEdit>("FtpServerEdit")->text().toStdString(), "127.0.0.1:" + std::to_string(Server().Port()));
    EXPECT_EQ(Control<QLineEdit>("UserIDEdit")->text().toStdString(), TFtpServerFixture::User());
    EXPECT_TRUE(Control<QCheckBox>("UsePassive")->isChecked());
    EXPECT_TRUE(FWindow->NyFTP1()->Passive);
    EXPECT_EQ(ShownFolder(), row.First);
    ASSERT_TRUE(FWindow->ConnectedSite());
    EXPECT_EQ(FWindow->ConnectedSite()->Name, "test server");
    EXPECT_TRUE(FDialogs->Exceptions.empty());

    OpenFolder("sub");
    const std::string left = ShownFolder();
    // The root already ends in a slash, so it is left out when joining: "/" gives "/sub" and not
    // "//sub", while "/start" gives "/start/sub".
    EXPECT_EQ(left, std::string(row.First == std::string("/") ? "" : row.First) + "/sub");
    // The same button disconnects while a session is open, and this is the moment the folder is
    // written to the site.
    Click("ConnectButton");
    EXPECT_FALSE(FWindow->NyFTP1()->IsConnected());
    EXPECT_FALSE(FWindow->ConnectedSite());
    EXPECT_EQ(Store().Find("test server")->LastRemoteFolder, left);

    // The site is loaded again on purpose: the disconnect changed LastRemoteFolder in the file,
    // and a copy from before would still have the old value.
    FWindow->ConnectToSite(*Store().Find("test server"), std::nullopt);
    ASSERT_TRUE(FWindow->NyFTP1()->IsConnected());
    // A site with a RemoteFolder goes there again, although "/start/sub" was remembered; a site
    // without one goes to the remembered "/sub".
    EXPECT_EQ(ShownFolder(), row.Second);
    // The server's log is the proof that the typed password was not tried first and then replaced
    // after a refusal.
    EXPECT_EQ(Server().LogText().find("wrong"), std::string::npos);
    ExpectNoPasswordInAnyFile();
}

INSTANTIATE_TEST_SUITE_P(Folders, SiteWindowFolderTest,
    ::testing::Values(TFolderCase { "RemoteFolderEveryTime", "/start", "/start", "/start" },
        TFolderCase { "LastFolderWithoutOne", "", "/", "/sub" }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SiteWindowTest, TheSitesButtonComesLastAndConnectsFromTheDialog)
{
    QPushButton* sites = Button("SitesButton");
    ASSERT_NE(sites, nullptr);
    EXPECT_EQ(sites->parentWidget()->objectName(), QStringLiteral("Panel1"));
    EXPECT_FALSE(sites->accessibleName().isEmpty());
    // Walks Qt's focus chain from the Abort button and skips widgets that do not take the Tab key,
    // such as labels. The chain is a ring, so the walk does not run off its end.
    QWidget* next = Button("AbortButton");
    do
        next = next->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus));
    EXPECT_EQ(next, sites);

    Server().WriteFile("start/file.txt", "x");
    Store().Save({ ServerSite("/start") });
    FSecrets->Passwords["test server"] = TFtpServerFixture::Password();
    bool answered = false;
    // Queued before the click, because the click does not return until the modal dialog is closed.
    // The timer fires in the dialog's own event loop and presses Connect there.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TSiteManagerDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answered = true;
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("SiteConnectButton")), Qt::LeftButton);
    });
    Click("SitesButton");
    EXPECT_TRUE(answered);
    ASSERT_TRUE(FWindow->NyFTP1()->IsConnected()) << Server().LogText();
    EXPECT_EQ(ShownFolder(), "/start");

    // Closing the window leaves the site too.
    Click("BackButton");
    // The step back to "/" comes first, so that the folder stored at the close differs from the
    // "/start" the site began in. Storing the start folder by mistake would show.
    FWindow->close();
    EXPECT_EQ(Store().Find("test server")->LastRemoteFolder, "/");
    ExpectNoPasswordInAnyFile();
}

// The window's fields as a site fills them; the connect goes to a port that refuses it.
struct TFillCase {
    const char* Name;
    const char* Host;
    TNySiteTls Tls;
    // The host field's text, PORT standing for the site's port.
    const char* Field;
    bool TlsBox;
};

class SiteWindowFillTest : public SiteWindowTest, public ::testing::WithParamInterface<TFillCase> { };

// The connect has to fail, and the fields have to keep what the site put there, so the user can
// correct them and try again. A refused port gives that failure at once and without a server.
TEST_P(SiteWindowFillTest, FillsTheFieldsAsTheSiteSays)
{
    const TFillCase& row = GetParam();
    // The port is held on the address the site names: "::1" starts with a colon and takes the IPv6
    // loopback, the other rows the IPv4 one.
    TRefusedPort refused(row.Host[0] == ':' ? "::1" : "127.0.0.1");
    TNySite site = ServerSite();
    site.Host = row.Host;
    site.Port = refused.Port();
    site.Tls = row.Tls;
    FSecrets->Passwords[site.Name] = "from-keyring";
    FWindow->ConnectToSite(site, std::nullopt);

    std::string field = row.Field;
    // The port is known only at run time, so the table has a marker. Each Field must contain PORT:
    // replace throws if find did not find it.
    field.replace(field.find("PORT"), 4, std::to_string(refused.Port()));
    EXPECT_EQ(Control<QLineEdit>("FtpServerEdit")->text().toStdString(), field);
    EXPECT_EQ(Control<QCheckBox>("UseTLS")->isChecked(), row.TlsBox);
    EXPECT_EQ(Control<QLineEdit>("PasswordEdit")->text(), QStringLiteral("from-keyring"));
    EXPECT_FALSE(FWindow->NyFTP1()->IsConnected());
    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(FDialogs->Exceptions.empty());
}

INSTANTIATE_TEST_SUITE_P(Sites, SiteWindowFillTest,
    ::testing::Values(TFillCase { "Plain", "127.0.0.1", TNySiteTls::None, "127.0.0.1:PORT", false },
        TFillCase { "Explicit", "127.0.0.1", TNySiteTls::Explicit, "127.0.0.1:PORT", true },
        TFillCase { "Implicit", "127.0.0.1", TNySiteTls::Implicit, "ftps://127.0.0.1:PORT", true },
        TFillCase { "V6", "::1", TNySiteTls::None, "[::1]:PORT", false }),
    [](const auto& info) { return std::string(info.param.Name); });

// The host field of a site without a port names none: the TLS mode's own port applies.
TEST(HostFieldTest, ASiteWithoutAPortNamesNoneInTheField)
{
    EXPECT_EQ(HostFieldText("ftp.example.net", 0), "ftp.example.net");
    // The brackets stay even without a port, or the last part of the address could be read as one
    // when the field is parsed again.
    EXPECT_EQ(HostFieldText("::1", 0), "[::1]");
    EXPECT_EQ(HostFieldText("::1", 2121), "[::1]:2121");
    EXPECT_EQ(HostFieldText("ftp.example.net", 2121), "ftp.example.net:2121");
}

// A start folder the server refuses is shown as a failed connect's reason is; the session stays in "/".
TEST_F(SiteWindowTest, ARefusedStartFolderLeavesTheSessionAtTheRoot)
{
    Store().Save({ ServerSite("/no-such-folder") });
    FSecrets->Passwords["test server"] = TFtpServerFixture::Password();
    FWindow->ConnectToSite(*Store().Find("test server"), std::nullopt);
    ASSERT_TRUE(FWindow->NyFTP1()->IsConnected()) << Server().LogText();
    EXPECT_EQ(ShownFolder(), "/");
    // 550 is the server's reply to the folder change, not to the login, so the text stands in the
    // status bar while the session goes on. The enabled Download button below shows that the
    // window treats it as connected.
    EXPECT_TRUE(FWindow->StatusPanelText(1).startsWith(QStringLiteral("550")))
        << FWindow->StatusPanelText(1).toStdString();
    EXPECT_TRUE(FDialogs->Exceptions.empty());
    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("DisConnect"));
    EXPECT_TRUE(Button("DownloadButton")->isEnabled());
}

// Another site's connect leaves the first one where it was.
TEST_F(SiteWindowTest, AnotherConnectLeavesTheSiteConnected)
{
    Server().WriteFile("start/file.txt", "x");
    TNySite other = ServerSite();
    other.Name = "other";
    Store().Save({ ServerSite("/start"), other });
    FSecrets->Passwords
        = { { "test server", TFtpServerFixture::Password() }, { "other", TFtpServerFixture::Password() } };
    // The second ConnectToSite comes without a disconnect in between, so the window has to end the
    // first session itself and store its folder before the new site takes its place.
    FWindow->ConnectToSite(*Store().Find("test server"), std::nullopt);
    ASSERT_EQ(ShownFolder(), "/start");
    FWindow->ConnectToSite(*Store().Find("other"), std::nullopt);
    ASSERT_TRUE(FWindow->NyFTP1()->IsConnected());
    EXPECT_EQ(FWindow->ConnectedSite()->Name, "other");
    EXPECT_EQ(ShownFolder(), "/");
    EXPECT_EQ(Store().Find("test server")->LastRemoteFolder, "/start");
    // This site is still connected, and its folder is written when it is left, so nothing is
    // stored for it yet.
    EXPECT_EQ(Store().Find("other")->LastRemoteFolder, "");
}

// Without a keyring the password field is used as typed.
TEST_F(SiteWindowTest, WithoutAKeyringThePasswordFieldIsUsedAsTyped)
{
    Store().Save({ ServerSite() });
    FSecrets->Unavailable = true;
    Control<QLineEdit>("PasswordEdit")->setText(QString::fromLatin1(TFtpServerFixture::Password()));
    FWindow->ConnectToSite(*Store().Find("test server"), std::nullopt);
    ASSERT_TRUE(FWindow->NyFTP1()->IsConnected()) << Server().LogText();
    // One failed call is enough for the window to know. The second connect uses the field again
    // and leaves the count at 1.
    EXPECT_EQ(FSecrets->Calls, 1);
    Click("ConnectButton");
    FWindow->ConnectToSite(*Store().Find("test server"), std::nullopt);
    ASSERT_TRUE(FWindow->NyFTP1()->IsConnected());
    // Not asked again in this run.
    EXPECT_EQ(FSecrets->Calls, 1);
    ExpectNoPasswordInAnyFile();
}

// A site without a user logs in as anonymous, whatever the fields held.
TEST_F(SiteWindowTest, ASiteWithoutAUserLogsInAnonymously)
{
    TNySite site = ServerSite();
    site.User.clear();
    // Active mode too, so the check on Passive below shows that the value came from the site and
    // not from a default.
    site.Passive = false;
    Store().Save({ site });
    Control<QLineEdit>("UserIDEdit")->setText(QStringLiteral("tester"));
    Control<QLineEdit>("PasswordEdit")->setText(QStringLiteral("wrong"));
    FWindow->ConnectToSite(site, std::nullopt);
    ASSERT_TRUE(FWindow->NyFTP1()->IsConnected()) << Server().LogText();
    EXPECT_EQ(FWindow->NyFTP1()->User, "anonymous");
    EXPECT_FALSE(FWindow->NyFTP1()->Passive);
    // Without a user there is no password to look up, so the keyring is not asked at all and the
    // desktop has no reason to prompt for it.
    EXPECT_EQ(FSecrets->Calls, 0);
}

// A plain connect after a site's is no site's: nothing is remembered for the site.
TEST_F(SiteWindowTest, APlainConnectLeavesTheSite)
{
    Server().WriteFile("start/file.txt", "x");
    Store().Save({ ServerSite("/start") });
    FSecrets->Passwords["test server"] = TFtpServerFixture::Password();
    FWindow->ConnectToSite(*Store().Find("test server"), std::nullopt);
    ASSERT_TRUE(FWindow->NyFTP1()->IsConnected());
    // Two clicks on one button: the first ends the site's session and stores "/start", the second
    // connects with the fields as the site left them, but no longer on the site's behalf.
    Click("ConnectButton");
    Click("ConnectButton");
    ASSERT_TRUE(FWindow->NyFTP1()->IsConnected());
    EXPECT_FALSE(FWindow->ConnectedSite());
    EXPECT_EQ(ShownFolder(), "/");
    Click("ConnectButton");
    // The plain session ended in "/". Had the window still held the site, this disconnect would
    // have replaced "/start" with it.
    EXPECT_EQ(Store().Find("test server")->LastRemoteFolder, "/start");
}

// Settings are written when a window closes and read when the next opens over the same folder. The
// test goes round twice, the second time with the values turned back, so that an unticked box is
// shown to be stored too and not merely left out.
TEST_F(SiteWindowTest, RemembersTheSettingsForTheNextWindow)
{
    Control<QLineEdit>("UserIDEdit")->setText(QStringLiteral("bob"));
    Control<QLineEdit>("PasswordEdit")->setText(QStringLiteral("bobs-secret"));
    Control<QCheckBox>("UsePassive")->setChecked(true);
    FWindow->setGeometry(40, 50, 640, 480);
    QApplication::processEvents();
    auto* splitter = Control<QSplitter>("Splitter1");
    splitter->setSizes({ 200, 150 });
    // Read back rather than assumed: QSplitter shares out the space it really has, so the sizes
    // need not be 200 and 150. The events processed above let the new geometry take effect first.
    const QList<int> sizes = splitter->sizes();
    FWindow->close();
    // Only a connect that stands writes the host.
    const std::string ini = ReadWholeFile(FWindow->IniFileName().toStdString());
    EXPECT_EQ(ini.find("FTPHOST"), std::string::npos) << ini;
    EXPECT_EQ(FilesHolding(FIniDir.Path(), "bobs-secret"), std::vector<std::string> {});

    OpenWindow();
    QApplication::processEvents();
    EXPECT_EQ(Control<QLineEdit>("UserIDEdit")->text(), QStringLiteral("bob"));
    // The password is the one field here that must not come back, and the search above has already
    // shown that it was not written.
    EXPECT_NE(Control<QLineEdit>("PasswordEdit")->text(), QStringLiteral("bobs-secret"));
    EXPECT_TRUE(Control<QCheckBox>("UsePassive")->isChecked());
    EXPECT_TRUE(FWindow->NyFTP1()->Passive);
    EXPECT_EQ(FWindow->geometry(), QRect(40, 50, 640, 480));
    EXPECT_EQ(Control<QSplitter>("Splitter1")->sizes(), sizes);

    // And the other way back.
    Control<QLineEdit>("UserIDEdit")->setText(QStringLiteral("anonymous"));
    Control<QCheckBox>("UsePassive")->setChecked(false);
    FWindow->close();
    OpenWindow();
    EXPECT_EQ(Control<QLineEdit>("UserIDEdit")->text(), QStringLiteral("anonymous"));
    EXPECT_FALSE(Control<QCheckBox>("UsePassive")->isChecked());
}

// A maximized window comes back maximized, and goes back to the place it had before.
TEST_F(SiteWindowTest, AMaximizedWindowComesBackMaximized)
{
    // Set before maximizing, so that the window has a normal place to go back to. Two things have
    // to be stored, the maximized state and this place; the geometry of the maximized window would
    // lose the second.
    FWindow->setGeometry(30, 40, 500, 400);
    FWindow->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(FWindow->isMaximized());
    FWindow->close();
    OpenWindow();
    QApplication::processEvents();
    EXPECT_TRUE(FWindow->isMaximized());
    FWindow->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(FWindow->geometry(), QRect(30, 40, 500, 400));
}

// A place no screen shows any more is not taken: the window would open out of sight.
TEST_F(SiteWindowTest, APlaceOffEveryScreenIsNotTaken)
{
    const std::string ini = FWindow->IniFileName().toStdString();
    // Written straight into the ini file, as a window closed on a screen since removed would have
    // left it. The window opened next reads these keys.
    for (const auto& [key, value] : { std::pair { "WindowLeft", "90000" }, std::pair { "WindowTop", "90000" },
             std::pair { "WindowWidth", "600" }, std::pair { "WindowHeight", "400" } })
        TIniFile(ini).WriteString("Server", key, value);
    OpenWindow();
    // Size and place are judged apart: 600 by 400 is still good and is taken, while the position
    // is dropped.
    EXPECT_EQ(FWindow->size(), QSize(600, 400));
    EXPECT_LT(FWindow->x(), 90000);
    EXPECT_LT(FWindow->y(), 90000);
}

// The window's own file dialogs keep their folder in FtpHost.ini, for the next window too.
TEST_F(SiteWindowTest, TheUploadDialogStartsWhereTheLastOneWasLeft)
{
    // A home of its own, since the first dialog starts there; the tester's real one would make the
    // expected folder depend on the machine.
    TTempDir home("nyftp-home");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home.Path().string()));
    const fs::path upload = FLocal / "dialog-folder.txt";
    std::ofstream(upload) << "folder";
    std::vector<std::string> started;
    // Makes a window with no dialogs handed in, so that it uses its real Qt ones. FDialogs is
    // cleared first because the scripted dialogs it points to go away with the old window. Fields
    // are filled by hand, as the new window has no password to start with.
    auto openQtWindow = [&] {
        FDialogs = nullptr;
        FWindow = std::make_unique<TfrmMain>(nullptr, QString::fromStdString(FIniDir.Path().string()));
        FWindow->show();
        Control<QLineEdit>("FtpServerEdit")->setText(QStringLiteral("127.0.0.1:%1").arg(Server().Port()));
        Control<QLineEdit>("UserIDEdit")->setText(QString::fromLatin1(TFtpServerFixture::User()));
        Control<QLineEdit>("PasswordEdit")->setText(QString::fromLatin1(TFtpServerFixture::Password()));
        Click("ConnectButton");
        ASSERT_TRUE(FWindow->NyFTP1()->IsConnected());
    };
    // Notes the folder in which the file dialog started, then chooses the file or cancels. The
    // answer is queued before the click, which does not return while the dialog is open.
    auto uploadAnswering = [&](bool choose) {
        QTimer::singleShot(0, [&, choose] {
            auto* dialog = FWindow->findChild<QFileDialog*>(QStringLiteral("UploadOpenDialog1"));
            ASSERT_NE(dialog, nullptr);
            started.push_back(dialog->directory().absolutePath().toStdString());
            if (choose)
                dialog->selectFile(QString::fromStdString(upload.string()));
            if (choose)
                static_cast<QDialog*>(dialog)->accept();
            else
                dialog->reject();
        });
        Click("UploadButton");
    };
    // A fatal failure in a lambda leaves just the lambda; this wrapper passes it on, so the test
    // does not go on with a window that is not connected.
    ASSERT_NO_FATAL_FAILURE(openQtWindow());
    uploadAnswering(true);
    EXPECT_EQ(Server().ReadFile("dialog-folder.txt"), "folder");
    EXPECT_EQ(
        TIniFile(FWindow->IniFileName().toStdString()).ReadString("Server", "LastFolder", ""), FLocal.Path().string());
    ASSERT_NO_FATAL_FAILURE(openQtWindow());
    // Cancelled, since this dialog is opened just to see where it starts: in the folder that the
    // first window stored as LastFolder.
    uploadAnswering(false);
    qputenv("HOME", oldHome);
    EXPECT_EQ(started, (std::vector<std::string> { home.Path().string(), FLocal.Path().string() }));

    // The file dialogs' own splitters are Qt's business: only the window's are remembered.
    FWindow->close();
    // Takes the part before "State=" from each line that has it, so "Splitter1State=..." gives
    // "Splitter1". The expected list is complete and in file order, so a key written for a
    // splitter inside a file dialog would make it longer.
    std::istringstream ini(ReadWholeFile(FWindow->IniFileName().toStdString()));
    std::vector<std::string> states;
    for (std::string line; std::getline(ini, line);)
        if (const size_t end = line.find("State="); end != std::string::npos)
            states.push_back(line.substr(0, end));
    EXPECT_EQ(states, (std::vector<std::string> { "Splitter1", "PaneSplitter" }));
}

// --- the file dialogs' folder ----------------------------------------------------------

class FileDialogFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        FParent = std::make_unique<QWidget>();
        // The two functions take the place of the window's ini file: the first gives the
        // remembered folder, the second stores a new one. Both work on FRemembered, which a test
        // can thus set beforehand and read afterwards.
        FDialogs = std::make_unique<TQtWindowDialogs>(
            FParent.get(), [this] { return FRemembered; }, [this](const std::string& folder) { FRemembered = folder; });
        FOldHome = qgetenv("HOME");
        qputenv("HOME", QByteArray::fromStdString(FHome.Path().string()));
        // The working folder is neither home nor the remembered one.
        FOldWorking = fs::current_path();
        fs::current_path(FWorking.Path());
    }
    void TearDown() override
    {
        // Done here and not left to the members' destructors: the process has to be out of
        // FWorking before that folder goes away.
        fs::current_path(FOldWorking);
        qputenv("HOME", FOldHome);
    }

    // Runs `choose` while the dialog of that name is answered with `file` (a name in the folder
    // shown when empty); the folder the dialog started in.
    QString Answer(const char* dialogName, const std::string& file, const std::function<void()>& choose)
    {
        // The timer's function holds references to locals of Answer. They are still alive when it
        // runs, because `choose` opens a modal dialog whose event loop fires the timer, and
        // returns after the dialog is answered.
        QString started;
        QTimer::singleShot(0, [&] {
            auto* dialog = FParent->findChild<QFileDialog*>(QLatin1String(dialogName));
            ASSERT_NE(dialog, nullptr);
            started = dialog->directory().absolutePath();
            if (!file.empty())
                dialog->selectFile(QString::fromStdString(file));
            // QFileDialog's own accept, through the public one of QDialog.
            static_cast<QDialog*>(dialog)->accept();
        });
        choose();
        return started;
    }

    // Three separate folders, so the folder a dialog starts in tells where it came from: home, the
    // working folder or the one last used.
    TTempDir FHome { "nyftp-home" };
    TTempDir FWorking { "nyftp-working" };
    TTempDir FFiles { "nyftp-files" };
    QByteArray FOldHome;
    fs::path FOldWorking;
    std::string FRemembered;
    std::unique_ptr<QWidget> FParent;
    std::unique_ptr<TQtWindowDialogs> FDialogs;
};

// Three dialogs in a row, each depending on the one before: nothing remembered gives home, the
// chosen file's folder is then used by the save dialog, and a folder that no longer exists falls
// back to home.
TEST_F(FileDialogFolderTest, StartsAtHomeThenInTheFolderLastChosen)
{
    const fs::path upload = FFiles / "upload.txt";
    // The file has to exist, as the dialog for opening does not accept one that is missing.
    std::ofstream(upload) << "x";
    std::optional<std::string> chosen;
    const QString first = Answer("UploadOpenDialog1", upload.string(), [&] {
        const std::vector<std::string> files = FDialogs->ChooseOpenFiles();
        chosen = files.empty() ? std::nullopt : std::optional<std::string>(files.front());
    });
    EXPECT_EQ(first.toStdString(), FHome.Path().string());
    EXPECT_EQ(chosen, upload.string());
    // The folder is remembered, not the file: the path without "upload.txt".
    EXPECT_EQ(FRemembered, FFiles.Path().string());

    // The save dialog starts there too, its name field preset with the base name.
    const QString second = Answer("SaveDialog1", "", [&] { chosen = FDialogs->ChooseSaveFile("remote.bin"); });
    EXPECT_EQ(second.toStdString(), FFiles.Path().string());
    EXPECT_EQ(chosen, (FFiles / "remote.bin").string());

    // A remembered folder that is gone gives home again.
    FRemembered = (FFiles / "gone").string();
    const QString third = Answer("SaveDialog1", "", [&] { chosen = FDialogs->ChooseSaveFile("remote.bin"); });
    EXPECT_EQ(third.toStdString(), FHome.Path().string());
    EXPECT_EQ(chosen, (FHome / "remote.bin").string());
}

TEST_F(FileDialogFolderTest, ACancelledDialogRemembersNothing)
{
    // Set beforehand, so that a cancel which cleared or replaced the remembered folder would be
    // seen; an empty start value would hide the first of these.
    FRemembered = FFiles.Path().string();
    QTimer::singleShot(0, [&] { FParent->findChild<QFileDialog*>(QStringLiteral("UploadOpenDialog1"))->reject(); });
    EXPECT_EQ(FDialogs->ChooseOpenFiles(), std::vector<std::string> {});
    EXPECT_EQ(FRemembered, FFiles.Path().string());
}
}
