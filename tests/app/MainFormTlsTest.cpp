// The main window over TLS and over IPv6 against vsftpd, on Qt's offscreen platform: the TLS
// check box and ftps:// in the host field, and the question about a certificate the system
// does not trust (cancel, accept once, always, a remembered server whose certificate changed).

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "BytePattern.h"
#include "IniFile.h"
#include "LoopbackPort.h"
#include "MainForm.h"
#include "NyFTP.h"
#include "NyMessages.h"
#include "TempDir.h"
#include "TestCertificates.h"
#include "VsftpdFixture.h"
#include "WindowTest.h"
#include "WindowTestSupport.h"

namespace {
namespace fs = std::filesystem;

// The ending is the same reason the question carries in Certificate.Reason. The status panel has
// to equal this text in full, while the trace is searched for lines that start with it.
const char* const NotTrustedText = "The server's certificate is not trusted: unable to get local issuer certificate.";

class MainFormTlsTest : public TWindowTest {
protected:
    QString Caption() const { return Control<QPushButton>("ConnectButton")->text(); }

    // Leaves the UseTLS box as the caller set it and asserts nothing, so it serves refused logins
    // too. Callers check the caption straight afterwards, which relies on the attempt being over
    // when the click returns.
    void ConnectToField(const std::string& field)
    {
        Control<QLineEdit>("FtpServerEdit")->setText(QString::fromStdString(field));
        Control<QLineEdit>("UserIDEdit")->setText(QLatin1String(TVsftpdFixture::User()));
        Control<QLineEdit>("PasswordEdit")->setText(QLatin1String(TVsftpdFixture::Password()));
        Click("ConnectButton");
    }
    // One button does both jobs, so the first assertion keeps the click from starting a new
    // connect when nobody is logged in. A failed ASSERT leaves just this helper; a caller that
    // must stop as well wraps the call in ASSERT_NO_FATAL_FAILURE.
    void Disconnect()
    {
        ASSERT_EQ(Caption(), QLatin1String("DisConnect"));
        Click("ConnectButton");
        ASSERT_EQ(Caption(), QLatin1String("Connect"));
    }

    // This name hides the base's DoubleClickRow for row numbers, hence the qualified call below. A
    // negative row means the name is not listed, and the assertion returns before anything is
    // clicked.
    void DoubleClickRow(const std::string& name)
    {
        const int row = RowOf(name);
        ASSERT_GE(row, 0) << name;
        TWindowTest::DoubleClickRow(row);
    }
    // Rows of the trace that start with `text`.
    int TraceCount(const QString& text) const
    {
        // Matching on the start means a shorter text counts more: "TLS: " also takes in the lines
        // found by "TLS: TLSv1.3, ".
        int count = 0;
        for (int row = 0; row < Trace()->count(); ++row)
            count += Trace()->item(row)->text().startsWith(text) ? 1 : 0;
        return count;
    }

