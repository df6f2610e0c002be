// The main window driven through its controls against a real FTP server
// (pyftpdlib) or a scripted peer on 127.0.0.1, on Qt's offscreen platform.

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "AwkwardTree.h"
#include "BytePattern.h"
#include "FtpScript.h"
#include "FtpServerFixture.h"
#include "IniFile.h"
#include "MainForm.h"
#include "NyAntiFreeze.h"
#include "NyFTP.h"
#include "NyListing.h"
#include "NyLogDebug.h"
#include "NyMessagePump.h"
#include "RefusedPort.h"
#include "ScriptedPeer.h"
#include "TempDir.h"
#include "UnansweredPort.h"
#include "VirtualDisplay.h"
#include "VsftpdFixture.h"
#include "WindowTest.h"
#include "WindowTestSupport.h"

namespace {
namespace fs = std::filesystem;

class MainFormTest : public TWindowTest {
protected:
    static TFtpServerFixture& Server() { return TFtpServerFixture::Shared(); }

    QString Panel3() const { return Control<QLabel>("Panel3")->text(); }

    void ConnectTo(uint16_t port, const std::string& user = TFtpServerFixture::User(),
        const std::string& password = TFtpServerFixture::Password())
    {
        ConnectToHost("127.0.0.1", port, user, password);
    }
    void ConnectToHost(const std::string& host, uint16_t port, const std::string& user = TFtpServerFixture::User(),
        const std::string& password = TFtpServerFixture::Password())
    {
        // The host field names the port: an IPv6 literal in brackets.
        const std::string address = host.find(':') == std::string::npos ? host : "[" + host + "]";
        ConnectToField(address + ":" + std::to_string(port), user, password);
    }
    void ConnectToField(const std::string& field, const std::string& user = TFtpServerFixture::User(),
        const std::string& password = TFtpServerFixture::Password())
    {
        Control<QLineEdit>("FtpServerEdit")->setText(QString::fromStdString(field));
        Control<QLineEdit>("UserIDEdit")->setText(QString::fromStdString(user));
        Control<QLineEdit>("PasswordEdit")->setText(QString::fromStdString(password));
        Click("ConnectButton");
    }
    void ConnectToServer() { ConnectTo(Server().Port()); }

    // The row that a LIST answer holding `line` gives.
    void AddListingLine(const std::string& line)
    {
        TNyListingEntry entry;
        if (!TNyListing::ParseLine(line, entry))
            entry.RawLine = line;
        Model()->Append(entry);
        Model()->Publish(false);
    }

    bool CommandPanelEnabled() const
    {
        for (const char* name : { "DownloadButton", "UploadButton", "DeleteButton", "BackButton" })
            if (!Button(name)->isEnabled())
                return false;
        return true;
    }
    bool CommandPanelDisabled() const
    {
        for (const char* name : { "DownloadButton", "UploadButton", "DeleteButton", "BackButton" })
            if (Button(name)->isEnabled())
                return false;
        return true;
    }
    bool TraceContains(const QString& text) const
    {
        for (int row = 0; row < Trace()->count(); ++row)
            if (Trace()->item(row)->text().contains(text))
                return true;
        return false;
    }
    // Rows of the trace that are exactly `line`.
    int TraceCount(const char* line) const
    {
        int count = 0;
        for (int row = 0; row < Trace()->count(); ++row)
            count += Trace()->item(row)->text() == QLatin1String(line) ? 1 : 0;
        return count;
    }
    fs::path IniFile() const { return fs::path(FWindow->IniFileName().toStdString()); }
    // A failure that ends the download at once, as the last of its tries does.
    void TurnRetriesOff() const { TIniFile(IniFile().string()).WriteString("Server", "Retries", "0"); }

    // Runs `action` with each line the trace log hands to the window, after the window's own handler:
    // the moment the command of that line went out or its reply came.
    void OnLogLine(std::function<void(const std::string&)> action)
    {
        FWindow->NyLogDebug1()->OnLogItem = [this, action](TComponent* sender, std::string& text) {
            FWindow->NyLogDebug1LogItem(sender, text);
            action(text);
        };
    }

    // Runs `action` at every work event of the window's FTP component, after the window's own handler.
    void OnEveryWork(std::function<void(TWorkMode, int64_t)> action)
    {
        TNyFTP* ftp = FWindow->NyFTP1();
        ftp->OnWork = [this, action](TComponent* sender, TWorkMode mode, int64_t count) {
            FWindow->NyFTP1Work(sender, mode, count);
            action(mode, count);
        };
    }
};

// The listing of "/" as the window asks for it after a login or an upload: `command` is "list"
// or "MLSD"; `control` is the index of the control connection.
void ScriptListing(
    TScriptedPeer& peer, const std::string& listing, bool passive, const std::string& command, size_t control = 0)
{
    peer.ExpectLine("CWD /")
        .Send("250 ok\r\n")
        .ExpectLine("type A")
        .Send("200 ascii\r\n")
        .ExpectLine("PWD")
        .Send("257 \"/\"\r\n");
    TFtpScript::OpenData(peer, passive, command).Send(listing).Close().Use(control).Send("226 done\r\n");
}

// A login of "tester" that needs no password, FEAT answered with `features`, then the first listing.
void ScriptLogin(TScriptedPeer& peer, const std::string& listing, bool passive = true,
    const std::string& features = FtpFeaturesWithoutMlst, const std::string& command = "list")
{
    TFtpScript::Login(peer, { .User = "tester", .NoPassword = true, .Features = features });
    ScriptListing(peer, listing, passive, command);
}

TEST_F(MainFormTest, StartsWithTheStoredLayout)
{
    EXPECT_EQ(FWindow->windowTitle(), QStringLiteral("FTP Client Demo"));
    struct TControlCase {
        const char* Name;
        const char* Parent;
        const char* Text;
    };
    const TControlCase controls[] = {
        { "Label1", "Panel1", "FTP host name" },
        { "FtpServerEdit", "Panel1", "FTPHOST" },
        { "ConnectButton", "Panel1", "Connect" },
        { "UsePassive", "Panel1", "Use passive Transfer" },
        { "Label2", "Panel1", "User name" },
        { "Label3", "Panel1", "Password" },
        { "UserIDEdit", "Panel1", "anonymous" },
        { "TraceCheckBox", "Panel1", "Connection trace" },
        { "Panel3", "Panel1", "Current directory is: " },
        { "DownloadButton", "CommandPanel", "Download" },
        { "UploadButton", "CommandPanel", "Upload" },
        { "DeleteButton", "CommandPanel", "Delete" },
        { "BackButton", "CommandPanel", "Back" },
        { "AbortButton", "CommandPanel", "Abort" },
    };
    for (const TControlCase& row : controls) {
        QWidget* control = Control<QWidget>(row.Name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parentWidget()->objectName(), QLatin1String(row.Parent)) << row.Name;
        QVariant text = control->property("text");
        EXPECT_EQ(text.toString(), QLatin1String(row.Text)) << row.Name;
    }
    EXPECT_EQ(Control<QLineEdit>("PasswordEdit")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(Control<QLineEdit>("PasswordEdit")->text().contains(QLatin1Char('@')));
    EXPECT_TRUE(Control<QCheckBox>("TraceCheckBox")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>("UsePassive")->isChecked());
    EXPECT_TRUE(Button("ConnectButton")->isDefault());
    EXPECT_FALSE(Button("AbortButton")->isVisible());
    EXPECT_TRUE(CommandPanelDisabled());
    EXPECT_TRUE(Button("AbortButton")->isEnabled());

    // From the top down: Panel1, CommandPanel, the listing, the splitter handle, the trace, the status bar.
    EXPECT_EQ(Control<QWidget>("CommandPanel")->y(), Control<QWidget>("Panel1")->geometry().bottom() + 1);
    // The listing shares the splitter's upper part with the local pane, to its right, under its filter.
    EXPECT_EQ(Listing()->parentWidget()->objectName(), QLatin1String("RemotePane"));
    EXPECT_EQ(Listing()->parentWidget()->parentWidget()->objectName(), QLatin1String("PaneSplitter"));
    EXPECT_EQ(Listing()->parentWidget()->parentWidget()->parentWidget()->objectName(), QLatin1String("Splitter1"));
    EXPECT_LT(Listing()->mapTo(FWindow.get(), QPoint()).y(), Trace()->mapTo(FWindow.get(), QPoint()).y());
    QStatusBar* statusBar = Control<QStatusBar>("StatusBar1");
    EXPECT_EQ(statusBar->geometry().bottom(), FWindow->height() - 1);

    QProgressBar* progress = Control<QProgressBar>("ProgressBar1");
    EXPECT_EQ(progress->parentWidget(), statusBar);
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 100);
    EXPECT_GE(Control<QLabel>("StatusBar1Panel1")->width(), 50);

    // Tab order: the two lists, then Panel1's controls, then the command buttons.
    const char* tabOrder[] = { "DirectoryListBox", "DebugListBox", "FtpServerEdit", "UserIDEdit", "PasswordEdit",
        "ConnectButton", "TraceCheckBox", "UsePassive", "UseTLS", "DownloadButton", "UploadButton", "DeleteButton",
        "BackButton", "AbortButton" };
    QWidget* widget = Listing();
    for (size_t i = 1; i < std::size(tabOrder); ++i) {
        do
            widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus));
        EXPECT_EQ(widget->objectName(), QLatin1String(tabOrder[i]));
    }
}

// What a screen reader (or a test over the accessibility bus) finds each control by: its own
// caption, a text field its label's, a list or bar a name of its own.
TEST_F(MainFormTest, EveryControlHasAnAccessibleName)
{
    const std::pair<const char*, const char*> names[] = { { "FtpServerEdit", "FTP host name" },
        { "UserIDEdit", "User name" }, { "PasswordEdit", "Password" }, { "ConnectButton", "Connect" },
        { "UsePassive", "Use passive Transfer" }, { "UseTLS", "TLS" }, { "TraceCheckBox", "Connection trace" },
        { "DownloadButton", "Download" }, { "UploadButton", "Upload" }, { "DeleteButton", "Delete" },
        { "BackButton", "Back" }, { "AbortButton", "Abort" }, { "DirectoryListBox", "Remote files" },
        { "DebugListBox", "Trace" }, { "ProgressBar1", "Transfer progress" }, { "StatusBar1", "Status" } };
    for (const auto& [control, name] : names) {
        SCOPED_TRACE(control);
        QWidget* widget = FWindow->findChild<QWidget*>(QLatin1String(control));
        ASSERT_NE(widget, nullptr);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), QLatin1String(name));
    }
}

TEST_F(MainFormTest, CreatesTheComponentsWithTheirStoredSettings)
{
    TNyFTP* ftp = FWindow->NyFTP1();
    EXPECT_EQ(ftp->Intercept(), FWindow->NyLogDebug1());
    EXPECT_TRUE(ftp->InterceptEnabled());
    EXPECT_EQ(ftp->SocksInfo().Version, svNoSocks);
    EXPECT_EQ(ftp->User, "anonymous");
    EXPECT_NE(ftp->Password.find('@'), std::string::npos);
    EXPECT_EQ(ftp->Port, 21);
    EXPECT_FALSE(ftp->Passive);
    EXPECT_EQ(ftp->TransferType(), ftBinary);
    EXPECT_FALSE(ftp->IsLoading());

    TNyLogDebug* log = FWindow->NyLogDebug1();
    EXPECT_FALSE(log->LogTime);
    EXPECT_EQ(log->Target(), ltDebugOutput);
    EXPECT_TRUE(log->Active());

    TNyAntiFreeze* antiFreeze = FWindow->NyAntiFreeze1();
    EXPECT_EQ(GlobalAntiFreeze, antiFreeze);
    EXPECT_FALSE(antiFreeze->OnlyWhenIdle);
    EXPECT_NE(TNyMessagePump::Current(), nullptr);

    // All three share one owner, which the window holds.
    ASSERT_NE(ftp->Owner(), nullptr);
    EXPECT_EQ(log->Owner(), ftp->Owner());
    EXPECT_EQ(antiFreeze->Owner(), ftp->Owner());
    EXPECT_EQ(ftp->Owner()->ComponentCount(), 3);
}

TEST_F(MainFormTest, ConnectListsTheRootAndRemembersOnlyTheHost)
{
    Server().WriteFile("root-file.txt", "x");
    Server().WriteFile("pub/inner.txt", "y");
    EXPECT_FALSE(fs::exists(IniFile()));
    ConnectToServer();

    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("DisConnect"));
    EXPECT_TRUE(Button("ConnectButton")->isDefault());
    EXPECT_EQ(Panel3(), QStringLiteral("Current directory is: /              Remote system is  UNIX Type: L8"));
    EXPECT_GE(RowOf("root-file.txt"), 0);
    EXPECT_GE(RowOf("pub"), 0);
    EXPECT_EQ(CurrentRow(), -1);
    EXPECT_TRUE(CommandPanelEnabled());
    EXPECT_FALSE(Button("AbortButton")->isVisible());
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Transfer complete."));
    EXPECT_TRUE(FWindow->StatusPanelText(0).isEmpty());
    EXPECT_TRUE(FDialogs->Exceptions.empty());

    // The trace holds the status reports and the traffic, with the password masked.
    EXPECT_TRUE(TraceContains(QStringLiteral("Connected.")));
    EXPECT_TRUE(TraceContains(QStringLiteral("Sent: user tester<EOL>")));
    // The whole line: the mask stands in for every byte of the password and nothing else.
    EXPECT_EQ(TraceCount("Sent: pass ***<EOL>"), 1);
    for (int row = 0; row < Trace()->count(); ++row)
        if (Trace()->item(row)->text().startsWith(QStringLiteral("Sent: pass"))) {
            EXPECT_EQ(Trace()->item(row)->text(), QStringLiteral("Sent: pass ***<EOL>"));
        }
    EXPECT_TRUE(TraceContains(QStringLiteral("Recv: 230")));
    EXPECT_FALSE(TraceContains(QString::fromLatin1(TFtpServerFixture::Password())));
    EXPECT_EQ(Trace()->currentRow(), Trace()->count() - 1);

    // The host field as typed, port included.
    const std::string field = "127.0.0.1:" + std::to_string(Server().Port());
    ASSERT_TRUE(fs::exists(IniFile()));
    EXPECT_EQ(ReadWholeFile(IniFile()), "[Server]\nFTPHOST=" + field + "\n");

    // The next start reads the host back.
    FWindow.reset();
    OpenWindow();
    EXPECT_EQ(Control<QLineEdit>("FtpServerEdit")->text().toStdString(), field);
}

TEST_F(MainFormTest, FailedLoginLeavesConnectAndWritesNoHost)
{
    ConnectTo(Server().Port(), TFtpServerFixture::User(), "wrong-password");
    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(Button("ConnectButton")->isDefault());
    EXPECT_TRUE(Button("ConnectButton")->isEnabled());
    EXPECT_FALSE(FWindow->NyFTP1()->IsConnected());
    EXPECT_TRUE(CommandPanelDisabled());
    EXPECT_FALSE(fs::exists(IniFile()));
    // The reason shows only in the trace: no message box.
    EXPECT_TRUE(TraceContains(QStringLiteral("Recv: 530")));
    EXPECT_FALSE(TraceContains(QStringLiteral("wrong-password")));
    EXPECT_TRUE(FDialogs->Exceptions.empty());
}

TEST_F(MainFormTest, FailedFirstListingLeavesDisconnectNotDefault)
{
    TScriptedPeer peer;
    TFtpScript::Login(peer, { .User = "tester" })
        .ExpectLine("CWD /")
        .Send("250 ok\r\n")
        .ExpectLine("type A")
        .Send("200 ascii\r\n")
        .ExpectLine("PWD")
        .Send("257 \"/\" is current\r\n")
        .ExpectLinePrefix("PORT ")
        .Send("200 port\r\n")
        .ExpectLine("list")
        .Send("550 listing refused\r\n");
    peer.Start();
    ConnectTo(peer.Port());
    EXPECT_TRUE(peer.Finished()) << peer.Error();

    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("Disconnect"));
    EXPECT_FALSE(Button("ConnectButton")->isDefault());
    EXPECT_TRUE(FWindow->NyFTP1()->IsConnected());
    EXPECT_TRUE(CommandPanelEnabled());
    EXPECT_EQ(Panel3(), QStringLiteral("Current directory is: /              Remote system is  UNIX Type: L8"));
    EXPECT_FALSE(fs::exists(IniFile()));
    EXPECT_TRUE(FDialogs->Exceptions.empty());
}

TEST_F(MainFormTest, WalksIntoADirectoryAndBack)
{
    Server().WriteFile("walk/inner.txt", "inner");
    ConnectToServer();
    SelectRow(RowOf("walk"));
    EXPECT_EQ(Button("DownloadButton")->text(), QStringLiteral("Change dir"));
    DoubleClickRow(RowOf("walk"));
    EXPECT_TRUE(FDialogs->Exceptions.empty());
    EXPECT_TRUE(Panel3().startsWith(QStringLiteral("Current directory is: /walk              Remote system is ")));
    EXPECT_GE(RowOf("inner.txt"), 0);
    EXPECT_EQ(RowOf("walk"), -1);
    EXPECT_TRUE(CommandPanelEnabled());
    // The new listing has no current row, so the button offers a download again.
    EXPECT_EQ(Button("DownloadButton")->text(), QStringLiteral("Download"));
    EXPECT_EQ(CurrentRow(), -1);

    SelectRow(RowOf("inner.txt"));
    EXPECT_EQ(Button("DownloadButton")->text(), QStringLiteral("Download"));
    Click("BackButton");
    EXPECT_TRUE(Panel3().startsWith(QStringLiteral("Current directory is: /              Remote system is ")));
    EXPECT_GE(RowOf("walk"), 0);
    EXPECT_TRUE(TraceContains(QStringLiteral("Sent: CWD ..<EOL>")));
    EXPECT_TRUE(FDialogs->Exceptions.empty());
}

