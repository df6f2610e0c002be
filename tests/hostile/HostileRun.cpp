/*
 * Plays one table row against two clients, TNyFTP inside this process and the nyftp executable,
 * and compares how both end with what the row expects. CheckHostileRow is the entry: for each
 * client it makes a folder and a scripted peer, and Script must have started the peer before the
 * client runs. RunComponent turns a result or an exception into one text, while ToolArguments and
 * ToolStep turn the same row into a command line and the start of the expected error line. The
 * peer's state, its transcript and the files left behind are checked once the client has ended.
 */
#include "HostileRun.h"

#include <chrono>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <regex>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "BytePattern.h"
#include "Exception.h"
#include "NyFTP.h"
#include "NyFtpRunner.h"
#include "NyFtpTrafficLog.h"
#include "NyRunPump.h"
#include "NySimpleServer.h"
#include "TempDir.h"

namespace {
// As nyftp --timeout 1 does: nothing moved for a second ends every wait.
constexpr std::chrono::seconds InactivityTimeout(1);
// Shorter than the inactivity timeout, so that the component's own bound on
// the active-mode accept wait is the one that shows.
constexpr int32_t ComponentDataConnectionTimeout = 500;
// Longer than the one second after which the clients give up, so that a silent stretch is ended by
// the client under test and not by the peer.
constexpr int PeerTimeoutMs = 5000;
// A last bound on the process: a run that reaches it is killed and fails the test through
// run.Killed.
constexpr int ToolDeadlineMs = 20000;
// The component is given the login that nyftp uses by itself, so one server script can expect the
// same lines from both.
const char* const AnonymousUser = "anonymous";
const char* const AnonymousPassword = "nyftp@localhost";
// Names under .invalid are reserved never to resolve. A client that looked the name up itself,
// instead of passing it to the proxy, would fail.
const char* const DefaultProxiedHost = "server.invalid";

// typeid on the reference gives the class that was thrown, not std::exception, and the rows name
// that class.
std::string ClassName(const std::exception& error)
{
    int status = 0;
    // The demangled name is allocated with malloc, so it has to be released with free. If
    // demangling fails, the pointer is null and the raw name is returned instead.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), std::free);
    return status == 0 ? name.get() : typeid(error).name();
}

std::string Describe(const std::exception& error)
{
    // The library's own exceptions carry their text in Message(); others, such as those of the
    // standard library, are described by what().
    const auto* exception = dynamic_cast<const Exception*>(&error);
    return ClassName(error) + ": " + (exception ? exception->Message() : std::string(error.what()));
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The length is compared first because the subtraction is unsigned and would wrap for a text
    // shorter than the end.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string HostOf(const THostileRow& row)
{
    // A host named by the row wins. Without one, a direct run gets the peer's address and a
    // proxied run gets a name, as the peer is then the proxy and not the server.
    if (!row.Host.empty())
        return row.Host;
    return row.Socks == svNoSocks ? TScriptedPeer::Address() : DefaultProxiedHost;
}

// The server's port as the client is given it: through a proxy, FTP's own.
uint16_t ServerPort(const THostileRow& row, const TScriptedPeer& peer)
{
    // Through a proxy the URL given to nyftp has no port, so FTP's default applies and the
    // component must be told the same.
    return row.Socks == svNoSocks ? peer.Port() : 21;
}

// The row's script, and the end that the runner scripts for a usable control connection.
void Script(const THostileRow& row, TScriptedPeer& peer)
{
    // The steps are queued in the order the client will meet them, and Start comes last, when the
    // script is complete. The added line read is NOOP from the component or Quit from nyftp, and
    // both get the same 200.
    peer.SetTimeout(PeerTimeoutMs);
    row.Server(peer);
    if (row.Control == TControlAfter::Usable)
        peer.Use(0).ReadLine().Send("200 ok\r\n").ReadUntilClose();
    peer.Start();
}

// Usable stays false unless the NOOP after the command was answered with 200.
struct TComponentRun {
    std::string Outcome;
    bool Usable = false;
};

// A command that throws leaves before the final "ok", and RunComponent then writes the error as
// the outcome.
void RunCommand(const THostileRow& row, TNyFTP& ftp, const std::filesystem::path& folder, std::string& outcome)
{
    ftp.OpenSession(true);
    switch (row.Command) {
    case THostileCommand::Get:
        // The size the server gives is what the download is checked against, as nyftp's is.
        ftp.DownloadToFile(RemotePath, folder / "f", false, ftp.QueryFileSize(RemotePath));
        break;
    case THostileCommand::Put:
        ftp.UploadFromFile(folder / "up.bin", RemotePath, false);
        break;
    case THostileCommand::Size:
        // Size and List return at once, so that the plain "ok" at the end does not overwrite their
        // result.
        outcome = "ok: " + std::to_string(ftp.QueryFileSize(RemotePath));
        return;
    case THostileCommand::List: {
        std::vector<std::string> lines;
        ftp.ListDirectory(lines, "", true);
        // Lines a and b give "ok: a|b", and an empty listing gives "ok:" without a space after it.
        outcome = "ok:";
        for (size_t i = 0; i < lines.size(); ++i)
            outcome += (i == 0 ? " " : "|") + lines[i];
        return;
    }
    case THostileCommand::Remove:
        ftp.DeleteRemoteFile(RemotePath);
        break;
    }
    outcome = "ok";
}

TComponentRun RunComponent(const THostileRow& row, const TScriptedPeer& peer, const std::filesystem::path& folder)
{
    // The order of these three matters at the end of the function: pump, whose action calls ftp,
    // is destroyed before ftp, and log, to which ftp holds a pointer, after it.
    TNyFtpTrafficLog log;
    TNyFTP ftp(nullptr);
    // What nyftp's timeout does: the blocked call ends with an error.
    TNyRunPump pump(InactivityTimeout, [&ftp] { ftp.Interrupt(); });
    // Traffic and work events both count as activity. The timeout therefore measures silence, and
    // a long transfer that keeps moving is not cut off.
    log.OnProgress = [&pump] { pump.NoteActivity(); };
    ftp.SetIntercept(&log);
    ftp.SetInterceptEnabled(true);
    ftp.OnWorkBegin = [&pump](TComponent*, TWorkMode, int64_t) { pump.NoteActivity(); };
    bool aborted = false;
    ftp.OnWork = [&](TComponent*, TWorkMode, int64_t count) {
        pump.NoteActivity();
        // An event with count 0 comes before a byte has moved, so the abort waits for the first
        // one with data. The flag keeps later events of the same transfer from aborting again.
        if (row.Abort && count > 0 && !aborted) {
            aborted = true;
            ftp.AbortTransfer();
        }
    };

    ftp.Host = HostOf(row);
    ftp.Port = ServerPort(row, peer);
    ftp.User = AnonymousUser;
    ftp.Password = AnonymousPassword;
    ftp.Passive = row.Passive;
    ftp.DataConnectionTimeout = ComponentDataConnectionTimeout;
    // With a proxy, the peer's address and port go into the SOCKS settings, while ftp.Host and
    // ftp.Port keep naming the server behind it.
    if (row.Socks != svNoSocks) {
        TSocksInfo& socks = ftp.SocksInfo();
        socks.Version = row.Socks;
        socks.Host = TScriptedPeer::Address();
        socks.Port = peer.Port();
        socks.SetCredentials(row.SocksUser, row.SocksPassword);
    }

    TComponentRun run;
    try {
        RunCommand(row, ftp, folder, run.Outcome);
    } catch (const std::exception& error) {
        // The names in the text, as the row gives them: without the run's folder.
        run.Outcome = Describe(error);
        // "kept as <folder>/f.part" becomes "kept as f.part", which a table can state without
        // knowing the folder. The loop ends because each pass shortens the text.
        const std::string prefix = folder.string() + "/";
        for (size_t at; (at = run.Outcome.find(prefix)) != std::string::npos;)
            run.Outcome.erase(at, prefix.size());
        // How much came before the abort took hold depends on the machine.
        if (row.Abort)
            run.Outcome = std::regex_replace(run.Outcome, std::regex("incomplete: [0-9]+ of"), "incomplete: N of");
    }
    // This runs after failures too: an error such as a 426 must leave the connection ready for the
    // next command. A reply left over from the transfer would be taken for the answer to NOOP and
    // show up here.
    if (ftp.IsConnected()) {
        try {
            run.Usable = ftp.SendCommand("NOOP", 200) == 200;
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the control connection is out of step: " << Describe(error);
        }
    }
    // Scripts that end in ReadUntilClose wait for this close, so it must come before the caller
    // asks whether the peer has finished.
    ftp.CloseConnection();
    return run;
}

std::vector<std::string> ToolArguments(const THostileRow& row, const TScriptedPeer& peer, const TTempDir& folder)
{
    // One try, as the component's run makes: how a retry goes on is NyFtpRetryTest's.
    std::vector<std::string> arguments { "--timeout", "1", "--retries", "0" };
    if (!row.Passive)
        arguments.push_back("--active");
    if (row.Socks != svNoSocks) {
        // The remaining case is SOCKS4, because svNoSocks was ruled out above.
        arguments.push_back(row.Socks == svSocks5 ? "--socks5" : row.Socks == svSocks4A ? "--socks4a" : "--socks4");
        arguments.push_back(std::string(TScriptedPeer::Address()) + ":" + std::to_string(peer.Port()));
        if (!row.SocksUser.empty()) {
            arguments.push_back("--socks-user");
            arguments.push_back(row.SocksUser);
        }
        if (!row.SocksPassword.empty()) {
            // nyftp takes the password from a file, not from the command line. The file lies in
            // the run's own folder.
            WriteWholeFile(folder / "socks.pw", row.SocksPassword + "\n");
            arguments.push_back("--socks-password-file");
            arguments.push_back((folder / "socks.pw").string());
        }
    }
    std::string url = "ftp://" + HostOf(row);
    if (row.Socks == svNoSocks)
        url += ":" + std::to_string(peer.Port());
    switch (row.Command) {
    case THostileCommand::Get:
        arguments.insert(arguments.end(), { "get", url + "/" + RemotePath });
        break;
    case THostileCommand::Put:
        // The relative name up.bin works because nyftp is started inside the folder that
        // PrepareFolder filled.
        arguments.insert(arguments.end(), { "put", "up.bin", url + "/" + RemotePath });
        break;
    case THostileCommand::Size:
        arguments.insert(arguments.end(), { "size", url + "/" + RemotePath });
        break;
    case THostileCommand::List:
        arguments.insert(arguments.end(), { "ls", url });
        break;
    case THostileCommand::Remove:
        arguments.insert(arguments.end(), { "rm", url + "/" + RemotePath });
        break;
    }
    return arguments;
}

std::string ToolStep(const THostileRow& row, const TScriptedPeer& peer)
{
    const std::string server = HostOf(row) + ":" + std::to_string(ServerPort(row, peer));
    switch (row.Step) {
    case TToolStep::Connect:
        return "connect " + server;
    case TToolStep::Login:
        return std::string("login ") + AnonymousUser + "@" + server;
    case TToolStep::Command:
        break;
    }
    switch (row.Command) {
    case THostileCommand::Get:
        return "get /" + RemotePath;
    case THostileCommand::Put:
        return "put /" + RemotePath;
    case THostileCommand::Size:
        return "size /" + RemotePath;
    case THostileCommand::List:
        return "ls";
    case THostileCommand::Remove:
        return "rm /" + RemotePath;
    }
    return {};
}

void PrepareFolder(const THostileRow& row, const TTempDir& folder)
{
    if (row.Command == THostileCommand::Put)
        WriteWholeFile(folder / "up.bin", TBytePattern::Bytes(0, UploadSize));
}

// nyftp and the component write f only when the run succeeds; the bytes of a
// failed download they keep beside it as f.part (none without a byte). No
// temporary file stays.
void CheckLocalFile(const THostileRow& row, const TTempDir& folder, bool tool)
{
    if (row.Command != THostileCommand::Get)
        return;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "f" || name == "f.part") << name;
    }
    // Whether the run was meant to fail decides which name to look for; the other one must not
    // exist. For DownloadCutWith426, f.part must hold "ab" and f must be absent.
    const bool kept = tool ? !row.ToolError.empty() : row.Component != "ok";
    const std::filesystem::path file = folder / (kept ? "f.part" : "f");
    EXPECT_FALSE(std::filesystem::exists(folder / (kept ? "f" : "f.part")));
    // A failed download without a byte leaves no file. An aborted one is the exception: its
    // LocalFile is empty only because the length is unknown, so the file must exist.
    if (!row.LocalFile || (kept && row.LocalFile->empty() && !row.Abort)) {
        EXPECT_FALSE(std::filesystem::exists(file));
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string content = ReadWholeFile(file);
    if (row.Abort) {
        // The abort comes at the first work event with data, so there is at least one byte, and
        // what was kept must be the pattern from its start.
        EXPECT_GT(content.size(), 0u);
        EXPECT_TRUE(TBytePattern::Matches(0, content.data(), content.size()));
        return;
    }
    // Sizes are compared on their own, and the contents only as true or false, so that a failure
    // prints two numbers and not up to 200000 bytes.
    EXPECT_EQ(content.size(), row.LocalFile->size());
    EXPECT_TRUE(content == *row.LocalFile);
}
}

