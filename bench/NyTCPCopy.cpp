// ny-tcpcopy SOURCE DESTINATION
//
// The floor the FTP clients are measured against: copies SOURCE to DESTINATION over one plain
// TCP connection on 127.0.0.1 and nothing else. The process listens on a port the system chooses,
// a forked child connects and sends the file with sendfile (as the FTP server sends its files),
// and the parent receives it with plain reads into one buffer and writes it to DESTINATION, as a
// client does. Exits 0 when every byte arrived.

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t ReceiveBlock = 1024 * 1024;

int Fail(const char* what)
{
    std::fprintf(stderr, "ny-tcpcopy: %s: %s\n", what, std::strerror(errno));
    return 1;
}

int Send(const sockaddr_in& address, const char* sourceName)
{
    const int source = open(sourceName, O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return Fail(sourceName);
    struct stat info { };
    if (fstat(source, &info) < 0)
        return Fail("fstat");
    const int peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (peer < 0)
        return Fail("socket");
    if (connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0)
        return Fail("connect");
    off_t offset = 0;
    while (offset < info.st_size) {
        const ssize_t sent = sendfile(peer, source, &offset, static_cast<size_t>(info.st_size - offset));
        if (sent < 0 && errno != EINTR)
            return Fail("sendfile");
        if (sent == 0)
            break;
    }
    close(peer);
    close(source);
    return offset == info.st_size ? 0 : 1;
}

bool WriteAll(int file, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(file, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE DESTINATION\n", argv[0]);
        return 2;
    }
    struct stat info { };
    if (stat(argv[1], &info) < 0)
        return Fail(argv[1]);

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return Fail("socket");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 || listen(listener, 1) < 0
        || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) < 0)
        return Fail("listen");

    const pid_t sender = fork();
    if (sender < 0)
        return Fail("fork");
    if (sender == 0) {
        close(listener);
        _exit(Send(address, argv[1]));
    }

    const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
        return Fail("accept");
    close(listener);
    const int destination = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (destination < 0)
        return Fail(argv[2]);

    std::vector<char> block(ReceiveBlock);
    off_t received = 0;
    for (;;) {
        const ssize_t count = recv(peer, block.data(), block.size(), 0);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return Fail("recv");
        }
        if (count == 0)
            break;
        if (!WriteAll(destination, block.data(), static_cast<size_t>(count)))
            return Fail(argv[2]);
        received += count;
    }
    close(peer);
    if (close(destination) < 0)
        return Fail(argv[2]);

    int status = 0;
    while (waitpid(sender, &status, 0) < 0 && errno == EINTR) { }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || received != info.st_size) {
        std::fprintf(stderr, "ny-tcpcopy: received %lld of %lld bytes\n", static_cast<long long>(received),
            static_cast<long long>(info.st_size));
        return 1;
    }
    return 0;
}