TEST_F(MainFormTest, RefusedDirectoryChangeIsShownAndKeepsTheList)
{
    ConnectToServer();
    int rows = Rows();
    AddListingLine("drwxr-xr-x 2 ftp ftp 4096 Jan 01 12:00 no-such-dir");
    DoubleClickRow(Rows() - 1);
    ASSERT_EQ(FDialogs->Exceptions.size(), 1u);
    EXPECT_NE(FDialogs->Exceptions[0].find("550"), std::string::npos) << FDialogs->Exceptions[0];
    EXPECT_EQ(Rows(), rows + 1);
    EXPECT_TRUE(CommandPanelEnabled());
}

TEST_F(MainFormTest, UnreadableListingLineShowsRangeCheckError)
{
    ConnectToServer();
    AddListingLine("");
    SelectRow(Rows() - 1);
    ASSERT_EQ(FDialogs->Exceptions.size(), 1u);
    EXPECT_EQ(FDialogs->Exceptions[0], "Range check error");
    EXPECT_TRUE(CommandPanelEnabled());
}

class MainFormTransferTest : public MainFormTest, public ::testing::WithParamInterface<bool> { };

TEST_P(MainFormTransferTest, DownloadsByteExact)
{
    const std::string bytes = TBytePattern::Bytes(0, 3 * 1024 * 1024 + 17);
    Server().WriteFile("down.bin", bytes);
    Control<QCheckBox>("UsePassive")->setChecked(GetParam());
    ASSERT_EQ(FWindow->NyFTP1()->Passive, GetParam());
    ConnectToServer();
    const fs::path target = FLocal / "saved.bin";
    FDialogs->SaveAnswers.push_back(target.string());
    std::vector<QString> speedTexts;
    int maximum = -1;
    bool abortShown = false;
    bool panelDisabled = false;
    OnEveryWork([&](TWorkMode mode, int64_t) {
        EXPECT_EQ(mode, wkRead);
        speedTexts.push_back(FWindow->StatusPanelText(1));
        maximum = Control<QProgressBar>("ProgressBar1")->maximum();
        abortShown = Button("AbortButton")->isVisible();
        panelDisabled = CommandPanelDisabled();
    });
    DoubleClickRow(RowOf("down.bin"));

    EXPECT_TRUE(FDialogs->Exceptions.empty());
    ASSERT_EQ(FDialogs->SavePresets, std::vector<std::string> { "down.bin" });
    EXPECT_EQ(ReadWholeFile(target), bytes);
    ASSERT_FALSE(speedTexts.empty());
    const std::regex speed("Download speed [0-9]+\\.[0-9][0-9] KB/s");
    for (const QString& text : speedTexts)
        EXPECT_TRUE(std::regex_match(text.toStdString(), speed)) << text.toStdString();
    EXPECT_EQ(maximum, static_cast<int>(bytes.size()));
    EXPECT_TRUE(abortShown);
    EXPECT_TRUE(panelDisabled);
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Transfer complete."));
    EXPECT_EQ(Control<QProgressBar>("ProgressBar1")->value(), 0);
    EXPECT_FALSE(Button("AbortButton")->isVisible());
    EXPECT_TRUE(CommandPanelEnabled());
    EXPECT_TRUE(TraceContains(QStringLiteral("Sent: SIZE down.bin<EOL>")));
    EXPECT_TRUE(TraceContains(QStringLiteral("Sent: retr down.bin<EOL>")));
}

TEST_P(MainFormTransferTest, UploadsByteExactUnderTheFileName)
{
    const std::string bytes = TBytePattern::Bytes(0, 2 * 1024 * 1024 + 5);
    const fs::path source = FLocal / "up load.bin";
    WriteWholeFile(source, bytes);
    Control<QCheckBox>("UsePassive")->setChecked(GetParam());
    ConnectToServer();
    FDialogs->OpenAnswers.push_back(source.string());
    bool sawWrite = false;
    OnEveryWork([&](TWorkMode mode, int64_t) {
        sawWrite = sawWrite || mode == wkWrite;
        if (mode == wkWrite) {
            EXPECT_TRUE(FWindow->StatusPanelText(1).startsWith(QStringLiteral("Upload speed ")));
        }
    });
    Click("UploadButton");

    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_TRUE(sawWrite);
    EXPECT_EQ(Server().ReadFile("up load.bin"), bytes);
    EXPECT_TRUE(TraceContains(QStringLiteral("Sent: STOR up load.bin<EOL>")));
    EXPECT_GE(RowOf("up load.bin"), 0);
    EXPECT_TRUE(CommandPanelEnabled());
}

// A target shorter than the remote file: Resume sends REST with its size and appends the rest.
TEST_P(MainFormTransferTest, ResumesAShorterTargetByteExact)
{
    const std::string bytes = TBytePattern::Bytes(0, 3 * 1024 * 1024 + 17);
    const size_t partial = 1024 * 1024 + 3;
    Server().WriteFile("resume.bin", bytes);
    Control<QCheckBox>("UsePassive")->setChecked(GetParam());
    ConnectToServer();
    const fs::path target = FLocal / "resume.bin";
    WriteWholeFile(target, bytes.substr(0, partial));
    FDialogs->SaveAnswers.push_back(target.string());
    FDialogs->ResumeAnswers.push_back(TResumeChoice::Resume);
    int maximum = -1;
    OnEveryWork([&](TWorkMode, int64_t) { maximum = Control<QProgressBar>("ProgressBar1")->maximum(); });
    DoubleClickRow(RowOf("resume.bin"));

    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    ASSERT_EQ(FDialogs->ResumeQuestions.size(), 1u);
    EXPECT_EQ(FDialogs->ResumeQuestions[0].FileName, target.string());
    EXPECT_EQ(FDialogs->ResumeQuestions[0].LocalSize, static_cast<int64_t>(partial));
    EXPECT_EQ(FDialogs->ResumeQuestions[0].RemoteSize, static_cast<int64_t>(bytes.size()));
    EXPECT_TRUE(FDialogs->ReplaceQuestions.empty());
    EXPECT_EQ(ReadWholeFile(target), bytes);
    // Nothing but the target: the rest went straight into it.
    EXPECT_EQ(std::distance(fs::directory_iterator(FLocal.Path()), fs::directory_iterator()), 1);
    const std::string rest = "REST " + std::to_string(partial);
    EXPECT_EQ(TraceCount(("Sent: " + rest + "<EOL>").c_str()), 1);
    EXPECT_NE(Server().LogText().find(rest), std::string::npos) << Server().LogText();
    EXPECT_EQ(maximum, static_cast<int>(bytes.size() - partial));
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Transfer complete."));
    EXPECT_TRUE(CommandPanelEnabled());
}

