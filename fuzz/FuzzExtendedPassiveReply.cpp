// The EPSV reply of an FTP server: each reply on the wire answers one
// "EPSV", until a reply is refused or the peer closes. A reply that is
// accepted names a port that TCP has, or -1 for a server without EPSV.

#include "FuzzFtpSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AskEveryReply(data, size, [](TFuzzFtpSession& ftp) {
        const int32_t port = ftp.RequestExtendedPassivePort();
        Require(port == -1 || (port >= 1 && port <= 65535), "an accepted EPSV reply names a TCP port");
    });
    return 0;
}
