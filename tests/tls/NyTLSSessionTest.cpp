// The TLS layer straight over a socket handle, against python3's ssl server: verification and
// its reasons, the lowest version, resumption of many connections in a row, close-notify.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "NyComponent.h"
#include "NySocketHandle.h"
#include "NySocketLibrary.h"
#include "NyTLSContext.h"
#include "NyTLSSession.h"
#include "TestCertificates.h"
#include "TlsServerFixture.h"

namespace {

const TTestCertificates& Certs()
{
    return TTestCertificates::Shared();
}

TTlsServerOptions ServerWith(const std::string& cert, const std::string& key)
{
    TTlsServerOptions options;
    options.Cert = cert;
    options.Key = key;
    return options;
}

// Its certificate passes only when the test adds the CA file to the context; the UnknownCA case
// below shows the refusal without it.
TTlsServerOptions TrustedServer()
{
    return ServerWith(Certs().ServerCert(), Certs().ServerKey());
}

// A handle connected to the server and a TLS session over it, not yet shaken hands.
class TClient {
public:
    // Connects the socket and builds the session but leaves the handshake to the test, which often
    // expects it to fail. The socket goes to the fixture's address whatever `host` says; `host` is
    // only what the certificate is checked against, so "ftp.example.com" needs no name lookup. An
    // empty `resumeFrom` means a full handshake.
    TClient(TNyTLSContext& context, uint16_t port, const std::string& host,
        const TNyTLSSavedSession& resumeFrom = TNyTLSSavedSession())
    {
        FBinding.OpenSocket(SocketTypeStream, 0);
        FBinding.AssignPeer(TTlsServerFixture::Host(), port);
        // A refused connection raises here, before a session is built over a socket that leads
        // nowhere.
        GlobalStack->CheckSocketResult(FBinding.ConnectPeer());
        Session = std::make_unique<TNyTLSSession>(context, FBinding, host, resumeFrom);
    }

    // Send may take only part of the bytes, so the rest is offered again until nothing is left. It
    // returns void because ASSERT_GT can only be used in such a function.
    void SendAll(const std::string& bytes)
    {
        for (size_t sent = 0; sent < bytes.size();) {
            const int32_t n = Session->Send(bytes.data() + sent, static_cast<int32_t>(bytes.size() - sent));
            ASSERT_GT(n, 0);
            sent += static_cast<size_t>(n);
        }
    }
    // The server's ECHO of `bytes`, received whole.
    std::string Echo(const std::string& bytes)
    {
        // The length goes first so that the server knows where the data ends: for "over TLS" the
        // request is "ECHO 8", a line feed and the 8 bytes.
        SendAll("ECHO " + std::to_string(bytes.size()) + "\n" + bytes);
        std::string back;
        char buffer[4096];
        // One Receive may bring only a part, so the loop goes by the number of bytes still due.
        while (back.size() < bytes.size()) {
            const int32_t n = Session->Receive(buffer, sizeof buffer, WaitForever);
            // An end or an error gives back what came so far, and the caller's comparison then
            // fails with the short text.
            if (n <= 0)
                break;
            back.append(buffer, static_cast<size_t>(n));
        }
        return back;
    }