INSTANTIATE_TEST_SUITE_P(Modes, MainFormTransferTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Passive" : "Active"; });

// --- a download target that exists ----------------------------------------------

struct TExistingTargetCase {
    const char* Name;
    // Bytes of the remote file the target holds (its first ones), or more than all of them.
    size_t LocalSize;
    std::optional<TResumeChoice> ResumeAnswer; // asked only of a shorter target
    bool ReplaceAnswer; // asked of any other
    // The target afterwards: the remote file, or as it was.
    bool Replaced;
};

void PrintTo(const TExistingTargetCase& row, std::ostream* out)
{
    *out << row.Name;
}

class MainFormExistingTargetTest : public MainFormTest, public ::testing::WithParamInterface<TExistingTargetCase> { };

TEST_P(MainFormExistingTargetTest, AsksAndReplacesOrLeavesIt)
{
    const TExistingTargetCase& row = GetParam();
    const std::string bytes = TBytePattern::Bytes(0, 100 * 1024);
    Server().WriteFile("there.bin", bytes);
    ConnectToServer();
    const fs::path target = FLocal / "there.bin";
    // Bytes that differ from the remote file's, so that a replace shows.
    const std::string before(row.LocalSize, 'L');
    WriteWholeFile(target, before);
    FDialogs->SaveAnswers.push_back(target.string());
    if (row.ResumeAnswer)
        FDialogs->ResumeAnswers.push_back(*row.ResumeAnswer);
    FDialogs->ReplaceAnswers.push_back(row.ReplaceAnswer);
    DoubleClickRow(RowOf("there.bin"));

    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_EQ(FDialogs->ResumeQuestions.size(), row.ResumeAnswer ? 1u : 0u);
    EXPECT_EQ(FDialogs->ReplaceQuestions.size(), row.ResumeAnswer ? 0u : 1u);
    EXPECT_EQ(ReadWholeFile(target), row.Replaced ? bytes : before);
    EXPECT_EQ(std::distance(fs::directory_iterator(FLocal.Path()), fs::directory_iterator()), 1);
    EXPECT_EQ(TraceCount("Sent: retr there.bin<EOL>"), row.Replaced ? 1 : 0);
    EXPECT_FALSE(TraceContains(QStringLiteral("Sent: REST")));
    // A file left as it was is no transfer to report, least of all the listing's "Transfer complete.".
    EXPECT_EQ(FWindow->StatusPanelText(1), row.Replaced ? QStringLiteral("Transfer complete.") : QString());
    EXPECT_TRUE(CommandPanelEnabled());
}

INSTANTIATE_TEST_SUITE_P(Targets, MainFormExistingTargetTest,
    ::testing::Values(TExistingTargetCase { "ShorterReplaced", 1000, TResumeChoice::Replace, false, true },
        TExistingTargetCase { "ShorterCancelled", 1000, TResumeChoice::Cancel, true, false },
        TExistingTargetCase { "EmptyReplaced", 0, TResumeChoice::Replace, false, true },
        TExistingTargetCase { "EqualReplaced", 100 * 1024, std::nullopt, true, true },
        TExistingTargetCase { "EqualCancelled", 100 * 1024, std::nullopt, false, false },
        TExistingTargetCase { "LongerReplaced", 100 * 1024 + 1, std::nullopt, true, true },
        TExistingTargetCase { "LongerCancelled", 100 * 1024 + 1, std::nullopt, false, false }),
    [](const ::testing::TestParamInfo<TExistingTargetCase>& info) { return info.param.Name; });

// The SIZE, REST and retr of a resume on a scripted server, after `ScriptLogin` and the listing.
struct TResumeScriptCase {
    const char* Name;
    const char* SizeReply;
    // Empty: no REST is expected (no question was asked).
    const char* RestLine;
    const char* RestReply;
    // Sent on the data connection after "150"; empty: no retr is expected.
    std::string Data;
    bool Passive;
    // The target's bytes afterwards; what panel 1 shows (a part of it); whether a box showed.
    std::string After;
    const char* Panel;
    bool Box;
    // The server closes the control connection after the data instead of answering 226.
    bool ServerGone = false;
};

void PrintTo(const TResumeScriptCase& row, std::ostream* out)
{
    *out << row.Name;
}

class MainFormResumeScriptTest : public MainFormTest, public ::testing::WithParamInterface<TResumeScriptCase> { };

// Partial target "0123456789" (10 bytes) of a 20-byte remote file, answered Resume.
TEST_P(MainFormResumeScriptTest, EndsAsTheServerAnswers)
{
    const TResumeScriptCase& row = GetParam();
    const std::string listing = "-rw-r--r-- 1 ftp ftp 20 Jan 01 12:00 part.bin\r\n";
    TScriptedPeer peer;
    ScriptLogin(peer, listing, row.Passive);
    peer.ExpectLine("type I").Send("200 binary\r\n").ExpectLine("SIZE part.bin").Send(row.SizeReply);
    TFtpScript::DataPort(peer, row.Passive);
    if (!std::string_view(row.RestLine).empty())
        peer.ExpectLine(row.RestLine).Send(row.RestReply);
    if (!row.Data.empty()) {
        peer.ExpectLine("retr part.bin").Send("150 here\r\n");
        TFtpScript::DataConnection(peer, row.Passive).Send(row.Data).Close().Use(0);
        if (row.ServerGone)
            peer.Close();
        else
            peer.Send("226 done\r\n");
    }
    peer.Start();
    TurnRetriesOff();
    Control<QCheckBox>("UsePassive")->setChecked(row.Passive);
    ConnectTo(peer.Port());
    ASSERT_EQ(Button("ConnectButton")->text(), QStringLiteral("DisConnect"));
    const fs::path target = FLocal / "part.bin";
    WriteWholeFile(target, "0123456789");
    FDialogs->SaveAnswers.push_back(target.string());
    FDialogs->ResumeAnswers.push_back(TResumeChoice::Resume);
    DoubleClickRow(RowOf("part.bin"));
    EXPECT_TRUE(peer.Finished()) << peer.Error();

    EXPECT_EQ(ReadWholeFile(target), row.After);
    EXPECT_EQ(FDialogs->ResumeQuestions.size(), std::string_view(row.RestLine).empty() ? 0u : 1u);
    const QString panel = FWindow->StatusPanelText(1);
    EXPECT_TRUE(panel.contains(QLatin1String(row.Panel))) << panel.toStdString();
    EXPECT_EQ(FDialogs->Exceptions.size(), row.Box ? 1u : 0u);
    // A resume that ended at the wrong size says so in the trace as well.
    if (!row.Box && panel != QLatin1String("Transfer complete.")) {
        EXPECT_EQ(TraceCount(panel.toStdString().c_str()), 1);
    }
    EXPECT_EQ(FWindow->NyFTP1()->IsConnected(), !row.ServerGone);
    EXPECT_EQ(CommandPanelEnabled(), !row.ServerGone);
}

INSTANTIATE_TEST_SUITE_P(Replies, MainFormResumeScriptTest,
    ::testing::Values(TResumeScriptCase { "RestAcceptedPassive", "213 20\r\n", "REST 10", "350 restarting\r\n",
                          "abcdefghij", true, "0123456789abcdefghij", "Transfer complete.", false },
        TResumeScriptCase { "RestAcceptedActive", "213 20\r\n", "REST 10", "350 restarting\r\n", "abcdefghij", false,
            "0123456789abcdefghij", "Transfer complete.", false },
        TResumeScriptCase { "RestRefused", "213 20\r\n", "REST 10", "502 REST not implemented\r\n", "", true,
            "0123456789", "502", true },
        // Short of the size, as a download from the start: the same words, the bytes kept to be resumed.
        TResumeScriptCase { "EndsShort", "213 20\r\n", "REST 10", "350 restarting\r\n", "abcde", true,
            "0123456789abcde", "Download incomplete: 15 of 20 bytes, kept as ", false },
        // Longer than the size: the file grew on the server, and all it sent came, as a download from the start.
        TResumeScriptCase { "EndsLong", "213 20\r\n", "REST 10", "350 restarting\r\n", "abcdefghijKL", true,
            "0123456789abcdefghijKL", "Transfer complete.", false },
        // What came before the server went is kept, to be resumed from there.
        TResumeScriptCase { "ServerGone", "213 20\r\n", "REST 10", "350 restarting\r\n", "abcde", true,
            "0123456789abcde", "Connection Closed Gracefully", true, true },
        // Without a size there is nothing to resume against: the download replaces the file.
        TResumeScriptCase { "SizeRefused", "550 no size\r\n", "", "", "abcdefghijklmnopqrst", true,
            "abcdefghijklmnopqrst", "Transfer complete.", false }),
    [](const ::testing::TestParamInfo<TResumeScriptCase>& info) { return info.param.Name; });

// A download that ends with 226 short of the size SIZE gave is no whole file either; without
// retries (a retry would go on from the part) it stays as the part.
TEST_F(MainFormTest, ShortDownloadIsKeptAsPart)
{
    TurnRetriesOff();
    TScriptedPeer peer;
    ScriptLogin(peer, "-rw-r--r-- 1 ftp ftp 20 Jan 01 12:00 short.bin\r\n");
    peer.ExpectLine("type I").Send("200 binary\r\n").ExpectLine("SIZE short.bin").Send("213 20\r\n");
    TFtpScript::OpenData(peer, true, "retr short.bin").Send("0123456789").Close().Use(0).Send("226 done\r\n");
    peer.Start();
    Control<QCheckBox>("UsePassive")->setChecked(true);
    ConnectTo(peer.Port());
    const fs::path target = FLocal / "short.bin";
    FDialogs->SaveAnswers.push_back(target.string());
    DoubleClickRow(RowOf("short.bin"));

    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(ReadIfThere(FLocal / "short.bin.part"), "0123456789");
    EXPECT_EQ(FWindow->StatusPanelText(1),
        QString::fromStdString("Download incomplete: 10 of 20 bytes, kept as " + target.string() + ".part"));
    EXPECT_TRUE(CommandPanelEnabled());
}

// A partial beside the target is what the Resume question is about; Replace downloads the whole
// file, which then takes the target's name, and the partial goes.
TEST_F(MainFormTest, ReplacedPartialGoesWithTheWholeDownload)
{
    const std::string bytes = TBytePattern::Bytes(0, 200 * 1024);
    Server().WriteFile("replaced-part.bin", bytes);
    ConnectToServer();
    const fs::path target = FLocal / "replaced-part.bin";
    const fs::path partial = FLocal / "replaced-part.bin.part";
    WriteWholeFile(partial, bytes.substr(0, 1000));
    FDialogs->SaveAnswers.push_back(target.string());
    FDialogs->ResumeAnswers.push_back(TResumeChoice::Replace);
    DoubleClickRow(RowOf("replaced-part.bin"));

    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    ASSERT_EQ(FDialogs->ResumeQuestions.size(), 1u);
    EXPECT_EQ(FDialogs->ResumeQuestions[0].FileName, partial.string());
    EXPECT_TRUE(ReadIfThere(target) == bytes);
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(TraceContains(QStringLiteral("Sent: REST")));
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Transfer complete."));
}

TEST_F(MainFormTest, CancelledDialogsSendNothing)
{
    Server().WriteFile("keep.txt", "keep");
    ConnectToServer();
    int traceRows = Trace()->count();
    DoubleClickRow(RowOf("keep.txt"));
    Click("UploadButton");
    EXPECT_EQ(FDialogs->SavePresets.size(), 1u);
    EXPECT_EQ(FDialogs->OpenRequests, 1);
    EXPECT_EQ(Trace()->count(), traceRows);
    EXPECT_TRUE(CommandPanelEnabled());
    EXPECT_TRUE(FDialogs->Exceptions.empty());
}

TEST_F(MainFormTest, SaveDialogIsPresetWithTheBaseNameOnly)
{
    ConnectToServer();
    struct TPresetCase {
        const char* Line;
        const char* Preset;
    };
    const TPresetCase cases[] = {
        { "-rw-r--r-- 1 ftp ftp 5 Jan 01 12:00 ../../outside/name.txt", "name.txt" },
        { "-rw-r--r-- 1 ftp ftp 5 Jan 01 12:00 /etc/passwd", "passwd" },
        { "-rw-r--r-- 1 ftp ftp 5 Jan 01 12:00 ..", "" },
    };
    for (const TPresetCase& row : cases) {
        AddListingLine(row.Line);
        DoubleClickRow(Rows() - 1);
        ASSERT_FALSE(FDialogs->SavePresets.empty());
        EXPECT_EQ(FDialogs->SavePresets.back(), row.Preset) << row.Line;
    }
    EXPECT_TRUE(FDialogs->Exceptions.empty());
}

struct TDeleteCase {
    const char* Name;
    bool Directory;
    const char* Command;
};

void PrintTo(const TDeleteCase& row, std::ostream* out)
{
    *out << row.Name;
}

class MainFormDeleteTest : public MainFormTest, public ::testing::WithParamInterface<TDeleteCase> { };

TEST_P(MainFormDeleteTest, DeletesTheSelectedEntry)
{
    const TDeleteCase& row = GetParam();
    if (row.Directory)
        fs::create_directories(Server().PathOf(row.Name));
    else
        Server().WriteFile(row.Name, "doomed");
    ConnectToServer();
    SelectRow(RowOf(row.Name));
    Click("DeleteButton");
    EXPECT_TRUE(FDialogs->Exceptions.empty());
    EXPECT_FALSE(fs::exists(Server().PathOf(row.Name)));
    EXPECT_EQ(RowOf(row.Name), -1);
    EXPECT_TRUE(TraceContains(QString::fromLatin1(row.Command)));
    EXPECT_TRUE(CommandPanelEnabled());
}

INSTANTIATE_TEST_SUITE_P(Entries, MainFormDeleteTest,
    ::testing::Values(TDeleteCase { "doomed.txt", false, "Sent: DELE doomed.txt<EOL>" },
        TDeleteCase { "doomed-dir", true, "Sent: RMD doomed-dir<EOL>" }),
    [](const ::testing::TestParamInfo<TDeleteCase>& info) { return info.param.Directory ? "Directory" : "File"; });

TEST_F(MainFormTest, RefusedDeleteIsShownAndEnablesThePanel)
{
    Server().WriteFile("full-dir/content.txt", "stays");
    ConnectToServer();
    // Listed as a file, the directory gets DELE, which the server refuses.
    AddListingLine("-rw-r--r-- 1 ftp ftp 5 Jan 01 12:00 full-dir");
    SelectRow(Rows() - 1);
    Click("DeleteButton");
    ASSERT_EQ(FDialogs->Exceptions.size(), 1u);
    EXPECT_NE(FDialogs->Exceptions[0].find("550"), std::string::npos) << FDialogs->Exceptions[0];
    EXPECT_TRUE(fs::exists(Server().PathOf("full-dir/content.txt")));
    EXPECT_TRUE(CommandPanelEnabled());
}

TEST_F(MainFormTest, AbortedDownloadEndsQuietlyWithAPartialFile)
{
    const std::string bytes = TBytePattern::Bytes(0, 64 * 1024 * 1024);
    Server().WriteFile("big.bin", bytes);
    ConnectToServer();
    const fs::path target = FLocal / "partial.bin";
    FDialogs->SaveAnswers.push_back(target.string());
    bool clicked = false;
    OnEveryWork([&](TWorkMode, int64_t count) {
        if (!clicked && count > 0) {
            clicked = true;
            Click("AbortButton");
        }
    });
    DoubleClickRow(RowOf("big.bin"));

    EXPECT_TRUE(clicked);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    // What came is kept beside the target, to be resumed; the target's name is for whole files.
    EXPECT_FALSE(fs::exists(target));
    const fs::path partial = FLocal / "partial.bin.part";
    ASSERT_TRUE(fs::exists(partial));
    const std::string received = ReadWholeFile(partial);
    EXPECT_GT(received.size(), 0u);
    EXPECT_LT(received.size(), bytes.size());
    EXPECT_TRUE(TBytePattern::Matches(0, received.data(), received.size()));
    EXPECT_TRUE(TraceContains(QString::fromStdString(
        "Download incomplete: " + std::to_string(received.size()) + " of " + std::to_string(bytes.size()) + " bytes")));
    EXPECT_TRUE(TraceContains(QStringLiteral("Sent: ABOR<EOL>")));
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Transfer aborted."));
    EXPECT_FALSE(Button("AbortButton")->isVisible());
    EXPECT_TRUE(CommandPanelEnabled());
    // The control connection goes on.
    Click("BackButton");
    EXPECT_TRUE(FDialogs->Exceptions.empty());
    EXPECT_TRUE(FWindow->NyFTP1()->IsConnected());
}

// The upload's data connection closes under it: the user's own Abort, no error to show; the
// listing is read again, with what the server kept.
TEST_F(MainFormTest, AbortedUploadEndsQuietlyAndListsAgain)
{
    const fs::path source = FLocal / "abort-up.bin";
    WriteWholeFile(source, TBytePattern::Bytes(0, 64 * 1024 * 1024));
    ConnectToServer();
    FDialogs->OpenAnswers.push_back(source.string());
    bool clicked = false;
    OnEveryWork([&](TWorkMode mode, int64_t count) {
        if (!clicked && mode == wkWrite && count > 0) {
            clicked = true;
            Click("AbortButton");
        }
    });
    const int listings = TraceCount("Sent: MLSD<EOL>");
    Click("UploadButton");

    EXPECT_TRUE(clicked);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Transfer aborted."));
    EXPECT_EQ(TraceCount("Sent: MLSD<EOL>") - listings, 1);
    EXPECT_GE(RowOf("abort-up.bin"), 0);
    EXPECT_FALSE(Button("AbortButton")->isVisible());
    EXPECT_TRUE(CommandPanelEnabled());
    EXPECT_TRUE(FWindow->NyFTP1()->IsConnected());
}

// A download that stalls after its first bytes is aborted from the window's timer, inside the
// data connection's wait: its close is the user's doing, no error, in either mode.
class MainFormStalledDownloadTest : public MainFormTest, public ::testing::WithParamInterface<bool> { };

TEST_P(MainFormStalledDownloadTest, AbortEndsItQuietly)
{
    const bool passive = GetParam();
    TScriptedPeer peer;
    ScriptLogin(peer, "-rw-r--r-- 1 ftp ftp 5000000 Jan 01 12:00 stall.bin\r\n", passive);
    peer.ExpectLine("type I").Send("200 binary\r\n").ExpectLine("SIZE stall.bin").Send("213 5000000\r\n");
    TFtpScript::OpenData(peer, passive, "retr stall.bin").SendPattern(100000).Use(0).ExpectLine("ABOR");
    peer.Send("426 aborted\r\n226 abort done\r\n").ExpectLine("CWD ..").Send("250 ok\r\n").ReadUntilClose();
    peer.Start();
    Control<QCheckBox>("UsePassive")->setChecked(passive);
    ConnectTo(peer.Port());
    ASSERT_EQ(Button("ConnectButton")->text(), QStringLiteral("DisConnect"));
    FDialogs->SaveAnswers.push_back((FLocal / "stall.bin").string());
    bool clicked = false;
    OnEveryWork([&](TWorkMode, int64_t count) {
        if (!clicked && count >= 100000) {
            clicked = true;
            Click("AbortButton");
        }
    });
    DoubleClickRow(RowOf("stall.bin"));

    EXPECT_TRUE(clicked);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Transfer aborted."));
    EXPECT_EQ(ReadIfThere(FLocal / "stall.bin.part").size(), 100000u);
    EXPECT_TRUE(FWindow->NyFTP1()->IsConnected());
    EXPECT_TRUE(CommandPanelEnabled());
    // The session is in step: the next command gets its own reply (the listing after it is not scripted).
    FWindow->NyFTP1()->ChangeRemoteDir("..");
    FWindow->NyFTP1()->CloseConnection();
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

INSTANTIATE_TEST_SUITE_P(Modes, MainFormStalledDownloadTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Passive" : "Active"; });

TEST_F(MainFormTest, DisconnectDuringATransferAbortsItFirst)
{
    Server().WriteFile("long.bin", TBytePattern::Bytes(0, 64 * 1024 * 1024));
    ConnectToServer();
    FDialogs->SaveAnswers.push_back((FLocal / "long.bin").string());
    bool clicked = false;
    OnEveryWork([&](TWorkMode, int64_t count) {
        if (!clicked && count > 0) {
            clicked = true;
            Click("ConnectButton");
        }
    });
    DoubleClickRow(RowOf("long.bin"));

    EXPECT_TRUE(clicked);
    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(Button("ConnectButton")->isDefault());
    EXPECT_FALSE(FWindow->NyFTP1()->IsConnected());
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(Panel3(), QStringLiteral("Current directory is: "));
    EXPECT_TRUE(TraceContains(QStringLiteral("Sent: ABOR<EOL>")));
    EXPECT_TRUE(TraceContains(QStringLiteral("Sent: Quit<EOL>")));
    EXPECT_FALSE(Button("AbortButton")->isVisible());
    // The user ended the session: the transfer cut short is no error to show.
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_TRUE(CommandPanelDisabled());
    // What came is kept as NAME.part, and the status bar says so.
    EXPECT_FALSE(fs::exists(FLocal / "long.bin"));
    const int64_t received = static_cast<int64_t>(ReadIfThere(FLocal / "long.bin.part").size());
    EXPECT_GT(received, 0);
    EXPECT_TRUE(FWindow->StatusPanelText(1).startsWith(QString::fromStdString(
        "Download incomplete: " + std::to_string(received) + " of " + std::to_string(64 * 1024 * 1024) + " bytes")))
        << FWindow->StatusPanelText(1).toStdString();
}

TEST_F(MainFormTest, DisconnectClearsTheWindow)
{
    ConnectToServer();
    Click("ConnectButton");
    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(Button("ConnectButton")->isDefault());
    EXPECT_FALSE(FWindow->NyFTP1()->IsConnected());
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(CommandPanelDisabled());
    EXPECT_EQ(Panel3(), QStringLiteral("Current directory is: "));
    EXPECT_TRUE(TraceContains(QStringLiteral("Sent: Quit<EOL>")));
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Disconnected."));
}

// With no transfer running there is nothing to abort: the session ends with Quit alone.
TEST_F(MainFormTest, IdleDisconnectSendsNoAbort)
{
    TScriptedPeer peer;
    ScriptLogin(peer, "-rw-r--r-- 1 ftp ftp 5 Jan 01 12:00 idle.txt\r\n");
    peer.ExpectLine("Quit").Send("221 bye\r\n").ReadUntilClose();
    peer.Start();
    Control<QCheckBox>("UsePassive")->setChecked(true);
    ConnectTo(peer.Port());
    ASSERT_EQ(Button("ConnectButton")->text(), QStringLiteral("DisConnect"));
    Click("ConnectButton");

    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(peer.Received(), std::string());
    EXPECT_EQ(peer.Transcript(0).find("ABOR"), std::string::npos) << peer.Transcript(0);
    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
}

// --- an idle session ---------------------------------------------------------

struct TIdleCase {
    const char* Name;
    // The KeepAlive line of FtpHost.ini.
    const char* KeepAlive;
    bool StaysLoggedIn;
};

class MainFormIdleTest : public MainFormTest, public ::testing::WithParamInterface<TIdleCase> { };

// A server that ends silent sessions: the window's NOOP keeps its session; without it the server's
// close shows in the status bar, no error box, and the next action logs in again and goes on.
TEST_P(MainFormIdleTest, IdleSessionIsKeptOrTakenUpAgain)
{
    const TIdleCase& row = GetParam();
    constexpr int IdleSeconds = 2;
    TVsftpdFixture server(TVsftpdFixture::Host(), TVsftpdTLS::None, IdleSeconds);
    server.WriteFile("idle/kept.txt", "kept");
    TIniFile(IniFile().string()).WriteString("Server", "KeepAlive", row.KeepAlive);
    ConnectTo(server.Port(), TVsftpdFixture::User(), TVsftpdFixture::Password());
    ASSERT_EQ(Button("ConnectButton")->text(), QStringLiteral("DisConnect"));
    DoubleClickRow(RowOf("idle"));
    ASSERT_TRUE(Panel3().startsWith(QStringLiteral("Current directory is: /idle "))) << Panel3().toStdString();
    int keepAlive = 0;
    socklen_t length = sizeof keepAlive;
    ASSERT_EQ(getsockopt(FWindow->NyFTP1()->Binding().Socket(), SOL_SOCKET, SO_KEEPALIVE, &keepAlive, &length), 0);
    EXPECT_NE(keepAlive, 0);

    const QString closed = QStringLiteral("Connection closed by the server while idle.");
    if (row.StaysLoggedIn) {
        // A few times the server's limit without a click.
        QTest::qWait(3 * IdleSeconds * 1000);
        EXPECT_TRUE(FWindow->NyFTP1()->IsConnected());
        EXPECT_GE(TraceCount("Sent: NOOP<EOL>"), 2);
        EXPECT_FALSE(TraceContains(QStringLiteral("421")));
    } else {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return FWindow->StatusPanelText(1) == closed; }, TWindowTest::DeadlineMs / 2));
        EXPECT_EQ(TraceCount("Sent: NOOP<EOL>"), 0);
        EXPECT_TRUE(TraceContains(QStringLiteral("Recv: 421")));
        EXPECT_FALSE(FWindow->NyFTP1()->IsConnected());
        EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("Connect"));
        // What the listing showed stays, for the next action to go on from.
        EXPECT_GE(RowOf("kept.txt"), 0);
        EXPECT_TRUE(CommandPanelEnabled());
    }
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];

    Model()->Clear();
    QTest::keyClick(Listing(), Qt::Key_F5);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_TRUE(FWindow->NyFTP1()->IsConnected());
    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("DisConnect"));
    EXPECT_TRUE(Panel3().startsWith(QStringLiteral("Current directory is: /idle "))) << Panel3().toStdString();
    EXPECT_GE(RowOf("kept.txt"), 0);
    EXPECT_EQ(TraceCount("Sent: CWD /idle<EOL>"), row.StaysLoggedIn ? 0 : 1);
    EXPECT_TRUE(CommandPanelEnabled());
}

INSTANTIATE_TEST_SUITE_P(KeepAlive, MainFormIdleTest,
    ::testing::Values(TIdleCase { "NoopEverySecond", "1", true }, TIdleCase { "Off", "0", false }),
    [](const ::testing::TestParamInfo<TIdleCase>& info) { return info.param.Name; });

// The NOOP is one more operation: none goes out while a transfer runs, however long it is silent.
TEST_F(MainFormTest, KeepAliveWaitsForTheRunningTransfer)
{
    TIniFile(IniFile().string()).WriteString("Server", "KeepAlive", "1");
    TScriptedPeer peer;
    ScriptLogin(peer, "-rw-r--r-- 1 ftp ftp 4 Jan 01 12:00 slow.bin\r\n");
    peer.ExpectLine("type I").Send("200 binary\r\n").ExpectLine("SIZE slow.bin").Send("213 4\r\n");
    TFtpScript::OpenData(peer, true, "retr slow.bin")
        .Send("ab")
        .Wait(2500)
        .Send("cd")
        .Close()
        .Use(0)
        .Send("226 done\r\n");
    peer.ExpectLine("NOOP").Send("200 NOOP ok\r\n").ExpectLine("Quit").ReadUntilClose();
    peer.Start();
    Control<QCheckBox>("UsePassive")->setChecked(true);
    ConnectTo(peer.Port());
    const fs::path target = FLocal / "slow.bin";
    FDialogs->SaveAnswers.push_back(target.string());
    DoubleClickRow(RowOf("slow.bin"));
    EXPECT_EQ(ReadIfThere(target), "abcd");
    EXPECT_EQ(TraceCount("Sent: NOOP<EOL>"), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return TraceContains(QStringLiteral("Recv: 200 NOOP ok")); }, TWindowTest::DeadlineMs / 2));
    Click("ConnectButton");

    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
}

// An Abort that comes when the transfer has brought its last bytes finds nothing left to abort:
// the next transfer runs whole.
TEST_F(MainFormTest, LateAbortLeavesTheNextTransferAlone)
{
    const std::string first = TBytePattern::Bytes(0, 256 * 1024);
    const std::string second = TBytePattern::Bytes(0, 16 * 1024 * 1024);
    Server().WriteFile("first.bin", first);
    Server().WriteFile("second.bin", second);
    ConnectToServer();
    FDialogs->SaveAnswers.push_back((FLocal / "first.bin").string());
    FDialogs->SaveAnswers.push_back((FLocal / "second.bin").string());
    bool clicked = false;
    OnEveryWork([&](TWorkMode, int64_t count) {
        if (!clicked && count == static_cast<int64_t>(first.size())) {
            clicked = true;
            Click("AbortButton");
        }
    });
    DoubleClickRow(RowOf("first.bin"));
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(ReadWholeFile(FLocal / "first.bin") == first);
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Transfer complete."));
    DoubleClickRow(RowOf("second.bin"));

    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_TRUE(ReadWholeFile(FLocal / "second.bin") == second);
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Transfer complete."));
    EXPECT_EQ(TraceCount("Sent: ABOR<EOL>"), 0);
    EXPECT_TRUE(CommandPanelEnabled());
}

