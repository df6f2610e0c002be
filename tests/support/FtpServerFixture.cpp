/*
 * Runs a Python FTP server as a child process over a temporary folder that holds its root, log,
 * output and port file. Construction and restart both go through Start, which returns only when
 * the server accepts connections and raises otherwise. A frozen server has to be thawed before it
 * is stopped, which the destructor and Restart see to.
 */
#include "FtpServerFixture.h"

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "LoopbackPort.h"
#include "TestCertificates.h"

namespace {

constexpr const char* Python = "/usr/bin/python3";
constexpr int StartTimeoutMs = 15000;

} // namespace

// The root and log paths are built from FTempDir, so that member must stay declared before them.
TFtpServerFixture::TFtpServerFixture(std::string host, TFtpServerTLS tls)
    : FHost(std::move(host))
    , FTempDir("nyftp-server")
    , FRoot(FTempDir / "root")
    , FLog(FTempDir / "server.log")
    , FTLSMode(tls)
{
    std::filesystem::create_directory(FRoot);
    Start(0);
}

void TFtpServerFixture::Restart()
{
    // A process halted by SIGSTOP does not act on SIGTERM until it continues, so without this
    // Stop() would wait out its whole grace period.
    Thaw();
    FServer->Stop();
    Start(FPort);
}

void TFtpServerFixture::Start(uint16_t port)
{
    const TFtpServerTLS tls = FTLSMode;
    const std::filesystem::path portFile = FTempDir / "port";
    // A port file left by the previous start could end the wait below before the new server has
    // written its own.
    std::filesystem::remove(portFile);
    const std::filesystem::path output = FTempDir / "server.out";
    std::vector<std::string> arguments { Python, "-u", std::string(NY_TESTSUPPORT_DIR) + "/ftp_server.py", "--host",
        FHost, "--root", FRoot.string(), "--user", User(), "--password", Password(), "--log", FLog.string(),
        "--port-file", portFile.string(), "--homed-user", HomedUser(), "--homed-dir", HomedDir(), "--port",
        std::to_string(port) };
    if (tls != TFtpServerTLS::None) {
        const TTestCertificates& certificates = TTestCertificates::Shared();
        arguments.insert(
            arguments.end(), { "--tls-cert", certificates.ServerCert(), "--tls-key", certificates.ServerKey() });
    }
    if (tls == TFtpServerTLS::NoCloseNotify)
        arguments.emplace_back("--tls-no-close-notify");
    if (tls == TFtpServerTLS::CutsData)
        arguments.insert(arguments.end(), { "--tls-cut", CutFileName() });
    FServer = std::make_unique<TChildProcess>(arguments, output.string());

    // One deadline covers both waits: when the port file takes 4000 ms, 11000 ms are left for the
    // first connection. A negative rest is raised to 0 below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartTimeoutMs);
    FPort = WaitForPortFile(portFile, *FServer, StartTimeoutMs);
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (FPort == 0 || !WaitUntilAccepting(FPort, std::max(left, 0), FServer.get(), FHost.c_str())) {
        // Stopped before the message is put together, so that ExitText() tells how the process
        // ended and not "running".
        FServer->Stop();
        throw std::runtime_error("the FTP server did not come up (" + FServer->ExitText() + "):\n" + ReadIfThere(output)
            + ReadIfThere(FLog));
    }
}

TFtpServerFixture::~TFtpServerFixture()
{
    Thaw();
    FServer->Stop();
}

void TFtpServerFixture::Freeze()
{
    // The flag changes only when the signal was sent, so a repeated Freeze or Thaw does nothing.
    if (!FFrozen && ::kill(FServer->Pid(), SIGSTOP) == 0)
        FFrozen = true;
}

void TFtpServerFixture::Thaw()
{
    if (FFrozen && ::kill(FServer->Pid(), SIGCONT) == 0)
        FFrozen = false;
}

TFtpServerFixture& TFtpServerFixture::Shared()
{
    static TFtpServerFixture server;
    return server;
}

void TFtpServerFixture::WriteFile(const std::string& relative, const std::string& bytes) const
{
    const std::filesystem::path path = PathOf(relative);
    std::filesystem::create_directories(path.parent_path());
    WriteWholeFile(path, bytes);
}

std::string TFtpServerFixture::ReadFile(const std::string& relative) const
{
    return ReadWholeFile(PathOf(relative));
}

std::string TFtpServerFixture::LogText() const
{
    return ReadIfThere(FLog);
}