void CheckHostileRow(const THostileRow& row)
{
    if (row.ComponentCoveredBy.empty()) {
        SCOPED_TRACE("the component");
        TTempDir folder("hostile");
        PrepareFolder(row, folder);
        TScriptedPeer peer;
        Script(row, peer);
        const TComponentRun run = RunComponent(row, peer, folder.Path());
        EXPECT_EQ(run.Outcome, row.Component);
        // Checked in both directions: a row marked Closed also fails if the connection still
        // answers.
        EXPECT_EQ(run.Usable, row.Control == TControlAfter::Usable);
        EXPECT_TRUE(peer.Finished()) << peer.Error();
        if (row.Control == TControlAfter::Usable) {
            // The NOOP must be the last line the client sent, so nothing of the command may trail
            // after it.
            EXPECT_TRUE(EndsWith(peer.Transcript(0), "NOOP\r\n")) << peer.Transcript(0);
        }
        if (row.NothingSent) {
            EXPECT_EQ(peer.Transcript(0), "");
        }
        CheckLocalFile(row, folder, false);
    }
    if (!row.Abort) {
        SCOPED_TRACE("nyftp");
        TTempDir folder("hostile");
        PrepareFolder(row, folder);
        TScriptedPeer peer;
        Script(row, peer);
        const TNyFtpRun run = RunNyFtp(ToolArguments(row, peer, folder), folder.Path(), ToolDeadlineMs);
        EXPECT_FALSE(run.Killed);
        if (row.ToolError.empty()) {
            EXPECT_EQ(run.ExitStatus, 0);
            EXPECT_EQ(run.Err, "");
        } else {
            EXPECT_EQ(run.ExitStatus, row.ToolStatus);
            // For a refused get the full line is "nyftp: get /f: 426 Connection closed; transfer
            // aborted." and a line break. The whole of standard error is compared, so a second
            // line fails the row.
            std::string line = "nyftp: " + ToolStep(row, peer) + ": ";
            if (row.ByProxy)
                line += "SOCKS proxy " + std::string(TScriptedPeer::Address()) + ":" + std::to_string(peer.Port())
                    + ": ";
            // The second reason is tried first and silently; if it does not match, the comparison
            // with ToolError reports the difference.
            if (row.ToolErrorOr.empty() || run.Err != line + row.ToolErrorOr + "\n") {
                EXPECT_EQ(run.Err, line + row.ToolError + "\n");
            }
        }
        // An empty text demands that nothing was printed, while nullopt leaves the output
        // unchecked.
        if (row.ToolOutput) {
            EXPECT_EQ(run.Out, *row.ToolOutput);
        }
        EXPECT_TRUE(peer.Finished()) << peer.Error();
        // An equality, so a row marked Closed fails if nyftp still managed to end with Quit.
        EXPECT_EQ(EndsWith(peer.Transcript(0), "Quit\r\n"), row.Control == TControlAfter::Usable) << peer.Transcript(0);
        if (row.NothingSent) {
            EXPECT_EQ(peer.Transcript(0), "");
        }
        CheckLocalFile(row, folder, true);
    }
}

void PrintTo(const THostileRow& row, std::ostream* os)
{
    *os << row.Name;
}

// The feature reply lists none, so the rows start from a server that announces no extensions.
TScriptedPeer& Login(TScriptedPeer& peer, const std::string& greeting)
{
    return TFtpScript::Login(
        peer, { .Greeting = greeting, .Password = AnonymousPassword, .Features = "211 No features.\r\n" });
}

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    // The cast lets values up to 255 stand for single bytes, and a 0 is kept like any other:
    // Bytes({5, 0}) is two bytes long, where a string built from a literal would stop at the zero.
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}