    TNySocketHandle& Binding() { return FBinding; }
    // Declared after the handle, so that it goes first.
    std::unique_ptr<TNyTLSSession> Session;

private:
    TNySocketHandle FBinding;
};

// Every test gets a new fixture, so added CAs, trusted fingerprints, the lowest version and
// received sessions do not carry over from one test to the next. The context is declared after the
// holder and is therefore destroyed before it.
class NyTLSSessionTest : public testing::Test {
protected:
    TNyComponent FStackHolder { nullptr };
    TNyTLSContext FContext;
};

// --- verification ------------------------------------------------------------

struct TVerifyCase {
    // Becomes the last part of the test's name, so it must be unique in its table and made of
    // letters, digits and underscores.
    const char* Name;
    // Member pointers rather than paths: the table is filled before main runs, and this way the
    // certificates are not asked for until a test calls through the pointer.
    std::string (TTestCertificates::*Cert)() const;
    std::string (TTestCertificates::*Key)() const;
    // The name or address the certificate has to be valid for, not the one connected to.
    const char* Host;
    bool AddCA;
    bool Verify;
    // Empty: the handshake succeeds.
    const char* Reason;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type; without it a failure would print the raw bytes of the struct.
void PrintTo(const TVerifyCase& c, std::ostream* os)
{
    *os << c.Name;
}

class NyTLSVerifyTest : public NyTLSSessionTest, public testing::WithParamInterface<TVerifyCase> { };

TEST_P(NyTLSVerifyTest, HandshakeTrustsOrNamesTheReason)
{
    const TVerifyCase& c = GetParam();
    TTlsServerFixture server(ServerWith((Certs().*c.Cert)(), (Certs().*c.Key)()));
    // Trust and verification are set before the client is built, so the session starts from a
    // finished context.
    if (c.AddCA)
        FContext.AddCAFile(Certs().CACert());
    FContext.SetVerifyPeer(c.Verify);
    TClient client(FContext, server.Port(), c.Host);
    if (std::string(c.Reason).empty()) {
        client.Session->Handshake();
        // Data is exchanged as well, so a handshake that only seemed to succeed would be noticed.
        EXPECT_EQ(client.Echo("over TLS"), "over TLS");
        return;
    }
    try {
        client.Session->Handshake();
        FAIL() << "the handshake succeeded";
    } catch (const ENyTLSCertificateNotTrusted& e) {
        // The whole message is compared, so both its wording and the reason inside it are fixed by
        // this test.
        EXPECT_EQ(e.Message(), std::string("The server's certificate is not trusted: ") + c.Reason + ".");
    }
}

// The expired certificate goes with the same key as the good one, so only the certificate differs.
// A wrong name and a wrong address give different reasons. Adding the CA does not help the
// self-signed certificate, which that CA did not sign. The two insecure rows would fail for their
// certificate, and the last also for its host, but pass because verification is off.
const TVerifyCase VerifyCases[] = {
    { "ExtraCAByAddress", &TTestCertificates::ServerCert, &TTestCertificates::ServerKey, "127.0.0.1", true, true, "" },
    { "ExtraCAByName", &TTestCertificates::ServerCert, &TTestCertificates::ServerKey, "localhost", true, true, "" },
    { "Expired", &TTestCertificates::ExpiredCert, &TTestCertificates::ServerKey, "127.0.0.1", true, true,
        "certificate has expired" },
    { "WrongHostName", &TTestCertificates::ServerCert, &TTestCertificates::ServerKey, "ftp.example.com", true, true,
        "hostname mismatch" },
    { "WrongAddress", &TTestCertificates::ServerCert, &TTestCertificates::ServerKey, "127.0.0.2", true, true,
        "IP address mismatch" },
    { "SelfSigned", &TTestCertificates::SelfSignedCert, &TTestCertificates::SelfSignedKey, "127.0.0.1", true, true,
        "self-signed certificate" },
    { "UnknownCA", &TTestCertificates::ServerCert, &TTestCertificates::ServerKey, "127.0.0.1", false, true,
        "unable to get local issuer certificate" },
    { "InsecureSelfSigned", &TTestCertificates::SelfSignedCert, &TTestCertificates::SelfSignedKey, "127.0.0.1", false,
        false, "" },
    { "InsecureExpiredWrongHost", &TTestCertificates::ExpiredCert, &TTestCertificates::ServerKey, "ftp.example.com",
        false, false, "" },
};

// The last argument builds the test name from the row, as in
// Certificates/NyTLSVerifyTest.HandshakeTrustsOrNamesTheReason/Expired, so a single row can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(Certificates, NyTLSVerifyTest, testing::ValuesIn(VerifyCases),
    [](const testing::TestParamInfo<TVerifyCase>& info) { return std::string(info.param.Name); });

TEST_F(NyTLSSessionTest, AMissingCAFileIsASetupError)
{
    // The error comes from adding the file, not from a later handshake, so no server is needed
    // here.
    EXPECT_THROW(FContext.AddCAFile("/nonexistent/ca.pem"), ENyTLSSetupError);
}

// --- trusted fingerprints ------------------------------------------------------

std::string FingerprintOf(const std::string& certFile)
{
    // Read from the certificate file through the test certificates' own helper, so the expected
    // value does not come from the code under test.
    return Certs().Field(certFile, { "-fingerprint", "-sha256" });
}

TEST_F(NyTLSSessionTest, ARejectedCertificateIsDescribedWithTheReason)
{
    TTlsServerFixture server(ServerWith(Certs().SelfSignedCert(), Certs().SelfSignedKey()));
    // No CA is added and verification is left as the context has it from the start, so this also
    // shows that a new context verifies.
    TClient client(FContext, server.Port(), "127.0.0.1");
    EXPECT_THROW(client.Session->Handshake(), ENyTLSCertificateNotTrusted);
    // The description is kept in the context and can be read after the handshake has raised.
    const TNyTLSCertificateInfo& info = FContext.RejectedCertificate();
    const std::string file = Certs().SelfSignedCert();
    EXPECT_EQ(info.Subject, Certs().Field(file, { "-subject" }));
    // The literal guards against both sides being empty, which the comparison above would accept.
    EXPECT_EQ(info.Subject, "CN=localhost");
    EXPECT_EQ(info.Issuer, Certs().Field(file, { "-issuer" }));
    // openssl writes "2026-12-30 13:00:00Z".
    std::string notBefore = Certs().Field(file, { "-startdate" });
    std::string notAfter = Certs().Field(file, { "-enddate" });
    // The final Z is cut off and " UTC" put in its place: "2026-12-30 13:00:00Z" becomes
    // "2026-12-30 13:00:00 UTC".
    EXPECT_EQ(info.NotBefore, notBefore.substr(0, notBefore.size() - 1) + " UTC");
    EXPECT_EQ(info.NotAfter, notAfter.substr(0, notAfter.size() - 1) + " UTC");
    EXPECT_EQ(info.SHA256, FingerprintOf(file));
    // 32 bytes of two hex digits each and 31 colons between them: 64 + 31 = 95.
    EXPECT_EQ(info.SHA256.size(), 95u);
    EXPECT_EQ(info.Reason, "self-signed certificate");
}

struct TPinCase {
    const char* Name;
    // The certificate the server presents.
    std::string (TTestCertificates::*Cert)() const;
    // The certificate whose fingerprint is trusted.
    std::string (TTestCertificates::*Pinned)() const;
    const char* Host;
    // Turns the fingerprint to lower case before it is given to the context, as a user might type
    // it.
    bool LowerCase;
    // Empty: the handshake succeeds.
    const char* Reason;
};

void PrintTo(const TPinCase& c, std::ostream* os)
{
    *os << c.Name;
}

class NyTLSPinTest : public NyTLSSessionTest, public testing::WithParamInterface<TPinCase> { };

TEST_P(NyTLSPinTest, OnlyTheTrustedCertificatePasses)
{
    const TPinCase& c = GetParam();
    const std::string cert = (Certs().*c.Cert)();
    // Only the self-signed certificate has a key of its own; the others in this table share the
    // server key.
    TTlsServerFixture server(
        ServerWith(cert, cert == Certs().SelfSignedCert() ? Certs().SelfSignedKey() : Certs().ServerKey()));
    std::string fingerprint = FingerprintOf((Certs().*c.Pinned)());
    // Without a fingerprint to trust the case would test nothing, so it stops here.
    ASSERT_FALSE(fingerprint.empty());
    if (c.LowerCase)
        for (char& ch : fingerprint)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    FContext.TrustFingerprint(fingerprint);
    TClient client(FContext, server.Port(), c.Host);
    if (std::string(c.Reason).empty()) {
        client.Session->Handshake();
        EXPECT_EQ(client.Echo("pinned"), "pinned");
        // The certificate passed because of its fingerprint, not because verification was switched
        // off along the way.
        EXPECT_TRUE(FContext.VerifyPeer());
        return;
    }
    try {
        client.Session->Handshake();
        FAIL() << "the handshake succeeded";
    } catch (const ENyTLSCertificateNotTrusted& e) {
        // The context describes the certificate the server presented, not the one that was pinned,
        // so a user can compare the two.
        EXPECT_EQ(FContext.RejectedCertificate().Reason, c.Reason);
        EXPECT_EQ(FContext.RejectedCertificate().SHA256, FingerprintOf(cert));
    }
}

// No row adds a CA. A matching fingerprint outweighs an unknown issuer, an expired date and a
// wrong host alike. When a different certificate is pinned, the ordinary check decides and its own
// reason is reported.
const TPinCase PinCases[] = {
    { "SelfSigned", &TTestCertificates::SelfSignedCert, &TTestCertificates::SelfSignedCert, "127.0.0.1", false, "" },
    { "SelfSignedLowerCase", &TTestCertificates::SelfSignedCert, &TTestCertificates::SelfSignedCert, "127.0.0.1", true,
        "" },
    { "SelfSignedWrongHost", &TTestCertificates::SelfSignedCert, &TTestCertificates::SelfSignedCert, "ftp.example.com",
        false, "" },
    { "UnknownCA", &TTestCertificates::ServerCert, &TTestCertificates::ServerCert, "127.0.0.1", false, "" },
    { "Expired", &TTestCertificates::ExpiredCert, &TTestCertificates::ExpiredCert, "127.0.0.1", false, "" },
    { "AnotherCertificatePinned", &TTestCertificates::SelfSignedCert, &TTestCertificates::ServerCert, "127.0.0.1",
        false, "self-signed certificate" },
    { "UnknownCAAnotherPinned", &TTestCertificates::ServerCert, &TTestCertificates::SelfSignedCert, "127.0.0.1", false,
        "unable to get local issuer certificate" },
};

INSTANTIATE_TEST_SUITE_P(Certificates, NyTLSPinTest, testing::ValuesIn(PinCases),
    [](const testing::TestParamInfo<TPinCase>& info) { return std::string(info.param.Name); });

// --- versions ----------------------------------------------------------------

TEST_F(NyTLSSessionTest, LowestVersion13IsRefusedByA12OnlyServer)
{
    TTlsServerOptions options = TrustedServer();
    options.MaxVersion = "1.2";
    TTlsServerFixture server(options);
    FContext.AddCAFile(Certs().CACert());
    {
        // This first connection proves that the server and the trust are in order, so the refusal
        // below can only come from the raised lowest version.
        TClient client(FContext, server.Port(), "127.0.0.1");
        client.Session->Handshake();
        EXPECT_EQ(client.Session->Protocol(), "TLSv1.2");
    }
    // Changed after the context has already served a session: the next session must follow the new
    // setting.
    FContext.SetMinVersion(TNyTLSVersion::tls13);
    TClient client(FContext, server.Port(), "127.0.0.1");
    try {
        client.Session->Handshake();
        FAIL() << "the handshake succeeded";
    } catch (const ENyTLSCertificateNotTrusted& e) {
        // Being refused for the certificate would be the wrong reason, so it is caught separately
        // and fails the test.
        FAIL() << e.Message();
    } catch (const ENyTLSHandshakeFailed& e) {
        EXPECT_NE(e.Message().find("protocol version"), std::string::npos) << e.Message();
    }
}

// --- resumption --------------------------------------------------------------

struct TResumeCase {
    const char* Name;
    // Given to the server as its highest version and, with "TLSv" in front, also the protocol name
    // the client must report.
    const char* Version;
    bool SingleUse;
};

void PrintTo(const TResumeCase& c, std::ostream* os)
{
    *os << c.Name;
}

class NyTLSResumeTest : public NyTLSSessionTest, public testing::WithParamInterface<TResumeCase> { };

// Every connection after the first resumes the latest session the context received, as FTP data
// connections resume the control connection's; single-use tickets must never be offered twice.
TEST_P(NyTLSResumeTest, TwelveConnectionsInARowEachResume)
{
    const TResumeCase& c = GetParam();
    TTlsServerOptions options = TrustedServer();
    options.MaxVersion = c.Version;
    options.SingleUseTickets = c.SingleUse;
    options.RequireReuse = true;
    TTlsServerFixture server(options);
    FContext.AddCAFile(Certs().CACert());
    // "TLSv" and "1.3" give "TLSv1.3", the form Protocol returns.
    const std::string protocol = std::string("TLSv") + c.Version;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE("connection " + std::to_string(i));
        // On the first round the context has received nothing yet, so the session is empty and the
        // handshake is a full one. Each later round takes the session that arrived most recently,
        // not the one from round 0.
        TClient client(FContext, server.Port(), "127.0.0.1", FContext.LatestSession());
        client.Session->Handshake();
        // False for connection 0 and true for the 11 after it.
        EXPECT_EQ(client.Session->Resumed(), i > 0);
        EXPECT_EQ(client.Session->Protocol(), protocol);
        EXPECT_FALSE(client.Session->Cipher().empty());
        // This also brings in the next session: in TLS 1.3 the tickets arrive after the handshake
        // and are only taken in while the client receives. Without the exchange the next round
        // might have no fresh ticket to offer.
        EXPECT_EQ(client.Echo("data " + std::to_string(i)), "data " + std::to_string(i)) << server.LogText();
        client.Session->Close();
        EXPECT_FALSE(FContext.LatestSession().Empty());
    }
    // The client's view alone is not enough, so the server's log is checked for a refusal as well.
    EXPECT_EQ(server.LogText().find("refused"), std::string::npos) << server.LogText();
}

