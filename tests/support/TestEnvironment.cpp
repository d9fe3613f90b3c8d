#include "tests/support/TestEnvironment.h"

#include "platform/keychain/KeychainWrapper.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

namespace {
TempDir* home = nullptr;
std::shared_ptr<platform::InMemorySecretStore> keychain;
} // namespace

const fs::path& testHome() { return home->path(); }

std::shared_ptr<platform::InMemorySecretStore> testKeychain() { return keychain; }

fs::path fixturesDir() { return fs::path(VELMORA_SOURCE_DIR) / "tests" / "fixtures"; }

int closedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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

// Set up before any test runs (see TestMain.cpp).
void initialiseTestProcess() {
    static TempDir dir("velmora-home");
    home = &dir;
    ::setenv("HOME", (dir.path() / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir.path() / "cache").c_str(), 1);
    fs::create_directories(dir.path() / "home");
    keychain = std::make_shared<platform::InMemorySecretStore>();
    platform::KeychainWrapper::setDefaultStore(keychain);
}

} // namespace testsupport
