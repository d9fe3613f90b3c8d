/*
 * Gives each test process a throwaway home and an in-memory keychain, and offers small file and
 * port helpers. initialiseTestProcess must run before testHome or testKeychain is used, since both
 * only hand out what it stored in the file-level variables. It also installs a guard that aborts
 * the process when a folder lookup would reach the real home.
 */
#include "tests/support/TestEnvironment.h"

#include "platform/keychain/KeychainWrapper.h"
#include "platform/paths/Paths.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Present in a sanitizer's build: a stack it prints with names and lines.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace testsupport {

TempDir::TempDir(const std::string& prefix) {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, which
    // afterwards holds the real path.
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code remove_all reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

namespace {
TempDir* home = nullptr;
std::shared_ptr<platform::InMemorySecretStore> keychain;
} // namespace

// Dereferences a pointer that is null until initialiseTestProcess has run.
const fs::path& testHome() {
    return home->path();
}

std::shared_ptr<platform::InMemorySecretStore> testKeychain() {
    return keychain;
}

fs::path fixturesDir() {
    return fs::path(VELMORA_SOURCE_DIR) / "tests" / "fixtures";
}

int closedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so bind lets the kernel pick a free one and getsockname reads
    // it back. After the close another process may take that port, so use it soon.
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// A lookup of the application's folders that would land in the real home of whoever runs the
// tests (HOME unset, or naming it): the process ends there, saying where from, before anything is
// made in it.
[[noreturn]] void realHomeReached(const fs::path& realHome) {
    const char* variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
    std::string said = "A test process looked up a folder in the real home " + realHome.string();
    for (const char* variable : variables) {
        const char* value = std::getenv(variable);
        said += std::string(" ") + variable + "=" + (value ? value : "(unset)");
    }
    std::fprintf(stderr, "%s; from:\n", said.c_str());
    // The symbol is weak: its address is null unless a sanitizer runtime is linked in, and then
    // the plain backtrace is used.
    if (__sanitizer_print_stack_trace) {
        __sanitizer_print_stack_trace();
    } else {
        void* frames[64];
        ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    }
    std::abort();
}

} // namespace

// Set up before any test runs (see TestMain.cpp).
void initialiseTestProcess() {
    // Static, so the folder outlives the tests and is removed at normal process exit; an abort
    // leaves it behind.
    static TempDir dir("velmora-home");
    home = &dir;
    platform::Paths::setRealHomeGuardForTesting(realHomeReached);
    ::setenv("HOME", (dir.path() / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir.path() / "cache").c_str(), 1);
    // Only the home folder is made here; the three XDG folders are named but not created.
    fs::create_directories(dir.path() / "home");
    keychain = std::make_shared<platform::InMemorySecretStore>();
    platform::KeychainWrapper::setDefaultStore(keychain);
}

} // namespace testsupport