// The end of the data is the read that brings nothing, with or without a size: an Abort that came
// just before it finds nothing left to abort.
TEST_F(MainFormTest, LateAbortOfADownloadOfUnknownSizeSendsNoAbort)
{
    const std::string bytes = TBytePattern::Bytes(0, 1000);
    TScriptedPeer peer;
    ScriptLogin(peer, "-rw-r--r-- 1 ftp ftp 1000 Jan 01 12:00 nosize.bin\r\n");
    peer.ExpectLine("type I").Send("200 binary\r\n").ExpectLine("SIZE nosize.bin").Send("502 no SIZE\r\n");
    TFtpScript::OpenData(peer, true, "retr nosize.bin")
        .Send(bytes)
        .Close()
        .Use(0)
        .Send("226 done\r\n")
        .ExpectLine("Quit")
        .Send("221 bye\r\n")
        .ReadUntilClose();
    peer.Start();
    Control<QCheckBox>("UsePassive")->setChecked(true);
    ConnectTo(peer.Port());
    ASSERT_EQ(Button("ConnectButton")->text(), QStringLiteral("DisConnect"));
    FDialogs->SaveAnswers.push_back((FLocal / "nosize.bin").string());
    bool clicked = false;
    OnEveryWork([&](TWorkMode, int64_t count) {
        if (!clicked && count == static_cast<int64_t>(bytes.size())) {
            clicked = true;
            Click("AbortButton");
        }
    });
    DoubleClickRow(RowOf("nosize.bin"));
    ASSERT_TRUE(clicked);
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Transfer complete."));
    Click("ConnectButton");

    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(peer.Transcript(0).find("ABOR"), std::string::npos) << peer.Transcript(0);
    EXPECT_TRUE(ReadWholeFile(FLocal / "nosize.bin") == bytes);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
}

// An upload or a delete in a folder lists that folder again, with what the command changed.
enum class TFolderChange { Upload, Delete };

class MainFormSubfolderTest : public MainFormTest, public ::testing::WithParamInterface<TFolderChange> { };

TEST_P(MainFormSubfolderTest, ListsTheFolderAgain)
{
    const bool upload = GetParam() == TFolderChange::Upload;
    Server().WriteFile("root-only.txt", "root");
    Server().WriteFile("sub/stays.txt", "stays");
    if (!upload)
        Server().WriteFile("sub/changed.txt", "doomed");
    const fs::path source = FLocal / "changed.txt";
    WriteWholeFile(source, "uploaded");
    ConnectToServer();
    DoubleClickRow(RowOf("sub"));
    ASSERT_GE(RowOf("stays.txt"), 0);
    if (upload) {
        FDialogs->OpenAnswers.push_back(source.string());
        Click("UploadButton");
    } else {
        SelectRow(RowOf("changed.txt"));
        Click("DeleteButton");
    }

    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_EQ(fs::exists(Server().PathOf("sub/changed.txt")), upload);
    EXPECT_TRUE(Panel3().startsWith(QStringLiteral("Current directory is: /sub "))) << Panel3().toStdString();
    EXPECT_GE(RowOf("stays.txt"), 0);
    EXPECT_EQ(RowOf("root-only.txt"), -1);
    EXPECT_EQ(RowOf("changed.txt") >= 0, upload);
    EXPECT_TRUE(CommandPanelEnabled());
}

INSTANTIATE_TEST_SUITE_P(Changes, MainFormSubfolderTest,
    ::testing::Values(TFolderChange::Upload, TFolderChange::Delete),
    [](const ::testing::TestParamInfo<TFolderChange>& info) {
        return info.param == TFolderChange::Upload ? "Upload" : "Delete";
    });

TEST_F(MainFormTest, TraceOffStopsLoggingAndTraceOnResumesIt)
{
    ConnectToServer();
    QCheckBox* trace = Control<QCheckBox>("TraceCheckBox");
    QTest::mouseClick(trace, Qt::LeftButton, {}, QPoint(4, trace->height() / 2));
    ASSERT_FALSE(trace->isChecked());
    EXPECT_FALSE(FWindow->NyLogDebug1()->Active());
    EXPECT_FALSE(Trace()->isVisible());
    int rows = Trace()->count();
    Click("BackButton");
    for (int row = rows; row < Trace()->count(); ++row)
        EXPECT_FALSE(Trace()->item(row)->text().startsWith(QStringLiteral("Sent: "))) << row;

    QTest::mouseClick(trace, Qt::LeftButton, {}, QPoint(4, trace->height() / 2));
    ASSERT_TRUE(trace->isChecked());
    EXPECT_TRUE(FWindow->NyLogDebug1()->Active());
    EXPECT_TRUE(Trace()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_GT(Trace()->height(), 0) << "after processing events";
    EXPECT_LT(Listing()->geometry().bottom(), Trace()->y());
    rows = Trace()->count();
    Click("BackButton");
    bool logged = false;
    for (int row = rows; row < Trace()->count(); ++row)
        logged = logged || Trace()->item(row)->text() == QStringLiteral("Sent: CWD ..<EOL>");
    EXPECT_TRUE(logged);
}

TEST_F(MainFormTest, ClosingTheWindowSendsNoQuit)
{
    ConnectToServer();
    ASSERT_TRUE(FWindow->NyFTP1()->IsConnected());
    FWindow->close();
    EXPECT_FALSE(FWindow->NyFTP1()->IsConnected());
    EXPECT_FALSE(TraceContains(QStringLiteral("Sent: Quit")));
}

// A server without SIZE: the bar shows a busy indicator while the file arrives.
TEST_F(MainFormTest, UnknownDownloadSizeShowsABusyBar)
{
    const std::string bytes = TBytePattern::Bytes(0, 200 * 1024);
    const std::string listing = "-rw-r--r-- 1 ftp ftp 204800 Jan 01 12:00 nosize.bin\r\n";
    TScriptedPeer peer;
    const std::string pasv = TScriptedPeer::ExtendedPassiveReply(peer.Port());
    ScriptLogin(peer, listing);
    peer.ExpectLine("type I")
        .Send("200 binary\r\n")
        .ExpectLine("SIZE nosize.bin")
        .Send("502 SIZE not implemented\r\n")
        .ExpectLine("EPSV")
        .Send(pasv)
        .ExpectLine("retr nosize.bin")
        .Send("150 here\r\n")
        .Accept()
        .Send(bytes)
        .Close()
        .Use(0)
        .Send("226 done\r\n");
    peer.Start();
    Control<QCheckBox>("UsePassive")->setChecked(true);
    ConnectTo(peer.Port());
    ASSERT_EQ(Button("ConnectButton")->text(), QStringLiteral("DisConnect"));
    const fs::path target = FLocal / "nosize.bin";
    FDialogs->SaveAnswers.push_back(target.string());
    int works = 0;
    bool busy = true;
    OnEveryWork([&](TWorkMode, int64_t) {
        ++works;
        QProgressBar* progress = Control<QProgressBar>("ProgressBar1");
        busy = busy && progress->minimum() == 0 && progress->maximum() == 0;
    });
    DoubleClickRow(RowOf("nosize.bin"));
    EXPECT_TRUE(peer.Finished()) << peer.Error();

    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_GT(works, 0);
    EXPECT_TRUE(busy);
    EXPECT_EQ(ReadWholeFile(target), bytes);
    // Idle again: an empty bar, not a busy one.
    EXPECT_GT(Control<QProgressBar>("ProgressBar1")->maximum(), 0);
    EXPECT_EQ(Control<QProgressBar>("ProgressBar1")->value(), 0);
}

TEST_F(MainFormTest, SizesPastTheBarRangeAreScaled)
{
    const int64_t fiveGiB = int64_t { 5 } << 30;
    QProgressBar* progress = Control<QProgressBar>("ProgressBar1");
    FWindow->NyFTP1WorkBegin(nullptr, wkWrite, fiveGiB);
    EXPECT_GT(progress->maximum(), 0);
    FWindow->NyFTP1Work(nullptr, wkWrite, fiveGiB / 2);
    EXPECT_NEAR(progress->value(), progress->maximum() / 2, 1);
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Upload speed 0.00 KB/s"));
    EXPECT_TRUE(Button("AbortButton")->isVisible());
    FWindow->NyFTP1WorkEnd(nullptr, wkWrite);
    EXPECT_EQ(progress->value(), 0);
    EXPECT_FALSE(Button("AbortButton")->isVisible());
    // The end of the work alone does not tell whether the transfer ended whole.
    EXPECT_NE(FWindow->StatusPanelText(1), QStringLiteral("Transfer complete."));
}
}

namespace {
// --- one operation at a time -------------------------------------------------

struct TBusyCase {
    const char* Name;
    // The trace line at which the user acts; empty: the first work event that brought data.
    const char* LogPrefix;
};

void PrintTo(const TBusyCase& row, std::ostream* out)
{
    *out << row.Name;
}

class MainFormBusyTest : public MainFormTest, public ::testing::WithParamInterface<TBusyCase> { };

// Handlers run nested inside the network waits. While a download runs, clicks on the listing must
// start nothing: a second transfer would free the data connection of the running one.
TEST_P(MainFormBusyTest, ListingClicksDuringADownloadStartNothing)
{
    const TBusyCase& row = GetParam();
    const std::string bytes = TBytePattern::Bytes(0, 16 * 1024 * 1024);
    Server().WriteFile("busy.bin", bytes);
    Server().WriteFile("busy-dir/inner.txt", "inner");
    ConnectToServer();
    const fs::path target = FLocal / "busy.bin";
    FDialogs->SaveAnswers.push_back(target.string());
    FDialogs->SaveAnswers.push_back((FLocal / "second.bin").string());
    bool acted = false;
    auto act = [&] {
        if (acted)
            return;
        acted = true;
        DoubleClickRow(RowOf("busy.bin"));
        DoubleClickRow(RowOf("busy-dir"));
        SelectRow(RowOf("busy-dir"));
        for (Qt::Key key : { Qt::Key_Return, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_F5 })
            QTest::keyClick(Listing(), key);
    };
    if (*row.LogPrefix)
        OnLogLine([&](const std::string& line) {
            if (line.starts_with(row.LogPrefix))
                act();
        });
    else
        OnEveryWork([&](TWorkMode, int64_t count) {
            if (count > 0)
                act();
        });
    DoubleClickRow(RowOf("busy.bin"));

    EXPECT_TRUE(acted);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_EQ(FDialogs->SavePresets.size(), 1u);
    EXPECT_EQ(ReadWholeFile(target), bytes);
    EXPECT_FALSE(fs::exists(FLocal / "second.bin"));
    EXPECT_EQ(TraceCount("Sent: SIZE busy.bin<EOL>"), 1);
    EXPECT_EQ(TraceCount("Sent: retr busy.bin<EOL>"), 1);
    EXPECT_EQ(TraceCount("Sent: CWD busy-dir<EOL>"), 0);
    EXPECT_EQ(TraceCount("Sent: RMD busy-dir<EOL>"), 0);
    EXPECT_EQ(TraceCount("Sent: CWD ..<EOL>"), 0);
    EXPECT_EQ(TraceCount("Sent: PWD<EOL>"), 1);
    // The folder clicked meanwhile is the current row: the button names what it now does there.
    EXPECT_EQ(CurrentRow(), RowOf("busy-dir"));
    EXPECT_EQ(Button("DownloadButton")->text(), QStringLiteral("Change dir"));
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Transfer complete."));
    EXPECT_TRUE(CommandPanelEnabled());
    EXPECT_TRUE(FWindow->NyFTP1()->IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Moments, MainFormBusyTest,
    ::testing::Values(TBusyCase { "WhileSizeIsAnswered", "Sent: SIZE busy.bin" },
        TBusyCase { "WhileRetrIsAnswered", "Sent: retr busy.bin" }, TBusyCase { "WhileDataArrives", "" }),
    [](const ::testing::TestParamInfo<TBusyCase>& info) { return info.param.Name; });

// --- waits the user can end ----------------------------------------------------

enum class TUserEnd { ConnectButton, CloseWindow };

void PrintTo(TUserEnd end, std::ostream* out)
{
    *out << (end == TUserEnd::ConnectButton ? "ConnectButton" : "CloseWindow");
}

class MainFormUnansweredTest : public MainFormTest, public ::testing::WithParamInterface<TUserEnd> { };

TEST_P(MainFormUnansweredTest, ConnectToAPeerThatNeverAnswersKeepsTheWindowAliveAndEndsOnRequest)
{
    TUnansweredPort unanswered;
    bool fired = false;
    QTimer::singleShot(300, FWindow.get(), [&] {
        fired = true;
        if (GetParam() == TUserEnd::ConnectButton)
            Click("ConnectButton");
        else
            FWindow->close();
    });
    ConnectTo(unanswered.Port());

    EXPECT_TRUE(fired);
    EXPECT_FALSE(FWindow->NyFTP1()->IsConnected());
    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(Button("ConnectButton")->isDefault());
    EXPECT_TRUE(CommandPanelDisabled());
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    // A close writes the window's own settings, never the host of a connect that did not stand.
    EXPECT_EQ(ReadIfThere(IniFile()).find("FTPHOST"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ends, MainFormUnansweredTest,
    ::testing::Values(TUserEnd::ConnectButton, TUserEnd::CloseWindow),
    [](const ::testing::TestParamInfo<TUserEnd>& info) {
        return info.param == TUserEnd::ConnectButton ? "ConnectButton" : "CloseWindow";
    });

struct TStallCase {
    const char* Name;
    bool Abort; // else DisConnect
    bool Passive;
};

void PrintTo(const TStallCase& row, std::ostream* out)
{
    *out << row.Name;
}

class MainFormStalledUploadTest : public MainFormTest, public ::testing::WithParamInterface<TStallCase> { };

// The peer takes the data connection and never reads from it: the send waits for room that never comes.
TEST_P(MainFormStalledUploadTest, StalledUploadEndsOnRequest)
{
    const TStallCase& row = GetParam();
    const bool abort = row.Abort;
    const fs::path source = FLocal / "stall.bin";
    WriteWholeFile(source, TBytePattern::Bytes(0, 64 * 1024 * 1024));
    const std::string listing = "-rw-r--r-- 1 ftp ftp 5 Jan 01 12:00 other.txt\r\n";
    TScriptedPeer peer;
    ScriptLogin(peer, listing, row.Passive);
    peer.ExpectLine("type I").Send("200 binary\r\n");
    TFtpScript::OpenData(peer, row.Passive, "STOR stall.bin").Use(0).ExpectLine("ABOR");
    if (abort) {
        // The folder is listed again, with what the server kept.
        peer.Send("426 aborted\r\n226 abort done\r\n").ExpectLine("PWD").Send("257 \"/\"\r\n");
        ScriptListing(peer, listing, row.Passive, "list");
    } else {
        peer.ExpectLine("Quit");
    }
    peer.Start();
    Control<QCheckBox>("UsePassive")->setChecked(row.Passive);
    ConnectTo(peer.Port());
    ASSERT_EQ(Button("ConnectButton")->text(), QStringLiteral("DisConnect"));

    // The user acts once the sent count has stood still for a poll interval.
    int64_t sent = 0;
    int64_t lastSeen = -1;
    bool acted = false;
    OnEveryWork([&](TWorkMode mode, int64_t count) {
        if (mode == wkWrite)
            sent = count;
    });
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (acted || sent == 0 || sent != lastSeen) {
            lastSeen = sent;
            return;
        }
        acted = true;
        poll.stop();
        Click(abort ? "AbortButton" : "ConnectButton");
    });
    poll.start();
    FDialogs->OpenAnswers.push_back(source.string());
    Click("UploadButton");

    EXPECT_TRUE(acted);
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_FALSE(Button("AbortButton")->isVisible());
    if (abort) {
        // The user's own Abort: no error to show, and the session goes on.
        EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
        EXPECT_TRUE(FWindow->NyFTP1()->IsConnected());
        EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Transfer aborted."));
        EXPECT_TRUE(CommandPanelEnabled());
        EXPECT_GE(RowOf("other.txt"), 0);
    } else {
        EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
        EXPECT_FALSE(FWindow->NyFTP1()->IsConnected());
        EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("Connect"));
        EXPECT_TRUE(CommandPanelDisabled());
        EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Disconnected."));
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, MainFormStalledUploadTest,
    ::testing::Values(TStallCase { "AbortPassive", true, true }, TStallCase { "DisconnectPassive", false, true },
        TStallCase { "AbortActive", true, false }, TStallCase { "DisconnectActive", false, false }),
    [](const ::testing::TestParamInfo<TStallCase>& info) { return info.param.Name; });

// --- time bounds -----------------------------------------------------------------

// Where the peer falls silent, without closing: before its greeting, at the first command after
// the login, in the middle of a download, and at the ABOR the user sends into that stall.
enum class TSilence { NoGreeting, AfterLogin, MidDownload, AtAbort };

struct TTimeBoundCase {
    const char* Name;
    TSilence Silence;
};

void PrintTo(const TTimeBoundCase& row, std::ostream* out)
{
    *out << row.Name;
}

class MainFormTimeBoundTest : public MainFormTest, public ::testing::WithParamInterface<TTimeBoundCase> {
protected:
    static constexpr int TimeoutSeconds = 2;
    // Longer than the test may take: only the window's bound ends the wait (the peer's destructor ends the sleep).
    static constexpr int SilenceMs = 10 * TWindowTest::DeadlineMs;

    void SetTimeoutSetting(int seconds) const
    {
        TIniFile(IniFile().string()).WriteString("Server", "Timeout", std::to_string(seconds));
    }
    // The login, the listing of "/" and a download of stall.bin up to its first 100 000 bytes.
    static void ScriptStalledDownload(TScriptedPeer& peer)
    {
        ScriptLogin(peer, "-rw-r--r-- 1 ftp ftp 5000000 Jan 01 12:00 stall.bin\r\n");
        peer.ExpectLine("type I").Send("200 binary\r\n").ExpectLine("SIZE stall.bin").Send("213 5000000\r\n");
        TFtpScript::OpenData(peer, true, "retr stall.bin").SendPattern(100000);
    }
};

// Each case ends with the reason in the status bar and the window disconnected, and a connect
// then works as ever.
TEST_P(MainFormTimeBoundTest, SilentPeerEndsWithTheReasonAndLeavesTheWindowUsable)
{
    const TTimeBoundCase& row = GetParam();
    TScriptedPeer peer;
    switch (row.Silence) {
    case TSilence::NoGreeting:
        peer.Accept().Wait(SilenceMs);
        break;
    case TSilence::AfterLogin:
        TFtpScript::Login(peer, { .User = "tester", .NoPassword = true }).ExpectLine("CWD /").Wait(SilenceMs);
        break;
    case TSilence::MidDownload:
        ScriptStalledDownload(peer);
        peer.Wait(SilenceMs);
        break;
    case TSilence::AtAbort:
        ScriptStalledDownload(peer);
        peer.Use(0).ExpectLine("ABOR").Wait(SilenceMs);
        break;
    }
    peer.Start();
    SetTimeoutSetting(TimeoutSeconds);
    Control<QCheckBox>("UsePassive")->setChecked(true);
    ConnectTo(peer.Port(), "tester", "");
    QTimer poll;
    bool aborted = false;
    int64_t received = 0;
    int64_t lastSeen = -1;
    const bool download = row.Silence == TSilence::MidDownload || row.Silence == TSilence::AtAbort;
    if (download) {
        ASSERT_EQ(Button("ConnectButton")->text(), QStringLiteral("DisConnect"));
        // The user clicks Abort once the received count has stood still for a poll interval.
        OnEveryWork([&](TWorkMode, int64_t count) { received = count; });
        poll.setInterval(100);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (row.Silence != TSilence::AtAbort || aborted || received == 0 || received != lastSeen) {
                lastSeen = received;
                return;
            }
            aborted = true;
            Click("AbortButton");
        });
        poll.start();
        FDialogs->SaveAnswers.push_back((FLocal / "stall.bin").string());
        DoubleClickRow(RowOf("stall.bin"));
        poll.stop();
    }

