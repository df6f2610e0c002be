/*
 * Turns an X.509 certificate into display text and brings a typed fingerprint into the same form,
 * so that the two can be compared as plain strings. Each helper returns an empty string on
 * failure, so one unreadable field leaves the others usable.
 */
#include "NyTLSCertificateInfo.h"

#include <cctype>
#include <ctime>
#include <memory>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace {
std::string NameText(const X509_NAME* name)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253) < 0)
        return {};
    char* data = nullptr;
    // The data belongs to the BIO and has no terminating NUL, so it is copied by length before the
    // BIO is freed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

std::string TimeText(const ASN1_TIME* time)
{
    std::tm parts {};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return {};
    char text[32];
    // strftime returns the length written, which becomes the string's length; the 23 characters of
    // this format fit.
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts));
}

std::string FingerprintText(const X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    static const char Hex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        if (i > 0)
            text += ':';
        text += Hex[digest[i] >> 4];
        text += Hex[digest[i] & 0x0F];
    }
    return text;
}
}

TNyTLSCertificateInfo TNyTLSCertificateInfo::Of(X509* certificate)
{
    TNyTLSCertificateInfo info;
    info.Subject = NameText(X509_get_subject_name(certificate));
    info.Issuer = NameText(X509_get_issuer_name(certificate));
    info.NotBefore = TimeText(X509_get0_notBefore(certificate));
    info.NotAfter = TimeText(X509_get0_notAfter(certificate));
    info.SHA256 = FingerprintText(certificate);
    return info;
}

std::optional<std::string> TNyTLSCertificateInfo::ParseSHA256(std::string_view text)
{
    constexpr size_t Bytes = 32;
    // 32 bytes take 64 digits bare, or 95 characters with the 31 colons between pairs.
    const bool joined = text.size() == Bytes * 3 - 1;
    if (!joined && text.size() != Bytes * 2)
        return std::nullopt;
    std::string fingerprint;
    fingerprint.reserve(Bytes * 3 - 1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Colons belong at indexes 2, 5, 8 and so on; they are checked here and written anew
        // below.
        if (joined && i % 3 == 2) {
            if (c != ':')
                return std::nullopt;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        // A length of 2, 5, 8 and so on means a pair is complete: "AB" gets its colon only when
        // the next digit comes, so none trails at the end.
        if (!fingerprint.empty() && fingerprint.size() % 3 == 2)
            fingerprint += ':';
        fingerprint += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return fingerprint;
}
