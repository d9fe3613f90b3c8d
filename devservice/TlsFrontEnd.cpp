/*
 * Runs nghttpx as a child process that ends TLS on a loopback port and passes requests to a plain
 * HTTP/1.1 backend. The constructor writes key and certificate to a temporary folder, opens the
 * listening socket and hands it to the child, then waits until the error log reports that the
 * child is listening. What the proxy served is read back from its access log in the same folder.
 * stop() undoes all of it, both for the destructor and for a constructor that fails half-way.
 */
#include "devservice/TlsFrontEnd.h"

#include "devservice/LoopbackListener.h"

#include <openssl/bio.h>
#include <openssl/pem.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace devservice {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The listening socket nghttpx takes over, as its own reload hands one on: the port is ours from
// the start, so no other program can take it in between.
constexpr int inheritedListener = 3;

// A file that cannot be opened gives an empty text, which lets errors() be polled before nghttpx
// has created its log.
std::string readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<fs::path> installedNghttpx() {
    std::vector<fs::path> folders;
    if (const char* path = std::getenv("PATH")) {
        std::istringstream entries(path);
        for (std::string entry; std::getline(entries, entry, ':');)
            if (!entry.empty())
                folders.emplace_back(entry);
    }
    // Searched last, since an ordinary user's PATH often lacks this folder.
    folders.emplace_back("/usr/sbin");
    for (const auto& folder : folders)
        if (::access((folder / "nghttpx").c_str(), X_OK) == 0)
            return folder / "nghttpx";
    return std::nullopt;
}

// Writes a PEM text that `write` puts into a memory BIO; the file is made with `mode`.
template <typename Write> void writePem(const fs::path& file, mode_t mode, Write write) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio || write(bio) != 1) {
        BIO_free(bio);
        throw std::runtime_error("TLS front end: PEM encoding failed");
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    const std::string pem(data, std::size_t(size));
    BIO_free(bio);
    // O_EXCL makes an existing file an error, and the mode applies from creation on, so the
    // private key is at no moment readable by others. A short write counts as a failure.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    const bool written = fd >= 0 && ::write(fd, pem.data(), pem.size()) == ssize_t(pem.size());
    if (fd >= 0)
        ::close(fd);
    if (!written)
        throw std::runtime_error("TLS front end: cannot write " + file.string());
}

} // namespace