// Both protocol versions run with single-use tickets on and off, since TLS 1.3 and 1.2 hand out
// their sessions in different ways.
INSTANTIATE_TEST_SUITE_P(Versions, NyTLSResumeTest,
    testing::Values(TResumeCase { "Tls13SingleUseTickets", "1.3", true }, TResumeCase { "Tls13Tickets", "1.3", false },
        TResumeCase { "Tls12SessionIds", "1.2", true }, TResumeCase { "Tls12Tickets", "1.2", false }),
    [](const testing::TestParamInfo<TResumeCase>& info) { return std::string(info.param.Name); });

TEST_F(NyTLSSessionTest, ASavedSessionOutlivesItsContextsNextSessions)
{
    TTlsServerOptions options = TrustedServer();
    // With 1.2 the session is there as soon as the handshake ends, so it can be saved below
    // without exchanging data first.
    options.MaxVersion = "1.2";
    TTlsServerFixture server(options);
    FContext.AddCAFile(Certs().CACert());
    TNyTLSSavedSession first;
    {
        TClient client(FContext, server.Port(), "127.0.0.1");
        client.Session->Handshake();
        first = FContext.LatestSession();
        client.Session->Close();
    }
    // The copy refers to the same underlying session, as the equal handles show. Emptying `first`
    // afterwards must not release it, since `copy` still needs it for the resumption below.
    TNyTLSSavedSession copy = first;
    EXPECT_EQ(copy.Handle(), first.Handle());
    first = TNyTLSSavedSession();
    TClient client(FContext, server.Port(), "127.0.0.1", copy);
    client.Session->Handshake();
    EXPECT_TRUE(client.Session->Resumed());
}