    const std::string reason = "Timed out: no answer from the server for " + std::to_string(TimeoutSeconds) + " s.";
    EXPECT_EQ(FWindow->StatusPanelText(1).toStdString(), reason);
    EXPECT_TRUE(TraceContains(QString::fromStdString(reason)));
    EXPECT_EQ(aborted, row.Silence == TSilence::AtAbort);
    EXPECT_EQ(TraceContains(QStringLiteral("Sent: ABOR<EOL>")), aborted);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_FALSE(FWindow->NyFTP1()->IsConnected());
    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(Button("ConnectButton")->isDefault());
    EXPECT_TRUE(CommandPanelDisabled());
    EXPECT_FALSE(Button("AbortButton")->isVisible());
    EXPECT_EQ(Rows(), 0);

    SetTimeoutSetting(30);
    ConnectToServer();
    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("DisConnect"));
    EXPECT_TRUE(CommandPanelEnabled());
    Click("ConnectButton");
    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
}

INSTANTIATE_TEST_SUITE_P(Peers, MainFormTimeBoundTest,
    ::testing::Values(TTimeBoundCase { "NoGreeting", TSilence::NoGreeting },
        TTimeBoundCase { "NoReplyAfterLogin", TSilence::AfterLogin },
        TTimeBoundCase { "StalledDownload", TSilence::MidDownload },
        TTimeBoundCase { "UnansweredAbortOfAStalledDownload", TSilence::AtAbort }),
    [](const ::testing::TestParamInfo<TTimeBoundCase>& info) { return info.param.Name; });

// The bound counts the waits on the server only: the user may take longer over a question
// than the bound, before a download and before an upload.
TEST_F(MainFormTest, QuestionsLongerThanTheTimeoutDoNotCount)
{
    const std::string bytes = TBytePattern::Bytes(0, 100000);
    Server().WriteFile("slow-answer.bin", bytes);
    TIniFile(IniFile().string()).WriteString("Server", "Timeout", "1");
    ConnectToServer();
    ASSERT_EQ(Button("ConnectButton")->text(), QStringLiteral("DisConnect"));
    FDialogs->ThinkTime = std::chrono::milliseconds(1500);
    const fs::path target = FLocal / "slow-answer.bin";
    FDialogs->SaveAnswers.push_back(target.string());
    DoubleClickRow(RowOf("slow-answer.bin"));
    EXPECT_EQ(FWindow->StatusPanelText(1).toStdString(), "Transfer complete.");
    EXPECT_TRUE(ReadIfThere(target) == bytes);
    const fs::path source = FLocal / "slow-upload.bin";
    WriteWholeFile(source, bytes);
    FDialogs->OpenAnswers.push_back(source.string());
    Click("UploadButton");
    EXPECT_EQ(FWindow->StatusPanelText(1).toStdString(), "Transfer complete.");
    EXPECT_TRUE(ReadIfThere(Server().PathOf("slow-upload.bin")) == bytes);
    EXPECT_TRUE(FWindow->NyFTP1()->IsConnected());
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
}

// --- the status and the state after failures -----------------------------------

struct TFailedConnectCase {
    const char* Name;
    const char* Host;
};

void PrintTo(const TFailedConnectCase& row, std::ostream* out)
{
    *out << row.Name;
}

class MainFormFailedConnectTest : public MainFormTest, public ::testing::WithParamInterface<TFailedConnectCase> { };

TEST_P(MainFormFailedConnectTest, FailedConnectShowsItsReason)
{
    const TFailedConnectCase& row = GetParam();
    const TRefusedPort refused;
    const uint16_t port = refused.Port();
    // What the connection itself reports for the same connect.
    std::string reason;
    {
        TNyTCPClient probe(nullptr);
        probe.Host = row.Host;
        probe.Port = port;
        try {
            probe.OpenConnection();
        } catch (const std::exception& error) {
            reason = error.what();
        }
    }
    ASSERT_FALSE(reason.empty());
    const QString shown = QString::fromStdString(reason).simplified();
    ConnectToHost(row.Host, port);

    EXPECT_EQ(FWindow->StatusPanelText(1), shown);
    EXPECT_EQ(TraceCount(shown.toStdString().c_str()), 1);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(CommandPanelDisabled());
}

INSTANTIATE_TEST_SUITE_P(Reasons, MainFormFailedConnectTest,
    ::testing::Values(
        TFailedConnectCase { "Refused", "127.0.0.1" }, TFailedConnectCase { "UnknownHost", "no-such-host.invalid" }),
    [](const ::testing::TestParamInfo<TFailedConnectCase>& info) { return info.param.Name; });

struct TBadHostFieldCase {
    const char* Name;
    const char* Field;
};

void PrintTo(const TBadHostFieldCase& row, std::ostream* out)
{
    *out << row.Name;
}

class MainFormBadHostFieldTest : public MainFormTest, public ::testing::WithParamInterface<TBadHostFieldCase> { };

// A host field the window cannot connect to fails the connect as a refused one does: the reason in
// panel 1 and the trace, no box, nothing sent and nothing remembered.
TEST_P(MainFormBadHostFieldTest, FailsTheConnectWithTheReason)
{
    ConnectToField(GetParam().Field);

    const QString shown = FWindow->StatusPanelText(1);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Invalid "))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("secret"))) << shown.toStdString();
    EXPECT_EQ(TraceCount(shown.toStdString().c_str()), 1);
    EXPECT_EQ(Trace()->count(), 1);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(Button("ConnectButton")->isDefault());
    EXPECT_TRUE(CommandPanelDisabled());
    EXPECT_FALSE(fs::exists(IniFile()));
    // The field keeps what was typed, to be corrected.
    EXPECT_EQ(Control<QLineEdit>("FtpServerEdit")->text(), QString::fromLatin1(GetParam().Field));
}

INSTANTIATE_TEST_SUITE_P(Fields, MainFormBadHostFieldTest,
    ::testing::Values(TBadHostFieldCase { "PortZero", "127.0.0.1:0" },
        TBadHostFieldCase { "PortTooLarge", "127.0.0.1:65536" },
        TBadHostFieldCase { "PortNotANumber", "127.0.0.1:ftp" }, TBadHostFieldCase { "PortMissing", "127.0.0.1:" },
        TBadHostFieldCase { "BracketUnclosed", "[::1:2121" }, TBadHostFieldCase { "TextAfterBracket", "[::1]2121" },
        TBadHostFieldCase { "BracketInAName", "local]host:21" },
        // The user and password have fields of their own, and the field's text is remembered.
        TBadHostFieldCase { "UserInTheField", "bob@127.0.0.1:21" },
        TBadHostFieldCase { "PasswordInTheField", "ftp://bob:secret@127.0.0.1/" },
        TBadHostFieldCase { "PathInTheField", "ftp://127.0.0.1/pub" },
        // No host at all is no name to look up.
        TBadHostFieldCase { "Empty", "" }, TBadHostFieldCase { "OnlyBlanks", "   " },
        TBadHostFieldCase { "OnlyAPort", ":2121" }, TBadHostFieldCase { "OnlyTheScheme", "ftps://" }),
    [](const ::testing::TestParamInfo<TBadHostFieldCase>& info) { return info.param.Name; });

TEST_F(MainFormTest, ConnectionEventsAreTracedOnce)
{
    ConnectToServer();
    Click("ConnectButton");
    // Refused: nothing was connected, so nothing is traced as disconnected either.
    const TRefusedPort refused;
    ConnectTo(refused.Port());
    EXPECT_EQ(TraceCount("Connected."), 1);
    EXPECT_EQ(TraceCount("Disconnected."), 1);
    EXPECT_EQ(TraceCount("Sent: Quit<EOL>"), 1);
}

TEST_F(MainFormTest, RefusedDownloadLeavesNoFile)
{
    ConnectToServer();
    AddListingLine("-rw-r--r-- 1 ftp ftp 5 Jan 01 12:00 not-there.bin");
    const fs::path target = FLocal / "not-there.bin";
    FDialogs->SaveAnswers.push_back(target.string());
    DoubleClickRow(Rows() - 1);

    ASSERT_EQ(FDialogs->Exceptions.size(), 1u);
    EXPECT_NE(FDialogs->Exceptions[0].find("550"), std::string::npos) << FDialogs->Exceptions[0];
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_empty(FLocal.Path()));
    EXPECT_EQ(FWindow->StatusPanelText(1), QString::fromStdString(FDialogs->Exceptions[0]).simplified());
    EXPECT_TRUE(FWindow->NyFTP1()->IsConnected());
    EXPECT_TRUE(CommandPanelEnabled());
}

TEST_F(MainFormTest, ServerGoneMidDownloadLeavesTheWindowDisconnected)
{
    auto server = std::make_unique<TFtpServerFixture>();
    const std::string bytes = TBytePattern::Bytes(0, 64 * 1024 * 1024);
    server->WriteFile("gone.bin", bytes);
    TurnRetriesOff();
    ConnectTo(server->Port());
    const fs::path target = FLocal / "gone.bin";
    FDialogs->SaveAnswers.push_back(target.string());
    OnEveryWork([&](TWorkMode, int64_t count) {
        if (server && count > 0)
            server.reset();
    });
    DoubleClickRow(RowOf("gone.bin"));

    EXPECT_FALSE(server);
    EXPECT_FALSE(FWindow->NyFTP1()->IsConnected());
    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(Button("ConnectButton")->isDefault());
    EXPECT_TRUE(CommandPanelDisabled());
    EXPECT_FALSE(Button("AbortButton")->isVisible());
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(Panel3(), QStringLiteral("Current directory is: "));
    ASSERT_EQ(FDialogs->Exceptions.size(), 1u);
    // What came is kept as NAME.part, and the status bar says so; the box tells why.
    EXPECT_FALSE(fs::exists(target));
    const std::string received = ReadIfThere(FLocal / "gone.bin.part");
    EXPECT_GT(received.size(), 0u);
    EXPECT_LT(received.size(), bytes.size());
    EXPECT_TRUE(TBytePattern::Matches(0, received.data(), received.size()));
    EXPECT_TRUE(FWindow->StatusPanelText(1).startsWith(QString::fromStdString(
        "Download incomplete: " + std::to_string(received.size()) + " of " + std::to_string(bytes.size()) + " bytes")))
        << FWindow->StatusPanelText(1).toStdString();
}

// A reset control connection is noticed only by the next read from it.
TEST_F(MainFormTest, ControlConnectionResetMidDownloadLeavesTheWindowDisconnected)
{
    const std::string listing = "-rw-r--r-- 1 ftp ftp 5000000 Jan 01 12:00 cut.bin\r\n";
    TScriptedPeer peer;
    ScriptLogin(peer, listing);
    peer.ExpectLine("type I")
        .Send("200 binary\r\n")
        .ExpectLine("SIZE cut.bin")
        .Send("213 5000000\r\n")
        .ExpectLine("EPSV")
        .Send(TScriptedPeer::ExtendedPassiveReply(peer.Port()))
        .ExpectLine("retr cut.bin")
        .Send("150 go\r\n")
        .Accept()
        .SendPattern(100000)
        .Use(0)
        .Reset()
        .Use(2)
        .Wait(200)
        .Reset();
    peer.Start();
    TurnRetriesOff();
    Control<QCheckBox>("UsePassive")->setChecked(true);
    ConnectTo(peer.Port());
    FDialogs->SaveAnswers.push_back((FLocal / "cut.bin").string());
    DoubleClickRow(RowOf("cut.bin"));

    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_FALSE(FWindow->NyFTP1()->IsConnected());
    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(CommandPanelDisabled());
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(FDialogs->Exceptions.size(), 1u);
}

// A download of the 20-byte retry.bin whose first try the peer ends after "0123456789" or before
// any byte. A retry after bytes resumes with REST; one before any starts afresh.
struct TRetryCase {
    const char* Name;
    const char* Retries;
    // How the first try ends: "reset", the data connection reset and 426 (after no byte with
    // "reset before data"), or "421" and the session closed; else retr answered with this reply
    // before any data (a 421 closes the session too).
    const char* Cut;
    // The target's bytes afterwards (empty: none), and those kept as NAME.part (empty: none).
    std::string Target;
    std::string Part;
    const char* Panel;
    int RetryLines;
    bool Box;
    // A NAME.part there before, which the user chose to replace.
    const char* Replaced = nullptr;
};

void PrintTo(const TRetryCase& row, std::ostream* out)
{
    *out << row.Name;
}

class MainFormRetryTest : public MainFormTest, public ::testing::WithParamInterface<TRetryCase> { };

