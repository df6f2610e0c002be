/*
 * Makes a set of keys and certificates by running openssl once per step, and reads single fields
 * back out of a certificate. The constructor's steps build on each other: the CA comes first, then
 * the server's key and request, then the two certificates signed from that request. Every step
 * goes through Run, which throws on failure, so a constructed object has all its files.
 */
#include "TestCertificates.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ChildProcess.h"

namespace {
constexpr const char* OpenSSL = "/usr/bin/openssl";
constexpr int StepTimeoutMs = 30000;
const std::string Names = "subjectAltName=IP:127.0.0.1,DNS:localhost";
const std::vector<std::string> NewKey = { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };

// The head is taken by value and extended, so a shared list such as NewKey or sign stays unchanged
// for the next step.
std::vector<std::string> Joined(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}
} // namespace

TTestCertificates::TTestCertificates()
    : FDir("nytls-certs")
{
    const std::string ca = CACert();
    const std::string caKey = (FDir / "ca.key").string();
    const std::string request = (FDir / "server.csr").string();
    const std::string names = (FDir / "names.ext").string();
    // The signing steps take the names from this file through -extfile; the self-signed
    // certificate gets the same text through -addext.
    WriteWholeFile(names, Names + "\n");
    Run(Joined({ "req", "-x509", "-days", "3650", "-subj", "/CN=NyFTP Test CA", "-keyout", caKey, "-out", ca, "-addext",
                   "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign" },
        NewKey));
    // This writes the server key. Both certificates below are signed from the one request, which
    // is why they share it.
    Run(Joined({ "req", "-subj", "/CN=localhost", "-keyout", ServerKey(), "-out", request }, NewKey));
    const std::vector<std::string> sign
        = { "x509", "-req", "-in", request, "-CA", ca, "-CAkey", caKey, "-CAcreateserial", "-extfile", names };
    Run(Joined(sign, { "-days", "3650", "-out", ServerCert() }));
    // Valid until a day before it was made.
    Run(Joined(sign, { "-days", "-1", "-out", ExpiredCert() }));
    Run(Joined({ "req", "-x509", "-days", "3650", "-subj", "/CN=localhost", "-addext", Names, "-keyout",
                   SelfSignedKey(), "-out", SelfSignedCert() },
        NewKey));
}

const TTestCertificates& TTestCertificates::Shared()
{
    // Built by the first call, even when several threads arrive together. If the constructor
    // throws, the next call tries again.
    static const TTestCertificates certificates;
    return certificates;
}

std::string TTestCertificates::Field(const std::string& certFile, const std::vector<std::string>& option) const
{
    const std::string text
        = Run(Joined({ "x509", "-noout", "-nameopt", "RFC2253", "-dateopt", "iso_8601", "-in", certFile }, option));
    // Only the first equals sign separates name and value: "subject=CN=localhost" gives
    // "CN=localhost".
    const size_t equals = text.find('=');
    if (equals == std::string::npos)
        throw std::runtime_error("openssl x509 printed no field: " + text);
    // The index of the last character before the line end. With the sign at 7 and the end at 19
    // the value has 12 characters; an empty value gives length 0.
    const size_t end = text.find_last_not_of("\r\n");
    return text.substr(equals + 1, end - equals);
}

std::string TTestCertificates::Run(const std::vector<std::string>& arguments) const
{
    const std::string output = (FDir / "openssl.out").string();
    // All steps write to the same file, so the text of an earlier one is removed first. For that
    // reason calls on one object must not overlap.
    std::filesystem::remove(output);
    TChildProcess openssl(Joined({ OpenSSL }, arguments), output);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StepTimeoutMs);
    while (openssl.Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Reached when openssl has ended or the 30 seconds are over; any result but exit status 0 then
    // throws.
    openssl.Stop();
    if (openssl.ExitText() != "exited with status 0")
        throw std::runtime_error(
            "openssl " + arguments.front() + " " + openssl.ExitText() + ":\n" + ReadIfThere(output));
    return ReadIfThere(output);
}
