// The PASV reply of an FTP server: each reply on the wire answers one
// "PASV", until a reply is refused or the peer closes. A reply that is
// accepted names a port that TCP has.

#include <string>

#include "FuzzFtpSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AskEveryReply(data, size, [](TFuzzFtpSession& ftp) {
        std::string host;
        int32_t port = 0;
        ftp.RequestPassiveEndpoint(host, port);
        Require(port >= 0 && port <= 65535, "an accepted PASV reply names a TCP port");
    });
    return 0;
}