TEST_P(MainFormRetryTest, TransientFailureResumesFromThePart)
{
    const TRetryCase& row = GetParam();
    const std::string cut = row.Cut;
    const bool afterData = cut == "reset" || cut == "421";
    const bool closes = cut.starts_with("421");
    TScriptedPeer peer;
    ScriptLogin(peer, "-rw-r--r-- 1 ftp ftp 20 Jan 01 12:00 retry.bin\r\n");
    peer.ExpectLine("type I").Send("200 binary\r\n").ExpectLine("SIZE retry.bin").Send("213 20\r\n");
    if (afterData || cut == "reset before data") {
        TFtpScript::OpenData(peer, true, "retr retry.bin").Send(afterData ? "0123456789" : "");
        if (cut == "421")
            peer.Close().Use(0).Send("421 going down\r\n").Close();
        else
            peer.Reset().Use(0).Send("426 data connection cut\r\n");
    } else {
        peer.ExpectLine("EPSV").Send(TScriptedPeer::ExtendedPassiveReply(peer.Port()));
        peer.ExpectLine("retr retry.bin").Send(cut + "\r\n");
        if (closes)
            peer.Close();
        // The data connection the refused retr left, before the retry's connections.
        peer.Accept().Use(0);
    }
    if (row.RetryLines > 0) {
        if (closes) {
            // The session is gone: a new login into the folder shown.
            peer.Accept();
            TFtpScript::Login(peer, { .User = "tester", .NoPassword = true, .Features = FtpFeaturesWithoutMlst });
            peer.ExpectLine("CWD /").Send("250 ok\r\n");
        }
        // Each try asks the size again: the file may have changed on the server meanwhile.
        peer.ExpectLine("SIZE retry.bin").Send("213 20\r\n");
        TFtpScript::DataPort(peer, true);
        if (afterData)
            peer.ExpectLine("REST 10").Send("350 restarting\r\n");
        peer.ExpectLine("retr retry.bin").Send("150 go\r\n");
        // After the first listing's data connection and the first try's: the first control
        // connection, or the new login's.
        TFtpScript::DataConnection(peer, true)
            .Send(afterData ? "abcdefghij" : "0123456789abcdefghij")
            .Close()
            .Use(closes ? 3 : 0)
            .Send("226 done\r\n");
    }
    peer.Start();
    TIniFile ini(IniFile().string());
    ini.WriteString("Server", "Retries", row.Retries);
    ini.WriteString("Server", "RetryDelay", "10");
    Control<QCheckBox>("UsePassive")->setChecked(true);
    ConnectTo(peer.Port());
    const fs::path target = FLocal / "retry.bin";
    FDialogs->SaveAnswers.push_back(target.string());
    if (row.Replaced) {
        WriteWholeFile(FLocal / "retry.bin.part", row.Replaced);
        FDialogs->ResumeAnswers.push_back(TResumeChoice::Replace);
    }
    DoubleClickRow(RowOf("retry.bin"));

    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(ReadIfThere(target), row.Target);
    EXPECT_EQ(ReadIfThere(FLocal / "retry.bin.part"), row.Part);
    const QString panel = FWindow->StatusPanelText(1);
    EXPECT_TRUE(panel.contains(QLatin1String(row.Panel))) << panel.toStdString();
    int retryLines = 0;
    for (int line = 0; line < Trace()->count(); ++line)
        retryLines += Trace()->item(line)->text().contains(QStringLiteral(": retrying in 0.01 s (1 of ")) ? 1 : 0;
    EXPECT_EQ(retryLines, row.RetryLines);
    EXPECT_EQ(FDialogs->Exceptions.size(), row.Box ? 1u : 0u);
    if (row.RetryLines > 0) {
        EXPECT_TRUE(FWindow->NyFTP1()->IsConnected());
        EXPECT_TRUE(CommandPanelEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, MainFormRetryTest,
    ::testing::Values(
        TRetryCase { "DataConnectionReset", "3", "reset", "0123456789abcdefghij", "", "Transfer complete.", 1, false },
        TRetryCase { "ServerClosedSession", "3", "421", "0123456789abcdefghij", "", "Transfer complete.", 1, false },
        // Before the first byte there is no part: the retry starts afresh.
        TRetryCase { "DataConnectionRefused", "3", "425 no data connection", "0123456789abcdefghij", "",
            "Transfer complete.", 1, false },
        TRetryCase {
            "ResetBeforeData", "3", "reset before data", "0123456789abcdefghij", "", "Transfer complete.", 1, false },
        TRetryCase { "ServerClosedAfterRetr", "3", "421 going down", "0123456789abcdefghij", "", "Transfer complete.",
            1, false },
        TRetryCase { "RefusedWithoutRetries", "0", "425 no data connection", "", "", "425", 0, true },
        // The part the user chose to replace is neither resumed nor left beside the whole file.
        TRetryCase { "ReplacedPartRefusedFirst", "3", "425 no data connection", "0123456789abcdefghij", "",
            "Transfer complete.", 1, false, "01234" },
        // As without retries: what came is kept, the failure shown.
        TRetryCase { "ResetWithoutRetries", "0", "reset", "", "0123456789", "Download incomplete: 10 of 20", 0, true },
        TRetryCase { "RefusedIsFinal", "3", "550 no such file", "", "", "550", 0, true }),
    [](const ::testing::TestParamInfo<TRetryCase>& info) { return info.param.Name; });

// An upload of the 20-byte up.bin whose first try ends after the peer took "0123456789" or before
// any byte. A retry after bytes asks SIZE and sends what the server's file lacks; one before any
// sends the whole file again.
struct TUploadRetryCase {
    const char* Name;
    const char* Retries;
    // How the first try ends: "reset", the data connection reset and 426, or "421" and the session
    // closed; else STOR answered with this reply before any data (a 421 closes the session too).
    const char* Cut;
    // The answer to the retry's SIZE, and to its APPE ("150": taken; a 502 then sends the rest by
    // REST and STOR). No SIZE without bytes sent, no APPE when SIZE tells the file is whole.
    const char* Size;
    const char* Append;
    const char* Panel;
    int RetryLines;
    bool Box;
};

void PrintTo(const TUploadRetryCase& row, std::ostream* out)
{
    *out << row.Name;
}

class MainFormUploadRetryTest : public MainFormTest, public ::testing::WithParamInterface<TUploadRetryCase> { };

TEST_P(MainFormUploadRetryTest, TransientFailureGoesOnWhereTheServersFileEnds)
{
    const TUploadRetryCase& row = GetParam();
    const std::string cut = row.Cut;
    const std::string size = row.Size;
    const std::string append = row.Append;
    const bool afterData = cut == "reset" || cut == "421";
    const bool closes = cut.starts_with("421");
    const std::string local = "0123456789abcdefghij";
    const fs::path source = FLocal / "up.bin";
    WriteWholeFile(source, local);
    const std::string listing = "-rw-r--r-- 1 ftp ftp 5 Jan 01 12:00 other.txt\r\n";
    TScriptedPeer peer;
    ScriptLogin(peer, listing);
    peer.ExpectLine("type I").Send("200 binary\r\n");
    if (afterData) {
        TFtpScript::OpenData(peer, true, "STOR up.bin").ReadBytes(10);
        if (cut == "421")
            peer.Close().Use(0).Send("421 going down\r\n").Close();
        else
            peer.Reset().Use(0).Send("426 data connection cut\r\n");
    } else {
        peer.ExpectLine("EPSV").Send(TScriptedPeer::ExtendedPassiveReply(peer.Port()));
        peer.ExpectLine("STOR up.bin").Send(cut + "\r\n");
        if (closes)
            peer.Close();
        // The data connection the refused STOR left, before the retry's connections.
        peer.Accept().Use(0);
    }
    // After the first listing's data connection and the first try's: the first control
    // connection, or the new login's.
    const size_t control = closes ? 3 : 0;
    std::string sent;
    if (row.RetryLines > 0) {
        if (closes) {
            // The session is gone: a new login into the folder shown.
            peer.Accept();
            TFtpScript::Login(peer, { .User = "tester", .NoPassword = true, .Features = FtpFeaturesWithoutMlst });
            peer.ExpectLine("CWD /").Send("250 ok\r\n");
        }
        if (!afterData) {
            TFtpScript::OpenData(peer, true, "STOR up.bin").ReadUntilClose().Use(control).Send("226 stored\r\n");
            sent = local;
        } else if (peer.ExpectLine("SIZE up.bin").Send(size + "\r\n"); size == "213 10") {
            if (append == "150") {
                TFtpScript::OpenData(peer, true, "APPE up.bin").ReadUntilClose();
            } else {
                peer.ExpectLine("EPSV").Send(TScriptedPeer::ExtendedPassiveReply(peer.Port()));
                peer.ExpectLine("APPE up.bin").Send(append + "\r\n").Accept().Use(control);
                TFtpScript::DataPort(peer, true);
                peer.ExpectLine("REST 10").Send("350 restarting\r\n").ExpectLine("STOR up.bin").Send("150 go\r\n");
                TFtpScript::DataConnection(peer, true).ReadUntilClose();
            }
            peer.Use(control).Send("226 stored\r\n");
            sent = local.substr(10);
        }
        if (size != "213 30") {
            // The folder is listed again, with what the server holds now.
            peer.ExpectLine("PWD").Send("257 \"/\"\r\n");
            ScriptListing(peer, listing, true, "list", control);
        }
    }
    peer.Start();
    TIniFile ini(IniFile().string());
    ini.WriteString("Server", "Retries", row.Retries);
    ini.WriteString("Server", "RetryDelay", "10");
    Control<QCheckBox>("UsePassive")->setChecked(true);
    ConnectTo(peer.Port());
    FDialogs->OpenAnswers.push_back(source.string());
    Click("UploadButton");

    EXPECT_TRUE(peer.Finished()) << peer.Error();
    if (afterData) {
        EXPECT_EQ(peer.Received(), local.substr(0, 10));
    }
    if (!sent.empty()) {
        EXPECT_EQ(peer.Received(), sent);
    }
    const QString panel = FWindow->StatusPanelText(1);
    EXPECT_TRUE(panel.contains(QLatin1String(row.Panel))) << panel.toStdString();
    EXPECT_EQ(TraceCount("Sent: SIZE up.bin<EOL>"), afterData && row.RetryLines > 0 ? 1 : 0);
    int retryLines = 0;
    for (int line = 0; line < Trace()->count(); ++line)
        retryLines += Trace()->item(line)->text().contains(QStringLiteral(": retrying in 0.01 s (1 of ")) ? 1 : 0;
    EXPECT_EQ(retryLines, row.RetryLines);
    EXPECT_EQ(FDialogs->Exceptions.size(), row.Box ? 1u : 0u);
    if (!row.Box) {
        EXPECT_TRUE(FWindow->NyFTP1()->IsConnected());
        EXPECT_TRUE(CommandPanelEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, MainFormUploadRetryTest,
    ::testing::Values(
        TUploadRetryCase { "DataConnectionReset", "3", "reset", "213 10", "150", "Transfer complete.", 1, false },
        TUploadRetryCase { "ServerClosedSession", "3", "421", "213 10", "150", "Transfer complete.", 1, false },
        // A server without APPE takes the rest after REST.
        TUploadRetryCase {
            "AppendNotKnown", "3", "reset", "213 10", "502 not implemented", "Transfer complete.", 1, false },
        // The server stored all of it before the cut: nothing is left to send.
        TUploadRetryCase { "AllStoredBeforeTheCut", "3", "reset", "213 20", "", "Transfer complete.", 1, false },
        // The server's file is not what this upload wrote: the upload ends there, failed.
        TUploadRetryCase { "ServersFileLonger", "3", "reset", "213 30", "", "the remote file holds 30 bytes", 1, true },
        // Before the first byte the server's file may be an older one: the whole file goes again.
        TUploadRetryCase {
            "DataConnectionRefused", "3", "425 no data connection", "", "", "Transfer complete.", 1, false },
        TUploadRetryCase { "ServerClosedAfterStor", "3", "421 going down", "", "", "Transfer complete.", 1, false },
        TUploadRetryCase { "ResetWithoutRetries", "0", "reset", "", "", "426", 0, true },
        TUploadRetryCase { "RefusedIsFinal", "3", "550 permission denied", "", "", "550", 0, true }),
    [](const ::testing::TestParamInfo<TUploadRetryCase>& info) { return info.param.Name; });

struct TRetryWaitCase {
    const char* Button;
    bool Upload;
    // The server ended the session with the cut (421 and a close): the wait has no session to end.
    bool SessionGone = false;
};

void PrintTo(const TRetryWaitCase& row, std::ostream* out)
{
    *out << row.Button << (row.Upload ? " upload" : " download") << (row.SessionGone ? ", session gone" : "");
}

class MainFormRetryWaitTest : public MainFormTest, public ::testing::WithParamInterface<TRetryWaitCase> { };

// Abort or DisConnect during the wait before a retry end the transfer there: a download's part is
// kept, an aborted upload's folder listed again. Closing the window ends it too, once the user said
// so: the transfer still runs while it waits.
TEST_P(MainFormRetryWaitTest, EndsTheWait)
{
    const std::string button = GetParam().Button;
    const bool upload = GetParam().Upload;
    const bool aborted = button == "AbortButton";
    const bool closing = button == "Close";
    const bool gone = GetParam().SessionGone;
    const std::string listing = "-rw-r--r-- 1 ftp ftp 20 Jan 01 12:00 wait.bin\r\n";
    TScriptedPeer peer;
    ScriptLogin(peer, listing);
    peer.ExpectLine("type I").Send("200 binary\r\n");
    const auto cut = [&](TScriptedPeer& data) {
        if (gone)
            data.Close().Use(0).Send("421 going down\r\n").Close();
        else
            data.Reset().Use(0).Send("426 cut\r\n");
    };
    if (upload) {
        cut(TFtpScript::OpenData(peer, true, "STOR up.bin").ReadBytes(10));
        if (aborted && !gone) {
            peer.ExpectLine("PWD").Send("257 \"/\"\r\n");
            ScriptListing(peer, listing, true, "list");
        }
    } else {
        peer.ExpectLine("SIZE wait.bin").Send("213 20\r\n");
        cut(TFtpScript::OpenData(peer, true, "retr wait.bin").Send("0123456789"));
    }
    peer.Start();
    TIniFile ini(IniFile().string());
    ini.WriteString("Server", "Retries", "3");
    // Longer than the test may take: only the click ends the wait.
    ini.WriteString("Server", "RetryDelay", std::to_string(10 * TWindowTest::DeadlineMs));
    Control<QCheckBox>("UsePassive")->setChecked(true);
    ConnectTo(peer.Port());
    const fs::path target = FLocal / "wait.bin";
    const fs::path source = FLocal / "up.bin";
    WriteWholeFile(source, "0123456789abcdefghij");
    bool clicked = false;
    QObject::connect(Trace()->model(), &QAbstractItemModel::rowsInserted, FWindow.get(), [&] {
        if (clicked || !TraceContains(QStringLiteral(": retrying in ")))
            return;
        clicked = true;
        QTimer::singleShot(0, FWindow.get(), [&] {
            if (closing)
                FWindow->close();
            else
                Click(button.c_str());
        });
    });
    if (upload) {
        FDialogs->OpenAnswers.push_back(source.string());
        Click("UploadButton");
    } else {
        FDialogs->SaveAnswers.push_back(target.string());
        DoubleClickRow(RowOf("wait.bin"));
    }

    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_FALSE(fs::exists(target));
    if (!upload) {
        EXPECT_EQ(ReadIfThere(FLocal / "wait.bin.part"), "0123456789");
    }
    EXPECT_FALSE(TraceContains(QLatin1String(upload ? "Sent: SIZE" : "Sent: REST")));
    EXPECT_EQ(FWindow->NyFTP1()->IsConnected(), aborted && !gone);
    EXPECT_EQ(FDialogs->CloseQuestions, closing ? 1 : 0);
    EXPECT_FALSE(Button("AbortButton")->isVisible());
    if (closing) {
        EXPECT_FALSE(FWindow->isVisible());
        return;
    }
    // Never the retry's line: no retry follows.
    EXPECT_EQ(FWindow->StatusPanelText(1), QLatin1String(aborted ? "Transfer aborted." : "Disconnected."));
    EXPECT_EQ(Button("ConnectButton")->text(), QLatin1String(aborted && !gone ? "DisConnect" : "Connect"));
}

INSTANTIATE_TEST_SUITE_P(Buttons, MainFormRetryWaitTest,
    ::testing::Values(TRetryWaitCase { "AbortButton", false }, TRetryWaitCase { "ConnectButton", false },
        TRetryWaitCase { "AbortButton", true }, TRetryWaitCase { "ConnectButton", true },
        TRetryWaitCase { "AbortButton", false, true }, TRetryWaitCase { "ConnectButton", false, true },
        TRetryWaitCase { "ConnectButton", true, true }, TRetryWaitCase { "Close", false },
        TRetryWaitCase { "Close", true }, TRetryWaitCase { "Close", false, true }),
    [](const ::testing::TestParamInfo<TRetryWaitCase>& info) {
        return std::string(info.param.Button) + (info.param.Upload ? "Upload" : "Download")
            + (info.param.SessionGone ? "SessionGone" : "");
    });

// --- listings of every kind ----------------------------------------------------

// An MLSD listing shows one row per entry, made from its facts; the row keeps the entry, so a
// name that is not UTF-8 is shown with U+FFFD and still sent back as the server's bytes.
TEST_F(MainFormTest, MachineListingShowsRowsFromTheFacts)
{
    const std::string listing = "type=cdir;modify=20261230100000; /\r\n"
                                "type=file;size=5;modify=20261230100000;perm=adfrw; a.txt\r\n"
                                "type=dir;modify=20261130081500;perm=flcdmpe; pub\r\n"
                                "type=file;size=5368709120; big.iso\r\n"
                                "type=OS.unix=slink:/usr/bin; bin\r\n"
                                "type=file;size=3;modify=20260101000000; caf\xe9\r\n"
                                "type=file;size=1;modify=20260101000000;   lead\r\n";
    TScriptedPeer peer;
    ScriptLogin(peer, listing, true, FtpFeaturesWithMlst, "MLSD");
    peer.ExpectLine("type I")
        .Send("200 binary\r\n")
        .ExpectLine("SIZE caf\xe9")
        .Send("213 3\r\n")
        .ExpectLine("EPSV")
        .Send(TScriptedPeer::ExtendedPassiveReply(peer.Port()))
        .ExpectLine("retr caf\xe9")
        .Send("150 here\r\n")
        .Accept()
        .Send("abc")
        .Close()
        .Use(0)
        .Send("226 done\r\n");
    peer.Start();
    Control<QCheckBox>("UsePassive")->setChecked(true);
    ConnectTo(peer.Port());

    // Name, Size, Modified and Permissions of each row.
    const QString rows[][4] = {
        { QStringLiteral("a.txt"), QStringLiteral("5 B"), QStringLiteral("2026-12-30 10:00"), QStringLiteral("adfrw") },
        { QStringLiteral("pub"), QString(), QStringLiteral("2026-11-30 08:15"), QStringLiteral("flcdmpe") },
        { QStringLiteral("big.iso"), QStringLiteral("5.0 GiB"), QString(), QString() },
        { QStringLiteral("bin -> /usr/bin"), QString(), QString(), QString() },
        { QStringLiteral("caf\uFFFD"), QStringLiteral("3 B"), QStringLiteral("2026-01-01 00:00"), QString() },
        { QStringLiteral("  lead"), QStringLiteral("1 B"), QStringLiteral("2026-01-01 00:00"), QString() },
    };
    ASSERT_EQ(Rows(), static_cast<int>(std::size(rows)));
    for (int row = 0; row < Rows(); ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(RowText(row, column), rows[row][column]) << row << " " << column;
    SelectRow(RowOf("pub"));
    EXPECT_EQ(Button("DownloadButton")->text(), QStringLiteral("Change dir"));

    const fs::path target = FLocal / "cafe";
    FDialogs->SaveAnswers.push_back(target.string());
    DoubleClickRow(4);
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_EQ(ReadIfThere(target), "abc");
}

// A link that the server cannot change into is a link to a file: the window downloads it. Any
// other refusal is an error to show.
struct TLinkCase {
    const char* Name;
    const char* CwdReply;
    bool Downloads;
};

void PrintTo(const TLinkCase& row, std::ostream* out)
{
    *out << row.Name;
}

class MainFormLinkTest : public MainFormTest, public ::testing::WithParamInterface<TLinkCase> { };

TEST_P(MainFormLinkTest, LinkIsOpenedOrDownloaded)
{
    const TLinkCase& row = GetParam();
    TScriptedPeer peer;
    ScriptLogin(peer, "lrwxrwxrwx    1 0        0               9 Dec 30 10:00 lnk -> plain.txt\r\n");
    peer.ExpectLine("CWD lnk").Send(row.CwdReply);
    if (row.Downloads)
        peer.ExpectLine("type I")
            .Send("200 binary\r\n")
            .ExpectLine("SIZE lnk")
            .Send("213 5\r\n")
            .ExpectLine("EPSV")
            .Send(TScriptedPeer::ExtendedPassiveReply(peer.Port()))
            .ExpectLine("retr lnk")
            .Send("150 here\r\n")
            .Accept()
            .Send("plain")
            .Close()
            .Use(0)
            .Send("226 done\r\n");
    peer.Start();
    Control<QCheckBox>("UsePassive")->setChecked(true);
    ConnectTo(peer.Port());
    const fs::path target = FLocal / "lnk";
    FDialogs->SaveAnswers.push_back(target.string());
    DoubleClickRow(RowOf("lnk"));

    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(ReadIfThere(target), row.Downloads ? "plain" : "");
    EXPECT_EQ(FDialogs->Exceptions.size(), row.Downloads ? 0u : 1u);
    EXPECT_TRUE(CommandPanelEnabled());
}

INSTANTIATE_TEST_SUITE_P(Replies, MainFormLinkTest,
    ::testing::Values(TLinkCase { "NotADirectory", "550 Failed to change directory.\r\n", true },
        TLinkCase { "OtherRefusal", "530 Not logged in.\r\n", false }),
    [](const ::testing::TestParamInfo<TLinkCase>& info) { return info.param.Name; });

// A tree whose names a split on blanks or a trim would mangle, with links to a file and to a
// directory, on both real servers: vsftpd lists with LIST and numeric owners, pyftpdlib with MLSD.
enum class TTreeServer { Pyftpdlib, Vsftpd };

void PrintTo(TTreeServer server, std::ostream* out)
{
    *out << (server == TTreeServer::Vsftpd ? "Vsftpd" : "Pyftpdlib");
}

class MainFormTreeTest : public MainFormTest, public ::testing::WithParamInterface<TTreeServer> {
protected:
    // Starts the server of the case with the tree in its folder "tree", logs in and opens it.
    void OpenTree()
    {
        std::function<void(const std::string&, const std::string&)> write;
        if (GetParam() == TTreeServer::Vsftpd) {
            FVsftpd = std::make_unique<TVsftpdFixture>();
            FTree = FVsftpd->PathOf("tree");
            write = [this](const std::string& name, const std::string& bytes) { FVsftpd->WriteFile(name, bytes); };
        } else {
            FPyftpdlib = std::make_unique<TFtpServerFixture>();
            FTree = FPyftpdlib->PathOf("tree");
            write = [this](const std::string& name, const std::string& bytes) { FPyftpdlib->WriteFile(name, bytes); };
        }
        MakeAwkwardTree(write, FTree, GetParam() == TTreeServer::Vsftpd);
        if (FVsftpd)
            ConnectTo(FVsftpd->Port(), TVsftpdFixture::User(), TVsftpdFixture::Password());
        else
            ConnectTo(FPyftpdlib->Port());
        const int tree = RowOf("tree");
        ASSERT_GE(tree, 0);
        DoubleClickRow(tree);
        ASSERT_TRUE(Panel3().startsWith(QStringLiteral("Current directory is: /tree "))) << Panel3().toStdString();
    }

    std::vector<TAwkwardFile> Files() const { return AwkwardFiles(GetParam() == TTreeServer::Vsftpd, true); }

    std::unique_ptr<TFtpServerFixture> FPyftpdlib;
    std::unique_ptr<TVsftpdFixture> FVsftpd;
    fs::path FTree;
};

TEST_P(MainFormTreeTest, DownloadsEachFileByteExact)
{
    ASSERT_NO_FATAL_FAILURE(OpenTree());
    int saved = 0;
    for (const TAwkwardFile& file : Files()) {
        SCOPED_TRACE(file.Name);
        const int row = RowOf(file.Name);
        ASSERT_GE(row, 0);
        const fs::path target = FLocal / ("saved-" + std::to_string(++saved));
        FDialogs->SaveAnswers.push_back(target.string());
        DoubleClickRow(row);
        EXPECT_EQ(ReadIfThere(target), file.Content);
        ASSERT_FALSE(FDialogs->SavePresets.empty());
        EXPECT_EQ(FDialogs->SavePresets.back(), file.Name);
    }
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_TRUE(Panel3().startsWith(QStringLiteral("Current directory is: /tree "))) << Panel3().toStdString();
}

TEST_P(MainFormTreeTest, DeletesEachFile)
{
    ASSERT_NO_FATAL_FAILURE(OpenTree());
    for (const TAwkwardFile& file : Files()) {
        SCOPED_TRACE(file.Name);
        const int row = RowOf(file.Name);
        ASSERT_GE(row, 0);
        SelectRow(row);
        Click("DeleteButton");
        EXPECT_FALSE(fs::exists(fs::symlink_status(FTree / file.Name)));
        EXPECT_EQ(RowOf(file.Name), -1);
    }
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    // What the links pointed to stays.
    EXPECT_TRUE(fs::exists(FTree / "dir" / "inside.txt"));
}

TEST_P(MainFormTreeTest, OpensTheLinkToADirectory)
{
    ASSERT_NO_FATAL_FAILURE(OpenTree());
    const int row = RowOf("to-dir");
    ASSERT_GE(row, 0);
    DoubleClickRow(row);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_TRUE(FDialogs->SavePresets.empty());
    EXPECT_EQ(TraceCount("Sent: CWD to-dir<EOL>"), 1);
    // The server names the folder by the link or by its target.
    EXPECT_FALSE(Panel3().startsWith(QStringLiteral("Current directory is: /tree "))) << Panel3().toStdString();
    EXPECT_GE(RowOf("inside.txt"), 0);
    EXPECT_EQ(RowOf("to-dir"), -1);
}

INSTANTIATE_TEST_SUITE_P(Servers, MainFormTreeTest, ::testing::Values(TTreeServer::Pyftpdlib, TTreeServer::Vsftpd),
    [](const ::testing::TestParamInfo<TTreeServer>& info) {
        return info.param == TTreeServer::Vsftpd ? "Vsftpd" : "Pyftpdlib";
    });

// --- keys ------------------------------------------------------------------------

struct TKeyCase {
    const char* Name;
    Qt::Key Key;
    // The control that has the focus, and the row selected first (empty: none).
    const char* Control;
    const char* Row;
    // The trace line the key should cause, and how often.
    const char* TraceLine;
    int Count;
};

void PrintTo(const TKeyCase& row, std::ostream* out)
{
    *out << row.Name;
}

class MainFormKeyTest : public MainFormTest, public ::testing::WithParamInterface<TKeyCase> { };

TEST_P(MainFormKeyTest, KeyActsOnTheListing)
{
    const TKeyCase& row = GetParam();
    Server().WriteFile("keys-dir/inner.txt", "inner");
    Server().WriteFile("keys-file.txt", "keys");
    Server().WriteFile("keys-doomed.txt", "doomed");
    ConnectToServer();
    if (*row.Row)
        SelectRow(RowOf(row.Row));
    FDialogs->SaveAnswers.push_back((FLocal / "keys-file.txt").string());
    const int before = TraceCount(row.TraceLine);
    QWidget* control = Control<QWidget>(row.Control);
    control->setFocus();
    QTest::keyClick(control, row.Key);

    EXPECT_EQ(TraceCount(row.TraceLine) - before, row.Count);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_TRUE(CommandPanelEnabled());
}

INSTANTIATE_TEST_SUITE_P(Keys, MainFormKeyTest,
    ::testing::Values(TKeyCase { "EnterOpensADirectory", Qt::Key_Return, "DirectoryListBox", "keys-dir",
                          "Sent: CWD keys-dir<EOL>", 1 },
        TKeyCase {
            "KeypadEnterOpensADirectory", Qt::Key_Enter, "DirectoryListBox", "keys-dir", "Sent: CWD keys-dir<EOL>", 1 },
        TKeyCase { "EnterDownloadsAFile", Qt::Key_Return, "DirectoryListBox", "keys-file.txt",
            "Sent: retr keys-file.txt<EOL>", 1 },
        TKeyCase { "BackspaceGoesBack", Qt::Key_Backspace, "DirectoryListBox", "", "Sent: CWD ..<EOL>", 1 },
        TKeyCase { "DeleteDeletesTheRow", Qt::Key_Delete, "DirectoryListBox", "keys-doomed.txt",
            "Sent: DELE keys-doomed.txt<EOL>", 1 },
        TKeyCase { "F5ListsAgain", Qt::Key_F5, "DirectoryListBox", "", "Sent: MLSD<EOL>", 1 },
        TKeyCase { "F5InAFieldListsAgain", Qt::Key_F5, "FtpServerEdit", "", "Sent: MLSD<EOL>", 1 },
        TKeyCase { "BackspaceInAFieldEditsIt", Qt::Key_Backspace, "FtpServerEdit", "", "Sent: CWD ..<EOL>", 0 },
        TKeyCase { "DeleteInAFieldEditsIt", Qt::Key_Delete, "UserIDEdit", "keys-doomed.txt",
            "Sent: DELE keys-doomed.txt<EOL>", 0 }),
    [](const ::testing::TestParamInfo<TKeyCase>& info) { return info.param.Name; });

// The keys reach the handlers past the disabled buttons; while a listing runs they start nothing.
TEST_F(MainFormTest, KeysDuringAListingStartNothing)
{
    Server().WriteFile("refresh-dir/inner.txt", "inner");
    ConnectToServer();
    SelectRow(RowOf("refresh-dir"));
    const int listings = TraceCount("Sent: MLSD<EOL>");
    bool acted = false;
    OnLogLine([&](const std::string& line) {
        if (acted || !line.starts_with("Sent: MLSD"))
            return;
        acted = true;
        for (Qt::Key key : { Qt::Key_F5, Qt::Key_Backspace, Qt::Key_Return, Qt::Key_Delete })
            QTest::keyClick(Listing(), key);
    });
    QTest::keyClick(Listing(), Qt::Key_F5);

    EXPECT_TRUE(acted);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_EQ(TraceCount("Sent: MLSD<EOL>") - listings, 1);
    EXPECT_EQ(TraceCount("Sent: CWD ..<EOL>"), 0);
    EXPECT_EQ(TraceCount("Sent: CWD refresh-dir<EOL>"), 0);
    EXPECT_EQ(TraceCount("Sent: RMD refresh-dir<EOL>"), 0);
    EXPECT_GE(RowOf("refresh-dir"), 0);
    EXPECT_TRUE(CommandPanelEnabled());
}

// --- where the host is remembered ------------------------------------------------

class MainFormIniTest : public MainFormTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override
    {
        MainFormTest::TearDown();
        qunsetenv("XDG_CONFIG_HOME");
    }
};

// The executable's folder may be read-only: the host then goes to the user's configuration folder
// (GetParam() true) or, when that cannot be written either, the trace says so; the connect stands.
TEST_P(MainFormIniTest, UnwritableIniFolderLeavesTheConnectStanding)
{
    const bool configWritable = GetParam();
    // A folder below a regular file can be made by nobody, not even by root.
    WriteWholeFile(FLocal / "file", "x");
    const fs::path blocked = FLocal / "file" / "ini";
    TTempDir config("nyftp-config");
    const fs::path configHome = configWritable ? config.Path() : blocked / "config";
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(configHome.string()));
    FWindow.reset();
    OpenWindow(blocked);
    ConnectToServer();

    EXPECT_EQ(Button("ConnectButton")->text(), QStringLiteral("DisConnect"));
    EXPECT_TRUE(Button("ConnectButton")->isDefault());
    EXPECT_TRUE(CommandPanelEnabled());
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_FALSE(fs::exists(blocked));
    const fs::path configFile = configHome / "nyftp-client" / "FtpHost.ini";
    EXPECT_EQ(IniFile(), configFile);
    if (!configWritable) {
        EXPECT_TRUE(TraceContains(QString::fromStdString(configFile.string())));
        EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Transfer complete."));
        return;
    }
    const std::string field = "127.0.0.1:" + std::to_string(Server().Port());
    EXPECT_EQ(ReadWholeFile(configFile), "[Server]\nFTPHOST=" + field + "\n");
    FWindow.reset();
    OpenWindow(blocked);
    EXPECT_EQ(Control<QLineEdit>("FtpServerEdit")->text().toStdString(), field);
}

INSTANTIATE_TEST_SUITE_P(ConfigFolder, MainFormIniTest, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Writable" : "Unwritable"; });

// --- on both real servers, in both modes -----------------------------------------

struct TServerMode {
    TTreeServer Server;
    bool Passive;
};

std::string ServerModeName(const TServerMode& mode)
{
    return std::string(mode.Server == TTreeServer::Vsftpd ? "Vsftpd" : "Pyftpdlib")
        + (mode.Passive ? "Passive" : "Active");
}

const TServerMode AllServerModes[] = { { TTreeServer::Pyftpdlib, true }, { TTreeServer::Pyftpdlib, false },
    { TTreeServer::Vsftpd, true }, { TTreeServer::Vsftpd, false } };

class MainFormServerTest : public MainFormTest {
protected:
    // Starts a server of its own with `files` in its folder "work" (which vsftpd lets the
    // session change), logs in in that mode and opens the folder.
    void OpenWork(const TServerMode& mode, const std::vector<std::pair<std::string, std::string>>& files)
    {
        Control<QCheckBox>("UsePassive")->setChecked(mode.Passive);
        std::function<void(const std::string&, const std::string&)> write;
        if (mode.Server == TTreeServer::Vsftpd) {
            FVsftpd = std::make_unique<TVsftpdFixture>();
            FWork = FVsftpd->PathOf("work");
            write = [this](const std::string& name, const std::string& bytes) { FVsftpd->WriteFile(name, bytes); };
        } else {
            FPyftpdlib = std::make_unique<TFtpServerFixture>();
            FWork = FPyftpdlib->PathOf("work");
            write = [this](const std::string& name, const std::string& bytes) { FPyftpdlib->WriteFile(name, bytes); };
        }
        write("work/.keep", "");
        for (const auto& [name, bytes] : files)
            write("work/" + name, bytes);
        if (FVsftpd)
            ConnectTo(FVsftpd->Port(), TVsftpdFixture::User(), TVsftpdFixture::Password());
        else
            ConnectTo(FPyftpdlib->Port());
        const int work = RowOf("work");
        ASSERT_GE(work, 0);
        DoubleClickRow(work);
        ASSERT_TRUE(Panel3().startsWith(QStringLiteral("Current directory is: /work "))) << Panel3().toStdString();
    }
    // The size the listing shows for `name`; -1 when it shows no such row.
    int64_t ListedSize(const std::string& name) const
    {
        const int row = RowOf(name);
        return row < 0 ? -1 : Model()->Entry(row).Size;
    }

    std::unique_ptr<TFtpServerFixture> FPyftpdlib;
    std::unique_ptr<TVsftpdFixture> FVsftpd;
    fs::path FWork;
};

// An upload onto a name the listing shows asks first: Overwrite sends the whole file, Resume
// (offered when the remote file is shorter) appends the rest (APPE), Cancel nothing.
struct TUploadOverCase {
    const char* Name;
    // The listing shows the remote file: the local file's first RemotePrefix bytes, or with
    // RemoteExtra the whole local file and these bytes after it.
    bool Listed;
    size_t RemotePrefix;
    const char* RemoteExtra;
    TUploadChoice Answer;
    bool Resumable;
    // The remote file afterwards is the local one (else as it was); the rest was appended.
    bool Sent;
    bool Appended;
};

struct TUploadOverRow {
    TServerMode Mode;
    TUploadOverCase Case;
};

void PrintTo(const TUploadOverRow& row, std::ostream* out)
{
    *out << ServerModeName(row.Mode) << row.Case.Name;
}

class MainFormUploadOverTest : public MainFormServerTest, public ::testing::WithParamInterface<TUploadOverRow> { };

TEST_P(MainFormUploadOverTest, AsksBeforeReplacingTheRemoteFile)
{
    const TUploadOverCase& row = GetParam().Case;
    const std::string local = TBytePattern::Bytes(0, 300 * 1024 + 7);
    const std::string remote = row.RemoteExtra ? local + row.RemoteExtra : local.substr(0, row.RemotePrefix);
    std::vector<std::pair<std::string, std::string>> files;
    if (row.Listed)
        files.emplace_back("there.bin", remote);
    ASSERT_NO_FATAL_FAILURE(OpenWork(GetParam().Mode, files));
    const fs::path source = FLocal / "there.bin";
    WriteWholeFile(source, local);
    FDialogs->OpenAnswers.push_back(source.string());
    FDialogs->UploadAnswers.push_back(row.Answer);
    Click("UploadButton");

    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    ASSERT_EQ(FDialogs->UploadQuestions.size(), row.Listed ? 1u : 0u);
    if (row.Listed) {
        EXPECT_EQ(FDialogs->UploadQuestions[0].RemoteName, "there.bin");
        EXPECT_EQ(FDialogs->UploadQuestions[0].LocalSize, static_cast<int64_t>(local.size()));
        EXPECT_EQ(FDialogs->UploadQuestions[0].RemoteSize, static_cast<int64_t>(remote.size()));
        EXPECT_EQ(FDialogs->UploadQuestions[0].Resumable, row.Resumable);
    }
    EXPECT_EQ(TraceCount("Sent: SIZE there.bin<EOL>"), row.Listed ? 1 : 0);
    EXPECT_TRUE(ReadIfThere(FWork / "there.bin") == (row.Sent ? local : remote));
    EXPECT_EQ(TraceCount("Sent: STOR there.bin<EOL>"), row.Sent && !row.Appended ? 1 : 0);
    EXPECT_EQ(TraceCount("Sent: APPE there.bin<EOL>"), row.Appended ? 1 : 0);
    EXPECT_FALSE(TraceContains(QStringLiteral("Sent: REST")));
    EXPECT_EQ(ListedSize("there.bin"), static_cast<int64_t>(row.Sent ? local.size() : remote.size()));
    if (row.Sent) {
        EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Transfer complete."));
    }
    EXPECT_TRUE(CommandPanelEnabled());
}

const TUploadOverCase UploadOverCases[] = {
    { "ShorterResumed", true, 100 * 1000, nullptr, TUploadChoice::Resume, true, true, true },
    { "ShorterOverwritten", true, 100 * 1000, nullptr, TUploadChoice::Overwrite, true, true, false },
    { "ShorterCancelled", true, 100 * 1000, nullptr, TUploadChoice::Cancel, true, false, false },
    { "LongerOverwritten", true, 0, "more", TUploadChoice::Overwrite, false, true, false },
    { "EmptyOverwritten", true, 0, nullptr, TUploadChoice::Overwrite, false, true, false },
    // Resume where it was not offered sends nothing.
    { "EmptyNotResumed", true, 0, nullptr, TUploadChoice::Resume, false, false, false },
    // A name the listing does not show is not asked about.
    { "NotListed", false, 0, nullptr, TUploadChoice::Cancel, false, true, false },
};

std::vector<TUploadOverRow> UploadOverRows()
{
    std::vector<TUploadOverRow> rows;
    for (const TServerMode& mode : AllServerModes)
        for (const TUploadOverCase& row : UploadOverCases)
            rows.push_back({ mode, row });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Answers, MainFormUploadOverTest, ::testing::ValuesIn(UploadOverRows()),
    [](const ::testing::TestParamInfo<TUploadOverRow>& info) {
        return ServerModeName(info.param.Mode) + info.param.Case.Name;
    });

// A delete asks once, naming the entry and its kind, whether the Delete key or the button asked
// for it; only a yes sends DELE or RMD.
struct TDeleteAskCase {
    const char* Name;
    bool Folder;
    bool Key;
    bool Answer;
};

struct TDeleteAskRow {
    TTreeServer Server;
    TDeleteAskCase Case;
};

void PrintTo(const TDeleteAskRow& row, std::ostream* out)
{
    *out << row.Case.Name;
}

class MainFormDeleteAskTest : public MainFormServerTest, public ::testing::WithParamInterface<TDeleteAskRow> { };

TEST_P(MainFormDeleteAskTest, AsksOnceBeforeDeleting)
{
    const TDeleteAskCase& row = GetParam().Case;
    const std::string name = row.Folder ? "doomed dir" : "doomed file.txt";
    ASSERT_NO_FATAL_FAILURE(
        OpenWork({ GetParam().Server, true }, { { "doomed dir/gone", "" }, { "doomed file.txt", "x" } }));
    // The folder is to be empty, as RMD wants it.
    fs::remove(FWork / "doomed dir" / "gone");
    SelectRow(RowOf(name));
    FDialogs->DeleteAnswers.push_back(row.Answer);
    if (row.Key) {
        Listing()->setFocus();
        QTest::keyClick(Listing(), Qt::Key_Delete);
    } else {
        Click("DeleteButton");
    }

    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    ASSERT_EQ(FDialogs->DeleteQuestions.size(), 1u);
    EXPECT_EQ(FDialogs->DeleteQuestions[0].Name, name);
    EXPECT_EQ(FDialogs->DeleteQuestions[0].Kind, row.Folder ? TNyListingKind::Directory : TNyListingKind::File);
    EXPECT_EQ(fs::exists(FWork / name), !row.Answer);
    EXPECT_EQ(RowOf(name) >= 0, !row.Answer);
    const std::string command = (row.Folder ? "Sent: RMD " : "Sent: DELE ") + name + "<EOL>";
    EXPECT_EQ(TraceCount(command.c_str()), row.Answer ? 1 : 0);
    EXPECT_TRUE(CommandPanelEnabled());
}

const TDeleteAskCase DeleteAskCases[] = {
    { "FileByButtonDeleted", false, false, true },
    { "FileByButtonKept", false, false, false },
    { "FileByKeyDeleted", false, true, true },
    { "FileByKeyKept", false, true, false },
    { "FolderByButtonDeleted", true, false, true },
    { "FolderByButtonKept", true, false, false },
    { "FolderByKeyDeleted", true, true, true },
    { "FolderByKeyKept", true, true, false },
};

std::vector<TDeleteAskRow> DeleteAskRows()
{
    std::vector<TDeleteAskRow> rows;
    for (TTreeServer server : { TTreeServer::Pyftpdlib, TTreeServer::Vsftpd })
        for (const TDeleteAskCase& row : DeleteAskCases)
            rows.push_back({ server, row });
    return rows;
}

// A download that the user cuts short keeps what came as NAME.part and says so in the status bar;
// the next download of the file finds it and offers to resume it, and the resumed file takes the
// target's name once it is whole.
enum class TCutBy { DisConnect, CloseWindow };

struct TCutRow {
    TServerMode Mode;
    TCutBy By;
};

void PrintTo(const TCutRow& row, std::ostream* out)
{
    *out << ServerModeName(row.Mode) << (row.By == TCutBy::DisConnect ? "DisConnect" : "CloseWindow");
}

class MainFormCutDownloadTest : public MainFormServerTest, public ::testing::WithParamInterface<TCutRow> {
protected:
    // Downloads work/big.bin into FLocal, answering the Resume question with `resume` when asked.
    void Download(std::optional<TResumeChoice> resume = std::nullopt)
    {
        FDialogs->SaveAnswers.push_back((FLocal / "big.bin").string());
        if (resume)
            FDialogs->ResumeAnswers.push_back(*resume);
        DoubleClickRow(RowOf("big.bin"));
    }
};

TEST_P(MainFormCutDownloadTest, KeepsThePartAndResumesIt)
{
    const TCutRow& row = GetParam();
    const std::string bytes = TBytePattern::Bytes(0, 32 * 1024 * 1024 + 11);
    ASSERT_NO_FATAL_FAILURE(OpenWork(row.Mode, { { "big.bin", bytes } }));
    bool cut = false;
    OnEveryWork([&](TWorkMode, int64_t count) {
        if (cut || count == 0)
            return;
        cut = true;
        if (row.By == TCutBy::DisConnect)
            Click("ConnectButton");
        else
            FWindow->close();
    });
    Download();

    ASSERT_TRUE(cut);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_EQ(FDialogs->CloseQuestions, row.By == TCutBy::CloseWindow ? 1 : 0);
    EXPECT_FALSE(FWindow->NyFTP1()->IsConnected());
    EXPECT_FALSE(fs::exists(FLocal / "big.bin"));
    const fs::path partial = FLocal / "big.bin.part";
    const std::string received = ReadIfThere(partial);
    ASSERT_GT(received.size(), 0u);
    ASSERT_LT(received.size(), bytes.size());
    EXPECT_TRUE(TBytePattern::Matches(0, received.data(), received.size()));
    const QString incomplete = QString::fromStdString("Download incomplete: " + std::to_string(received.size()) + " of "
        + std::to_string(bytes.size()) + " bytes, kept as " + partial.string());
    EXPECT_EQ(FWindow->StatusPanelText(1), incomplete);
    EXPECT_EQ(TraceCount(incomplete.toStdString().c_str()), 1);

    // A new window after a close; the same one after DisConnect.
    if (row.By == TCutBy::CloseWindow)
        OpenWindow();
    Control<QCheckBox>("UsePassive")->setChecked(row.Mode.Passive);
    if (FVsftpd)
        ConnectTo(FVsftpd->Port(), TVsftpdFixture::User(), TVsftpdFixture::Password());
    else
        ConnectTo(FPyftpdlib->Port());
    DoubleClickRow(RowOf("work"));
    Download(TResumeChoice::Resume);

    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    ASSERT_EQ(FDialogs->ResumeQuestions.size(), 1u);
    EXPECT_EQ(FDialogs->ResumeQuestions[0].FileName, partial.string());
    EXPECT_EQ(FDialogs->ResumeQuestions[0].LocalSize, static_cast<int64_t>(received.size()));
    EXPECT_EQ(FDialogs->ResumeQuestions[0].RemoteSize, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(TraceCount(("Sent: REST " + std::to_string(received.size()) + "<EOL>").c_str()), 1);
    EXPECT_TRUE(ReadIfThere(FLocal / "big.bin") == bytes);
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Transfer complete."));
}

std::vector<TCutRow> CutRows()
{
    std::vector<TCutRow> rows;
    for (const TServerMode& mode : AllServerModes)
        for (TCutBy by : { TCutBy::DisConnect, TCutBy::CloseWindow })
            rows.push_back({ mode, by });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, MainFormCutDownloadTest, ::testing::ValuesIn(CutRows()), [](const ::testing::TestParamInfo<TCutRow>& info) {
        return ServerModeName(info.param.Mode) + (info.param.By == TCutBy::DisConnect ? "DisConnect" : "CloseWindow");
    });

// Closing the window while a transfer runs asks first; No lets the transfer go on whole.
TEST_F(MainFormServerTest, CloseRefusedDuringADownloadLetsItEndWhole)
{
    const std::string bytes = TBytePattern::Bytes(0, 16 * 1024 * 1024);
    ASSERT_NO_FATAL_FAILURE(OpenWork({ TTreeServer::Vsftpd, true }, { { "big.bin", bytes } }));
    FDialogs->CloseAnswers.push_back(false);
    bool asked = false;
    OnEveryWork([&](TWorkMode, int64_t count) {
        if (!asked && count > 0) {
            asked = true;
            FWindow->close();
        }
    });
    FDialogs->SaveAnswers.push_back((FLocal / "big.bin").string());
    DoubleClickRow(RowOf("big.bin"));

    EXPECT_TRUE(asked);
    EXPECT_EQ(FDialogs->CloseQuestions, 1);
    EXPECT_TRUE(FWindow->isVisible());
    EXPECT_TRUE(FWindow->NyFTP1()->IsConnected());
    EXPECT_TRUE(ReadIfThere(FLocal / "big.bin") == bytes);
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Transfer complete."));
    // Idle, the window closes without a question.
    FWindow->close();
    EXPECT_EQ(FDialogs->CloseQuestions, 1);
    EXPECT_FALSE(FWindow->isVisible());
}

// Abort ends a transfer quietly in both modes on both servers: no box, "Transfer aborted." alone in
// the status bar, the session in step. A download keeps what came as NAME.part; an upload lists
// the folder again, with the size the server kept in place of the old one.
enum class TAbortedTransfer { Download, Upload };

struct TAbortRow {
    TServerMode Mode;
    TAbortedTransfer Transfer;
};

void PrintTo(const TAbortRow& row, std::ostream* out)
{
    *out << ServerModeName(row.Mode) << (row.Transfer == TAbortedTransfer::Upload ? "Upload" : "Download");
}

class MainFormAbortTest : public MainFormServerTest, public ::testing::WithParamInterface<TAbortRow> { };

TEST_P(MainFormAbortTest, EndsQuietlyAndTheSessionGoesOn)
{
    const bool upload = GetParam().Transfer == TAbortedTransfer::Upload;
    const std::string bytes = TBytePattern::Bytes(0, 64 * 1024 * 1024);
    const std::string old = "the old remote file";
    ASSERT_NO_FATAL_FAILURE(OpenWork(GetParam().Mode, { { "big.bin", upload ? old : bytes } }));
    const fs::path local = FLocal / "big.bin";
    if (upload) {
        WriteWholeFile(local, bytes);
        FDialogs->OpenAnswers.push_back(local.string());
        FDialogs->UploadAnswers.push_back(TUploadChoice::Overwrite);
    } else {
        FDialogs->SaveAnswers.push_back(local.string());
    }
    bool clicked = false;
    OnEveryWork([&](TWorkMode mode, int64_t count) {
        if (!clicked && mode == (upload ? wkWrite : wkRead) && count > 0) {
            clicked = true;
            Click("AbortButton");
        }
    });
    if (upload)
        Click("UploadButton");
    else
        DoubleClickRow(RowOf("big.bin"));

    ASSERT_TRUE(clicked);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Transfer aborted."));
    EXPECT_EQ(TraceCount("Sent: ABOR<EOL>"), 1);
    EXPECT_TRUE(FWindow->NyFTP1()->IsConnected());
    EXPECT_TRUE(CommandPanelEnabled());
    if (upload) {
        const int64_t kept = static_cast<int64_t>(fs::file_size(FWork / "big.bin"));
        EXPECT_NE(kept, static_cast<int64_t>(old.size()));
        EXPECT_EQ(ListedSize("big.bin"), kept);
    } else {
        const std::string received = ReadIfThere(FLocal / "big.bin.part");
        EXPECT_GT(received.size(), 0u);
        EXPECT_LT(received.size(), bytes.size());
        EXPECT_FALSE(fs::exists(local));
    }
    // The next command reads its own reply.
    QTest::keyClick(Listing(), Qt::Key_F5);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_EQ(FWindow->StatusPanelText(1), QStringLiteral("Transfer complete."));
    EXPECT_GE(RowOf("big.bin"), 0);
}

std::vector<TAbortRow> AbortRows()
{
    std::vector<TAbortRow> rows;
    for (const TServerMode& mode : AllServerModes)
        for (TAbortedTransfer transfer : { TAbortedTransfer::Download, TAbortedTransfer::Upload })
            rows.push_back({ mode, transfer });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Transfers, MainFormAbortTest, ::testing::ValuesIn(AbortRows()),
    [](const ::testing::TestParamInfo<TAbortRow>& info) {
        return ServerModeName(info.param.Mode)
            + (info.param.Transfer == TAbortedTransfer::Upload ? "Upload" : "Download");
    });

INSTANTIATE_TEST_SUITE_P(Answers, MainFormDeleteAskTest, ::testing::ValuesIn(DeleteAskRows()),
    [](const ::testing::TestParamInfo<TDeleteAskRow>& info) {
        return std::string(info.param.Server == TTreeServer::Vsftpd ? "Vsftpd" : "Pyftpdlib") + info.param.Case.Name;
    });
}

namespace {
// --- the program's start ---------------------------------------------------------

// The descriptor `fd` of process `pid` as /proc names it; "" when it cannot be read.
std::string DescriptorTarget(pid_t pid, int fd)
{
    std::error_code error;
    fs::path target = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "fd" / std::to_string(fd), error);
    return error ? std::string() : target.string();
}

// Starts `words` (the program found on PATH) with the test's environment, `environment` ("NAME=value")
// taking the place of entries of the same name; `actions` as posix_spawn takes them. -1 when it cannot start.
pid_t Spawn(std::vector<std::string> words, const std::vector<std::string>& environment,
    const posix_spawn_file_actions_t* actions = nullptr)
{
    std::vector<std::string> entries = environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view name = std::string_view(*entry).substr(0, std::string_view(*entry).find('=') + 1);
        if (std::none_of(
                environment.begin(), environment.end(), [&](const std::string& own) { return own.starts_with(name); }))
            entries.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// The exit status of `pid`, killed at the deadline (-1), or -1 when a signal ended it; `watch` runs
// between looks and may end the wait early by returning true (the process is then killed too).
int WaitForExit(pid_t pid, const std::function<bool()>& watch = {})
{
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TWindowTest::DeadlineMs);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline || (watch && watch())) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether process `pid` has mapped a file whose path holds `part`.
bool MapsFile(pid_t pid, const std::string& part)
{
    std::ifstream maps(fs::path("/proc") / std::to_string(pid) / "maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// Started with descriptors 0, 1 and 2 closed, the window program gives each of them /dev/null, so
// no socket takes one of those numbers and the trace (written to standard error) never reaches a
// server.
TEST(ClientProgramTest, ClosedStandardDescriptorsGetDevNull)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
        posix_spawn_file_actions_addclose(&actions, fd);
    const pid_t pid = Spawn({ NYFTP_CLIENT_PATH }, { "QT_QPA_PLATFORM=offscreen" }, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_GT(pid, 0) << NYFTP_CLIENT_PATH;

    // The platform plugin loads in the application's constructor, after main saw to the descriptors.
    std::vector<std::string> seen;
    WaitForExit(pid, [&] {
        if (!MapsFile(pid, "libqoffscreen"))
            return false;
        for (int fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
            seen.push_back(DescriptorTarget(pid, fd));
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::string> { "/dev/null", "/dev/null", "/dev/null" }));
}

// The program's argument presets the host field: a user's click on Connect reaches the port it names.
TEST(ClientProgramTest, ArgumentPresetsTheHostField)
{
    TScriptedPeer peer;
    peer.Send("220 scripted\r\n").ExpectLine("user anonymous").Send("530 not today\r\n");
    peer.Start();
    TVirtualDisplay display;
    const std::string onDisplay = "DISPLAY=" + display.Name();
    const pid_t client = Spawn(
        { NYFTP_CLIENT_PATH, "127.0.0.1:" + std::to_string(peer.Port()) }, { "QT_QPA_PLATFORM=xcb", onDisplay });
    ASSERT_GT(client, 0) << NYFTP_CLIENT_PATH;
    // The middle of the Connect button in the window's own coordinates, where the form puts it.
    const pid_t click = Spawn({ "xdotool", "search", "--sync", "--onlyvisible", "--name", "^FTP Client Demo$",
                                  "mousemove", "--window", "%1", "309", "33", "click", "1" },
        { onDisplay });
    ASSERT_GT(click, 0) << "xdotool";
    EXPECT_EQ(WaitForExit(click), 0);
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    // The window stays up after the refused login; the test ends it.
    WaitForExit(client, [] { return true; });
}
}