TlsFrontEnd::TlsFrontEnd(Options options) {
    std::string pattern = (fs::temp_directory_path() / "devservice-tls-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("TLS front end: mkdtemp failed");
    folder_ = pattern;
    // The destructor does not run for a constructor that throws, so the child and the folder have
    // to be cleaned up here.
    try {
        writePem(folder_ / "key.pem", 0600, [&](BIO* bio) {
            return PEM_write_bio_PrivateKey(bio, certificate_.serverKey(), nullptr, nullptr, 0,
                                            nullptr, nullptr);
        });
        writePem(folder_ / "certificate.pem", 0644, [&](BIO* bio) {
            return PEM_write_bio_X509(bio, certificate_.serverCertificate());
        });
        const auto [listener, port] = listenOnLoopback();
        if (listener < 0)
            throw std::runtime_error("TLS front end: no loopback port");
        // Set before start(), which puts the port into the --frontend argument.
        port_ = port;
        try {
            // The child gets its own copy of the socket, so this process closes its descriptor
            // whether or not the start succeeds.
            start(listener, options);
        } catch (...) {
            ::close(listener);
            throw;
        }
        ::close(listener);
    } catch (...) {
        stop();
        throw;
    }
}

TlsFrontEnd::~TlsFrontEnd() {
    stop();
}

bool TlsFrontEnd::available() {
    return installedNghttpx().has_value();
}

void TlsFrontEnd::start(int listener, const Options& options) {
    const auto installed = installedNghttpx();
    if (!installed)
        throw std::runtime_error("TLS front end: nghttpx not found (Debian's nghttp2-proxy, which "
                                 "scripts/setup installs)");
    const fs::path program = *installed;
    const std::vector<std::string> arguments = {
        program.string(),
        "--conf=/dev/null",
        "--single-process",
        "--no-ocsp",
        "--frontend=127.0.0.1," + std::to_string(port_),
        "--backend=127.0.0.1," + std::to_string(options.backendPort) + ";;proto=http/1.1",
        options.http2 ? "--npn-list=h2,http/1.1" : "--npn-list=http/1.1",
        // Event streams the service leaves quiet for a while stay open.
        "--backend-read-timeout=10m",
        "--accesslog-file=" + (folder_ / "access.log").string(),
        // An open event stream is recorded once its head is sent, not when it ends.
        "--accesslog-write-early",
        "--accesslog-format=$alpn $method $path_without_query $status $remote_port",
        "--errorlog-file=" + (folder_ / "error.log").string(),
        (folder_ / "key.pem").string(),
        (folder_ / "certificate.pem").string(),
    };
    // The variable goes into a copy, so this process's own environment stays as it is.
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry)
        environment.emplace_back(*entry);
    environment.push_back("NGHTTPX_ACCEPT_1=tcp," + std::to_string(inheritedListener));
    // The pointers are borrowed from the strings, so `arguments` and `environment` must stay
    // unchanged until the child has called execve. The closing null marks the end of the list.
    const auto pointers = [](const std::vector<std::string>& strings) {
        std::vector<char*> result;
        for (const auto& s : strings)
            result.push_back(const_cast<char*>(s.c_str()));
        result.push_back(nullptr);
        return result;
    };
    // Built before the fork because they allocate: another thread may hold the allocator's lock at
    // that moment, and in the child nobody would release it.
    auto argv = pointers(arguments);
    auto envp = pointers(environment);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    pid_ = ::fork();
    // The death signal takes the proxy down if this process dies without calling stop(). The
    // kernel ties it to the thread that forked, so that thread has to live as long as the proxy.
    if (pid_ == 0) {
        // Only calls that are safe after a fork in a process with threads.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A blocked-signal mask survives execve, so nghttpx would otherwise start with whatever
        // this thread had blocked.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
        // cleared by hand in that case. Otherwise the copy made by dup2 comes without the flag.
        // The descriptors above it can be closed only after these copies are made.
        if (listener == inheritedListener)
            ::fcntl(listener, F_SETFD, 0);
        else
            ::dup2(listener, inheritedListener);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::syscall(SYS_close_range, inheritedListener + 1, ~0U, 0);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (null >= 0)
        ::close(null);
    if (pid_ < 0)
        throw std::runtime_error("TLS front end: fork failed");

    // Connections wait in the socket's queue from now on; nghttpx may still refuse its options.
    const auto until = std::chrono::steady_clock::now() + 30s;
    // The log is the sign of readiness, as a connection would succeed even without nghttpx: the
    // kernel queues it on the socket that is already listening.
    while (errors().find("Listening on") == std::string::npos) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child has been reaped and its number may be given to another process, so stop()
            // must not signal it. A failed execve also ends up here, through exit code 127.
            pid_ = -1;
            throw std::runtime_error("TLS front end: nghttpx ended at its start: " + errors());
        }
        // pid_ stays set in this case, and the constructor's handler kills the child through
        // stop().
        if (std::chrono::steady_clock::now() > until)
            throw std::runtime_error("TLS front end: nghttpx did not start: " + errors());
        std::this_thread::sleep_for(20ms);
    }
}

// May be called more than once, and also when no child was started. The folder goes last, when the
// killed process can no longer write its logs there.
void TlsFrontEnd::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // Waiting collects the exit status, without which the child would remain as a zombie; a
        // signal that interrupts the wait only repeats it.
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    std::error_code ignored;
    if (!folder_.empty())
        fs::remove_all(folder_, ignored);
}

std::string TlsFrontEnd::baseUrl() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

std::vector<TlsFrontEnd::Served> TlsFrontEnd::served() const {
    std::vector<Served> entries;
    std::istringstream log(readWhole(folder_ / "access.log"));
    // Follows the field order of --accesslog-format: "h2 GET /config 200 54012" gives protocol h2,
    // method GET, path /config, status 200 and client port 54012. A line with fewer fields, such
    // as one still being written, is left out.
    for (std::string line; std::getline(log, line);) {
        std::istringstream fields(line);
        Served entry;
        if (fields >> entry.protocol >> entry.method >> entry.path >> entry.status >>
            entry.clientPort)
            entries.push_back(std::move(entry));
    }
    return entries;
}

std::string TlsFrontEnd::errors() const {
    return readWhole(folder_ / "error.log");
}

} // namespace devservice
