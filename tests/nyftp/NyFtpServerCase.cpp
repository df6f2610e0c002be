/*
 * Both overloads read the port and root once, at the call, while WriteFile keeps a reference to
 * the fixture and goes through it each time.
 */
#include "NyFtpServerCase.h"

#include "FtpServerFixture.h"
#include "VsftpdFixture.h"

TNyFtpServerCase TNyFtpServerCase::Of(const TVsftpdFixture& vsftpd)
{
    return { .Name = "vsftpd",
        .UrlBase = "ftp://127.0.0.1:" + std::to_string(vsftpd.Port()),
        .Root = vsftpd.Root(),
        .WriteFile
        = [&vsftpd](const std::string& relative, const std::string& bytes) { vsftpd.WriteFile(relative, bytes); } };
}

TNyFtpServerCase TNyFtpServerCase::Of(const TFtpServerFixture& pyftpdlib)
{
    // User and password go in unescaped, so neither may hold "@", ":" or "/".
    return { .Name = "pyftpdlib",
        .UrlBase = std::string("ftp://") + TFtpServerFixture::User() + ":" + TFtpServerFixture::Password()
            + "@127.0.0.1:" + std::to_string(pyftpdlib.Port()),
        .Root = pyftpdlib.Root(),
        .WriteFile = [&pyftpdlib](const std::string& relative, const std::string& bytes) {
            pyftpdlib.WriteFile(relative, bytes);
        } };
}