// --- closing -----------------------------------------------------------------

TEST_F(NyTLSSessionTest, CloseSendsCloseNotifyWhichTheServerSeesAsACleanClose)
{
    TTlsServerFixture server(TrustedServer());
    FContext.AddCAFile(Certs().CACert());
    {
        TClient client(FContext, server.Port(), "127.0.0.1");
        client.Session->Handshake();
        EXPECT_EQ(client.Echo("x"), "x");
        // The close is explicit: the block that follows lets the client go without it, and the
        // server logs the two differently.
        client.Session->Close();
    }
    // The server runs on its own and writes its log a moment later, so the test waits for the
    // line. The number in front counts the connections from 0, which makes the second one 1.
    EXPECT_TRUE(server.WaitForLogLine("0 closed clean")) << server.LogText();
    {
        // Without Close the socket just goes: the server tells the difference.
        TClient client(FContext, server.Port(), "127.0.0.1");
        client.Session->Handshake();
        EXPECT_EQ(client.Echo("y"), "y");
    }
    EXPECT_TRUE(server.WaitForLogLine("1 closed unclean")) << server.LogText();
}

TEST_F(NyTLSSessionTest, TheServersCloseNotifyEndsTheStream)
{
    TTlsServerFixture server(TrustedServer());
    FContext.AddCAFile(Certs().CACert());
    TClient client(FContext, server.Port(), "127.0.0.1");
    client.Session->Handshake();
    EXPECT_EQ(client.Session->PeerEnd(), TNyTLSPeerEnd::Open);
    client.SendAll("CLOSE\n");
    char buffer[16];
    // 0 means the stream has ended, whether or not the server said so; PeerEnd tells the two
    // apart, and here it has to change from Open to CloseNotify.
    EXPECT_EQ(client.Session->Receive(buffer, sizeof buffer, WaitForever), 0);
    EXPECT_EQ(client.Session->PeerEnd(), TNyTLSPeerEnd::CloseNotify);
    // The client can still close its side after the server's close, and the log has to name the
    // server as the one that began it.
    client.Session->Close();
    EXPECT_TRUE(server.WaitForLogLine("0 closed by server")) << server.LogText();
}

