// The SIZE reply of an FTP server: each reply on the wire answers one "SIZE",
// until the peer closes.

#include "FuzzFtpSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AskEveryReply(data, size, [](TFuzzFtpSession& ftp) {
        const int64_t fileSize = ftp.QueryFileSize("file.bin");
        Require(fileSize == -1 || ftp.LastReplyCode() == 213, "only a 213 reply gives a size");
    });
    return 0;
}
