#pragma once
// A real FTP server on 127.0.0.1 as the tests of the whole tool address it: the start of its
// URLs, the folder it serves and how a test puts a file there. The fixture must outlive it.

#include <filesystem>
#include <functional>
#include <string>

class TFtpServerFixture;
class TVsftpdFixture;

struct TNyFtpServerCase {
    const char* Name = "";
    // ftp://[user:password@]host:port
    std::string UrlBase;
    std::filesystem::path Root;
    // Writes the bytes into the file at this path below Root, making the folders on the way.
    std::function<void(const std::string&, const std::string&)> WriteFile;

    // vsftpd, logged in to anonymously.
    static TNyFtpServerCase Of(const TVsftpdFixture& vsftpd);
    // pyftpdlib, logged in to as its user with the password in the URL.
    static TNyFtpServerCase Of(const TFtpServerFixture& pyftpdlib);
};