// An end without close-notify ends the stream too, and is told apart.
TEST_F(NyTLSSessionTest, AnEndWithoutCloseNotifyEndsTheStreamAndIsToldApart)
{
    TTlsServerFixture server(TrustedServer());
    FContext.AddCAFile(Certs().CACert());
    TClient client(FContext, server.Port(), "127.0.0.1");
    client.Session->Handshake();
    // Makes the server drop the connection without a close-notify; Receive then returns the same 0
    // as after a proper close.
    client.SendAll("CUT\n");
    char buffer[16];
    EXPECT_EQ(client.Session->Receive(buffer, sizeof buffer, WaitForever), 0);
    EXPECT_EQ(client.Session->PeerEnd(), TNyTLSPeerEnd::Unnotified);
    client.Session->Close();
    EXPECT_TRUE(server.WaitForLogLine("0 cut by server")) << server.LogText();
}

TEST_F(NyTLSSessionTest, AReceiveWithATimeLimitReturnsNothingYetWhenNoDataCame)
{
    TTlsServerFixture server(TrustedServer());
    FContext.AddCAFile(Certs().CACert());
    TClient client(FContext, server.Port(), "127.0.0.1");
    client.Session->Handshake();
    char buffer[16];
    // The TLS 1.3 tickets arrive after the handshake: records without data, so no data either.
    EXPECT_EQ(client.Session->Receive(buffer, sizeof buffer, 200), TNyTLSSession::NothingYet);
    // Running out of time is not an end: the session goes on and can still exchange data.
    EXPECT_EQ(client.Echo("z"), "z");
}

