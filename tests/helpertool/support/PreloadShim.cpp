// Loaded into a client program with LD_PRELOAD: before the program's own code runs, it asks the
// helper daemon at $VELMORA_SHIM_SOCKET to switch the kill switch off, from inside the program,
// and writes "shim: closed" (the daemon closed the connection unanswered), "shim: answered" or
// "shim: no answer" to standard output.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void askFromInside() {
    const char* path = std::getenv("VELMORA_SHIM_SOCKET");
    if (!path)
        return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    const timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string result = "shim: cannot connect\n";
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string payload = R"({"arguments":["disableFirewall"]})";
        const std::uint32_t size = std::uint32_t(payload.size());
        const char header[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
        const std::string frame = std::string(header, 4) + payload;
        ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A daemon that closes without reading the request resets the connection.
        const bool closed = n == 0 || (n < 0 && errno == ECONNRESET);
        result = closed ? "shim: closed\n" : n > 0 ? "shim: answered\n" : "shim: no answer\n";
    }
    ::close(fd);
    if (::write(1, result.data(), result.size()) < 0)
        return;
}

} // namespace
