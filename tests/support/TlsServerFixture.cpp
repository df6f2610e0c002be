/*
 * Runs the Python TLS server as a child process and follows it through files in a temporary
 * directory: one tells the port, one holds the log and one the output. The constructor returns
 * only once the port is known, and tests then wait for lines in the log to learn what the server
 * saw.
 */
#include "TlsServerFixture.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "LoopbackPort.h"

namespace {
constexpr const char* Python = "/usr/bin/python3";
constexpr int StartTimeoutMs = 15000;
} // namespace

// FLog is made from FTempDir, so FTempDir has to stay declared before it.
TTlsServerFixture::TTlsServerFixture(const TTlsServerOptions& options)
    : FTempDir("nytls-server")
    , FLog(FTempDir / "server.log")
{
    const std::filesystem::path portFile = FTempDir / "port";
    const std::filesystem::path output = FTempDir / "server.out";
    std::vector<std::string> argv { Python, "-u", std::string(NY_TESTSUPPORT_DIR) + "/tls_server.py", "--cert",
        options.Cert, "--key", options.Key, "--log", FLog.string(), "--port-file", portFile.string() };
    if (!options.MaxVersion.empty())
        argv.insert(argv.end(), { "--max-version", options.MaxVersion });
    if (options.SingleUseTickets)
        argv.push_back("--single-use-tickets");
    if (options.RequireReuse)
        argv.push_back("--require-reuse");
    if (options.StartTLS)
        argv.push_back("--starttls");
    FServer = std::make_unique<TChildProcess>(argv, output.string());
    // The port file is written once the server listens; a probing connect would count as a client.
    FPort = WaitForPortFile(portFile, *FServer, StartTimeoutMs);
    if (FPort == 0) {
        // The destructor does not run when the constructor throws, so the child is stopped here,
        // before its exit text and output are read.
        FServer->Stop();
        throw std::runtime_error(
            "the TLS server did not come up (" + FServer->ExitText() + "):\n" + ReadIfThere(output));
    }
}

TTlsServerFixture::~TTlsServerFixture()
{
    // The server is stopped while the directory still exists; FTempDir removes it afterwards.
    FServer->Stop();
}

std::string TTlsServerFixture::LogText() const
{
    return ReadIfThere(FLog);
}

bool TTlsServerFixture::WaitForLogLine(const std::string& line, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The added line break lets the first line match too. Requiring one on both sides keeps
        // "closed" from matching "not closed" or a line still being written.
        if (("\n" + LogText()).find("\n" + line + "\n") != std::string::npos)
            return true;
        // Checked after the search, so even a timeout of 0 looks at the log once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
