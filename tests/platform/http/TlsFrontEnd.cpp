/*
 * Runs an nghttpx process as a TLS proxy in front of a backend on loopback, and reads back what it
 * logged. The constructor writes the key and certificate to a private directory, then tries to
 * start the child until its port accepts connections. Requests go to the address from url(), and
 * log() parses the access log that the child writes. The child's pid is shared state: a positive
 * value means a process that still has to be stopped and reaped.
 */
#include "tests/platform/http/TlsFrontEnd.h"

#include <openssl/pem.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};

// The callback follows the OpenSSL convention of returning 1 on success; any other result throws,
// as does a failed open. The unique_ptr skips its deleter for a null file, so fclose never sees
// one.
void writePem(const fs::path& path, const std::function<int(FILE*)>& write) {
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "w"));
    if (!file || write(file.get()) != 1)
        throw std::runtime_error("cannot write " + path.string());
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(port));
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

bool TlsFrontEnd::available() {
    return ::access(program, X_OK) == 0;
}

TlsFrontEnd::TlsFrontEnd(const devservice::DevService& backend) {
    ::chmod(dir_.path().c_str(), 0700);
    // The null cipher leaves the key unencrypted, so the directory is limited to its owner before
    // this write.
    writePem(dir_ / "key.pem", [&](FILE* file) {
        return PEM_write_PrivateKey(file, certificate_.serverKey(), nullptr, nullptr, 0, nullptr,
                                    nullptr);
    });
    writePem(dir_ / "cert.pem",
             [&](FILE* file) { return PEM_write_X509(file, certificate_.serverCertificate()); });
    // The port is free when chosen; another program may take it before nghttpx does.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (start(backend.port()))
            return;
    throw std::runtime_error("nghttpx did not start; see " + (dir_ / "error.log").string());
}

TlsFrontEnd::~TlsFrontEnd() {
    stop();
}

bool TlsFrontEnd::start(int backendPort) {
    port_ = testsupport::closedLoopbackPort();
    const std::vector<std::string> arguments = {
        program,
        "--conf=/dev/null",
        "--single-process",
        "--workers=1",
        "--no-ocsp",
        "--frontend=127.0.0.1," + std::to_string(port_),
        "--backend=127.0.0.1," + std::to_string(backendPort),
        "--accesslog-file=" + (dir_ / "access.log").string(),
        "--accesslog-format=$alpn $remote_port $status $path",
        "--errorlog-file=" + (dir_ / "error.log").string(),
        (dir_ / "key.pem").string(),
        (dir_ / "cert.pem").string(),
    };
    // These pointers borrow from the strings in arguments, which must stay alive and unchanged
    // until execv. Building the list before the fork keeps allocation out of the child.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    // The child leads its own process group, so stop() can signal the whole group through the
    // negative pid. If execv fails, _exit ends the child without running the parent's exit
    // handlers, and the loop below sees it exit.
    if (pid_ == 0) {
        ::setpgid(0, 0);
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        ::execv(program, argv.data());
        ::_exit(127);
    }
    // Each attempt has its own limit, so five timeouts take about 50 seconds before the
    // constructor throws.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        if (accepts(port_))
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is already reaped, so its pid may be reused and must not be signalled
            // later.
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    // The destructor does not run if the constructor throws, and a retry overwrites pid_, so the
    // child must be ended here.
    stop();
    return false;
}

void TlsFrontEnd::stop() {
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string TlsFrontEnd::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<TlsFrontEnd::Entry> TlsFrontEnd::log() const {
    std::vector<Entry> entries;
    std::ifstream file(dir_ / "access.log");
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        Entry entry;
        // Fields follow the order of --accesslog-format: "h2 50412 200 /a" yields protocol h2,
        // client port 50412, status 200 and path /a. A line with too few fields is skipped.
        if (fields >> entry.protocol >> entry.clientPort >> entry.status >> entry.path)
            entries.push_back(std::move(entry));
    }
    return entries;
}
