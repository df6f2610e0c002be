#include "VsftpdFixture.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include "LoopbackPort.h"
#include "TestCertificates.h"

namespace {
constexpr const char* Vsftpd = "/usr/sbin/vsftpd";
constexpr int StartTimeoutMs = 10000;

// The sessions of a server started by root run as another user, who must reach the files.
void OpenToEveryone(const std::filesystem::path& path)
{
    std::filesystem::permissions(path,
        std::filesystem::is_directory(path) ? std::filesystem::perms::all
                                            : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
                | std::filesystem::perms::group_read | std::filesystem::perms::group_write
                | std::filesystem::perms::others_read | std::filesystem::perms::others_write);
}
}

TVsftpdFixture::TVsftpdFixture(std::string host, TVsftpdTLS tls, int idleSessionSeconds, int maxSessions)
    : FHost(std::move(host))
    , FTLS(tls)
    , FIdleSessionSeconds(idleSessionSeconds)
    , FMaxSessions(maxSessions)
    , FTempDir("nyftp-vsftpd")
    , FRoot(FTempDir / "root")
{
    std::filesystem::create_directory(FRoot);
    std::filesystem::create_directory(FTempDir / "empty");
    std::filesystem::permissions(FTempDir.Path(),
        std::filesystem::perms::owner_all | std::filesystem::perms::group_read | std::filesystem::perms::group_exec
            | std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    // The root itself stays closed to writing: vsftpd refuses a chroot it could write to.
    const std::filesystem::path output = FTempDir / "vsftpd.out";
    if (!Start(output))
        throw std::runtime_error("vsftpd did not come up:\n" + ReadIfThere(output));
}

bool TVsftpdFixture::Start(const std::filesystem::path& output)
{
    // One listener of the one family: vsftpd's IPv6 mode takes its own address setting, and a
    // PASV address makes sense for IPv4 only.
    const bool ipv6 = FHost.find(':') != std::string::npos;
    const std::filesystem::path config = FTempDir / "vsftpd.conf";
    {
        std::ofstream file(config);
        if (ipv6)
            file << "listen=NO\nlisten_ipv6=YES\nlisten_address6=" << FHost << "\n";
        else
            file << "listen=YES\nlisten_ipv6=NO\nlisten_address=" << FHost << "\npasv_address=" << FHost << "\n";
        // Port 0: the system gives the listener a free port; the passive ports vsftpd picks at
        // random and binds, trying another when one is taken.
        file << "listen_port=0\n"
             << "background=NO\nanonymous_enable=YES\nno_anon_password=YES\nanon_root=" << FRoot.string() << "\n"
             << "local_enable=NO\nwrite_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
             << "anon_other_write_enable=YES\nanon_umask=022\nallow_writeable_chroot=YES\n"
             << "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
             << "pasv_enable=YES\nport_enable=YES\nconnect_from_port_20=NO\nsecure_chroot_dir="
             << (FTempDir / "empty").string()
             << "\nxferlog_enable=NO\ndirmessage_enable=NO\nsyslog_enable=NO\nmax_clients=" << FMaxSessions
             << "\nmax_per_ip=" << FMaxSessions << "\n";
        if (FIdleSessionSeconds > 0)
            file << "idle_session_timeout=" << FIdleSessionSeconds << "\n";
        if (FTLS != TVsftpdTLS::None) {
            const TTestCertificates& certificates = TTestCertificates::Shared();
            // The stock cipher list is one that OpenSSL 3 no longer offers.
            file << "ssl_enable=YES\nrsa_cert_file=" << certificates.ServerCert()
                 << "\nrsa_private_key_file=" << certificates.ServerKey() << "\nallow_anon_ssl=YES\n"
                 << "force_anon_logins_ssl=YES\nforce_anon_data_ssl="
                 << (FTLS == TVsftpdTLS::ExplicitAnyData ? "NO" : "YES")
                 << "\nrequire_ssl_reuse=YES\nssl_ciphers=HIGH\n"
                 << "ssl_tlsv1=YES\nssl_sslv2=NO\nssl_sslv3=NO\n";
            if (FTLS == TVsftpdTLS::Implicit)
                file << "implicit_ssl=YES\n";
        }
        if (::geteuid() != 0)
            file << "run_as_launching_user=YES\n";
        if (!file)
            throw std::runtime_error("cannot write " + config.string());
    }
    FServer = std::make_unique<TChildProcess>(std::vector<std::string> { Vsftpd, config.string() }, output.string());
    FPort = WaitForListeningPort(*FServer, FHost.c_str(), StartTimeoutMs);
    if (FPort != 0)
        return true;
    FServer->Stop();
    return false;
}

TVsftpdFixture::~TVsftpdFixture()
{
    FServer->Stop();
}

void TVsftpdFixture::WriteFile(const std::string& relative, const std::string& bytes) const
{
    const std::filesystem::path path = PathOf(relative);
    std::filesystem::create_directories(path.parent_path());
    for (std::filesystem::path folder = path.parent_path(); folder != FRoot && folder.has_relative_path();
         folder = folder.parent_path())
        OpenToEveryone(folder);
    WriteWholeFile(path, bytes);
    OpenToEveryone(path);
}