// --- reading ahead -----------------------------------------------------------

// Counts the socket receives that brought bytes, for as long as it lives.
class TCountedReceives {
public:
    // Only one may live at a time. A second would save the first one's counting function as the
    // real one, which would then call itself.
    TCountedReceives()
    {
        GReal = SocketEntries.Recv;
        GCount = 0;
        // The entry is a plain function pointer, so the lambda cannot capture anything; that is
        // why the saved entry and the count are static.
        SocketEntries.Recv = [](int s, void* buffer, int length, int flags) {
            const int result = GReal(s, buffer, length, flags);
            // Receives that ended the stream or found no data do not count, so waiting does not
            // raise the number.
            if (result > 0)
                ++GCount;
            return result;
        };
    }
    ~TCountedReceives() { SocketEntries.Recv = GReal; }
    // A copy would put the real entry back when it is destroyed, while the first counter is still
    // in use.
    TCountedReceives(const TCountedReceives&) = delete;
    TCountedReceives& operator=(const TCountedReceives&) = delete;

    int Count() const { return GCount; }

private:
    static inline decltype(SocketEntries.Recv) GReal = nullptr;
    static inline int GCount = 0;
};

// Records that came together are taken in by few receives, and every one of
// them is handed out while the server waits for the next command: none stays
// inside OpenSSL behind a wait on a socket that has nothing more to show.
TEST_F(NyTLSSessionTest, RecordsThatCameTogetherTakeFewReceivesAndNoneIsHeldBack)
{
    TTlsServerFixture server(TrustedServer());
    FContext.AddCAFile(Certs().CACert());
    TClient client(FContext, server.Port(), "127.0.0.1");
    client.Session->Handshake();
    // The TLS 1.3 tickets come first and are out of the way after one exchange.
    ASSERT_EQ(client.Echo("ready"), "ready");
    // 64 records of 100 bytes are 6400 bytes, more than the 4096 byte buffer below, so a single
    // Receive cannot return them all.
    constexpr int records = 64;
    constexpr int size = 100;
    std::string expected;
    // Each record is filled with one letter, a to z and then from a again, so a lost or swapped
    // neighbour shows in the comparison.
    for (int record = 0; record < records; ++record)
        expected.append(size, static_cast<char>('a' + record % 26));

    // Built only now, so the receives of the handshake and of the first exchange are left out.
    TCountedReceives receives;
    client.SendAll("RECORDS " + std::to_string(records) + " " + std::to_string(size) + "\n");
    // The first Receive must not run before the server has sent everything, or the records could
    // arrive one by one and need more receives through no fault of the session.
    ASSERT_TRUE(server.WaitForLogLine("0 records sent")) << server.LogText();
    std::string got;
    char buffer[4096];
    while (got.size() < expected.size()) {
        // A session that waited on the socket with records still inside would get nothing here.
        const int32_t n = client.Session->Receive(buffer, sizeof buffer, 10000);
        // Stops the loop on an end or a timeout, which would otherwise repeat without getting
        // further, and tells how many bytes had come.
        ASSERT_GT(n, 0) << "after " << got.size() << " bytes";
        got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, expected);
    // All of them were there before the first receive: one read-ahead buffer holds them.
    EXPECT_LE(receives.Count(), 2) << "receives for " << records << " records";
    // After the records are drained the session is still in step with the server, with nothing
    // left over in front of the next answer.
    EXPECT_EQ(client.Echo("after"), "after");
}

} // namespace