    static const TTestCertificates& Certs() { return TTestCertificates::Shared(); }
    static std::string Fingerprint() { return Certs().Field(Certs().ServerCert(), { "-fingerprint", "-sha256" }); }
    std::string RememberedFingerprint(const std::string& server) const
    {
        return TIniFile(FWindow->CertificatesFileName().toStdString()).ReadString("Certificates", server, "");
    }
};

// --- logins, listings and transfers ----------------------------------------------------

struct TSessionCase {
    // Becomes the end of the generated test's name, so it has to be unique in the table and made
    // of letters and digits.
    const char* Name;
    const char* Address;
    TVsftpdTLS TLS;
    // The host field, %d standing for the port.
    const char* Field;
    bool TLSCheckBox;
};

void PrintTo(const TSessionCase& row, std::ostream* out)
{
    *out << row.Name;
}

class MainFormSessionTest : public MainFormTlsTest, public ::testing::WithParamInterface<TSessionCase> { };

TEST_P(MainFormSessionTest, ListsDownloadsAndUploadsByteExact)
{
    const TSessionCase& row = GetParam();
    TVsftpdFixture server(row.Address, row.TLS);
    // Both sizes are odd, 1048583 and 716801 bytes, so a transfer in blocks of any even size ends
    // with a partial block.
    const std::string down = TBytePattern::Bytes(0, 1024 * 1024 + 7);
    const std::string up = TBytePattern::Bytes(3, 700 * 1024 + 1);
    server.WriteFile("pub/down.bin", down);
    const fs::path source = FLocal / "up.bin";
    WriteWholeFile(source, up);
    // With the test CA known, the server's certificate verifies and no question comes up, which is
    // checked below. It has to be added before the connect.
    FWindow->NyFTP1()->TLSContext().AddCAFile(Certs().CACert());
    Control<QCheckBox>("UsePassive")->setChecked(true);
    Control<QCheckBox>("UseTLS")->setChecked(row.TLSCheckBox);

    // Field is used as the printf format, so it must hold exactly one %d: port 2121 turns
    // "[::1]:%d" into "[::1]:2121".
    const std::string field = QString::asprintf(row.Field, server.Port()).toStdString();
    ConnectToField(field);
    ASSERT_EQ(Caption(), QLatin1String("DisConnect")) << FWindow->StatusPanelText(1).toStdString();
    const bool tls = row.TLS != TVsftpdTLS::None;
    EXPECT_EQ(TraceCount(QStringLiteral("TLS: TLSv1.3, TLS_")), tls ? 1 : 0);
    // Explicit TLS starts in plain text and asks for the upgrade with AUTH TLS; implicit TLS is
    // encrypted from the first byte and does not send it.
    EXPECT_EQ(TraceCount(QStringLiteral("Sent: AUTH TLS")), row.TLS == TVsftpdTLS::Explicit ? 1 : 0);
    DoubleClickRow("pub");
    const fs::path target = FLocal / "down.bin";
    // The answer must be waiting before the double click, because the click itself runs the save
    // dialog and the download.
    FDialogs->SaveAnswers.push_back(target.string());
    DoubleClickRow("down.bin");
    EXPECT_EQ(ReadIfThere(target), down);
    FDialogs->OpenAnswers.push_back(source.string());
    Click("UploadButton");
    EXPECT_EQ(ReadIfThere(server.PathOf("pub/up.bin")), up);
    EXPECT_GE(RowOf("up.bin"), 0);
    // A listing, the download and the upload need a data connection each, which makes three at
    // least; more listings may add to it. EPSV is expected on IPv4 too, not just on IPv6.
    EXPECT_GE(TraceCount(QStringLiteral("Sent: EPSV")), 3);
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
    EXPECT_TRUE(FDialogs->CertificateQuestions.empty());
    // The field is remembered as typed, the check box beside it.
    EXPECT_EQ(TIniFile(FWindow->IniFileName().toStdString()).ReadString("Server", "FTPHOST", ""), field);
    EXPECT_EQ(
        TIniFile(FWindow->IniFileName().toStdString()).ReadString("Server", "TLS", ""), row.TLSCheckBox ? "1" : "");
    Disconnect();
    // Only one TLS line per login, not one per data connection; and vsftpd
    // ends its data connections with close-notify, which is told once.
    EXPECT_EQ(TraceCount(QStringLiteral("TLS: TLSv")), tls ? 1 : 0);
    EXPECT_EQ(TraceCount(QString::fromUtf8(NyMessages::FTPDataCloseNotifyRule)), tls ? 1 : 0);
    // Counts the login's line and one more, so a TLS line for each data connection would push the
    // total past 2.
    EXPECT_EQ(TraceCount(QStringLiteral("TLS: ")), tls ? 2 : 0);

    OpenWindow();
    EXPECT_EQ(Control<QLineEdit>("FtpServerEdit")->text().toStdString(), field);
    EXPECT_EQ(Control<QCheckBox>("UseTLS")->isChecked(), row.TLSCheckBox);
}

const TSessionCase SessionCases[] = {
    { "ExplicitByCheckBox", LoopbackIPv4, TVsftpdTLS::Explicit, "127.0.0.1:%d", true },
    { "ImplicitByScheme", LoopbackIPv4, TVsftpdTLS::Implicit, "ftps://127.0.0.1:%d", false },
    { "PlainOverIPv6", LoopbackIPv6, TVsftpdTLS::None, "[::1]:%d", false },
    // A URL's lone "/" names no folder: the login still starts at the root.
    { "PlainUrlWithItsSlash", LoopbackIPv4, TVsftpdTLS::None, "FTP://127.0.0.1:%d/", false },
};

INSTANTIATE_TEST_SUITE_P(Servers, MainFormSessionTest, ::testing::ValuesIn(SessionCases),
    [](const ::testing::TestParamInfo<TSessionCase>& info) { return std::string(info.param.Name); });

// --- a certificate the system does not trust -------------------------------------------

class MainFormCertificateTest : public MainFormTlsTest {
protected:
    // The base SetUp comes first, since Control needs its window. Unlike the session tests, no CA
    // is added here, so the server's certificate can't be verified and the question comes up.
    void SetUp() override
    {
        MainFormTlsTest::SetUp();
        FServer = std::make_unique<TVsftpdFixture>(TVsftpdTLS::Explicit);
        FServer->WriteFile("pub/a.txt", "a");
        FServerName = "127.0.0.1:" + std::to_string(FServer->Port());
        Control<QCheckBox>("UseTLS")->setChecked(true);
    }
    void Connect() { ConnectToField(FServerName); }
    // The caption alone would not show that the listing arrived. The folder "pub" is there because
    // SetUp wrote pub/a.txt.
    bool LoggedIn() const { return Caption() == QLatin1String("DisConnect") && RowOf("pub") >= 0; }

