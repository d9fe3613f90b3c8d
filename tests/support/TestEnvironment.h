#pragma once

#include "platform/keychain/SecretStore.h"

#include <filesystem>
#include <memory>
#include <string>

namespace testsupport {

// A folder removed with everything in it when the object goes away.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "velmora-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The private home of this test process: XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME all
// point below it, so no test touches the user's real folders.
const std::filesystem::path& testHome();

// The in-memory keychain that every test process starts with.
std::shared_ptr<platform::InMemorySecretStore> testKeychain();

// A loopback TCP port on which nothing listens (bound for a moment, then released).
int closedLoopbackPort();

// Folder of checked-in test data (tests/fixtures).
std::filesystem::path fixturesDir();
std::string readFile(const std::filesystem::path& file);

} // namespace testsupport