    std::unique_ptr<TVsftpdFixture> FServer;
    std::string FServerName;
};

TEST_F(MainFormCertificateTest, CancelEndsTheConnectWithTheReason)
{
    FDialogs->CertificateAnswers.push_back(TCertificateChoice::Cancel);
    Connect();
    ASSERT_EQ(FDialogs->CertificateQuestions.size(), 1u);
    const auto& question = FDialogs->CertificateQuestions[0];
    EXPECT_EQ(question.Server, FServerName);
    EXPECT_EQ(question.Certificate.Subject, "CN=localhost");
    EXPECT_EQ(question.Certificate.Issuer, "CN=NyFTP Test CA");
    EXPECT_EQ(question.Certificate.SHA256, Fingerprint());
    EXPECT_EQ(question.Certificate.Reason, "unable to get local issuer certificate");
    EXPECT_FALSE(question.Certificate.NotBefore.empty());
    EXPECT_FALSE(question.Certificate.NotAfter.empty());
    EXPECT_TRUE(question.RememberedFingerprint.empty());
    EXPECT_EQ(Caption(), QLatin1String("Connect"));
    EXPECT_EQ(FWindow->StatusPanelText(1), QLatin1String(NotTrustedText));
    EXPECT_EQ(TraceCount(QLatin1String(NotTrustedText)), 1);
    EXPECT_FALSE(fs::exists(FWindow->CertificatesFileName().toStdString()));
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
}

TEST_F(MainFormCertificateTest, AcceptOnceTrustsTheCertificateForThatConnectOnly)
{
    // The answers are used up in order: the first connect takes AcceptOnce, the second Cancel.
    FDialogs->CertificateAnswers = { TCertificateChoice::AcceptOnce, TCertificateChoice::Cancel };
    Connect();
    EXPECT_TRUE(LoggedIn());
    EXPECT_EQ(FDialogs->CertificateQuestions.size(), 1u);
    // Verification stays on: exactly that certificate was trusted.
    EXPECT_TRUE(FWindow->NyFTP1()->TLSContext().VerifyPeer());
    EXPECT_EQ(TraceCount(QStringLiteral("TLS: TLSv1.3, ")), 1);
    // The listing and the download open further data connections under the accepted certificate.
    // The total of 2 questions after the second connect shows that they asked nothing.
    DoubleClickRow("pub");
    const fs::path target = FLocal / "a.txt";
    FDialogs->SaveAnswers.push_back(target.string());
    DoubleClickRow("a.txt");
    EXPECT_EQ(ReadIfThere(target), "a");
    ASSERT_NO_FATAL_FAILURE(Disconnect());

    Connect();
    EXPECT_EQ(FDialogs->CertificateQuestions.size(), 2u);
    EXPECT_EQ(Caption(), QLatin1String("Connect"));
    EXPECT_TRUE(RememberedFingerprint(FServerName).empty());
}

TEST_F(MainFormCertificateTest, AlwaysRemembersTheFingerprintForTheServer)
{
    // One answer for two connects: the second has to get by on the remembered fingerprint.
    FDialogs->CertificateAnswers.push_back(TCertificateChoice::Always);
    Connect();
    EXPECT_TRUE(LoggedIn());
    EXPECT_EQ(RememberedFingerprint(FServerName), Fingerprint());
    ASSERT_NO_FATAL_FAILURE(Disconnect());
    Connect();
    EXPECT_TRUE(LoggedIn());
    ASSERT_NO_FATAL_FAILURE(Disconnect());

    // A window started later asks nothing either.
    OpenWindow();
    Control<QCheckBox>("UseTLS")->setChecked(true);
    Connect();
    EXPECT_TRUE(LoggedIn());
    EXPECT_TRUE(FDialogs->CertificateQuestions.empty());
    EXPECT_TRUE(FDialogs->Exceptions.empty()) << FDialogs->Exceptions[0];
}

TEST_F(MainFormCertificateTest, ARememberedServerWhoseCertificateChangedWarns)
{
    const std::string old = Certs().Field(Certs().SelfSignedCert(), { "-fingerprint", "-sha256" });
    fs::create_directories(FIniDir.Path());
    TIniFile(FWindow->CertificatesFileName().toStdString()).WriteString("Certificates", FServerName, old);
    // Another server's remembered certificate counts for it alone.
    TIniFile(FWindow->CertificatesFileName().toStdString()).WriteString("Certificates", "127.0.0.1:1", Fingerprint());
    FDialogs->CertificateAnswers = { TCertificateChoice::Cancel, TCertificateChoice::Always };
    Connect();
    ASSERT_EQ(FDialogs->CertificateQuestions.size(), 1u);
    EXPECT_EQ(FDialogs->CertificateQuestions[0].RememberedFingerprint, old);
    EXPECT_EQ(FDialogs->CertificateQuestions[0].Certificate.SHA256, Fingerprint());
    EXPECT_EQ(Caption(), QLatin1String("Connect"));
    // A refused change leaves the old entry in place; the second connect asks again, and Always
    // then replaces it.
    EXPECT_EQ(RememberedFingerprint(FServerName), old);

    Connect();
    ASSERT_EQ(FDialogs->CertificateQuestions.size(), 2u);
    EXPECT_TRUE(LoggedIn());
    EXPECT_EQ(RememberedFingerprint(FServerName), Fingerprint());
}
}
