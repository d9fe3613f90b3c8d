#include "platform/loginitems/LoginItem.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using platform::LoginItem;

namespace {

constexpr const char* launcherId = "com.velmora.app.mac.launcher";

// Points XDG_CONFIG_HOME at a temporary folder for the test and gives it an executable to
// register, in a folder whose name needs quoting.
class LoginItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedConfigHome_ = std::getenv("XDG_CONFIG_HOME");
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        fs::create_directories(executable_.parent_path());
        makeFile(executable_, "#!/bin/sh\n", fs::perms(0755));
    }
    void TearDown() override { ::setenv("XDG_CONFIG_HOME", savedConfigHome_.c_str(), 1); }

    static void makeFile(const fs::path& path, const std::string& text, fs::perms perms) {
        std::ofstream(path) << text;
        fs::permissions(path, perms);
    }

    fs::path entryPath() const {
        return dir_ / "config" / "autostart" / (std::string(launcherId) + ".desktop");
    }

    testsupport::TempDir dir_{"velmora-loginitem"};
    fs::path executable_ = dir_ / "My Apps $HOME \"q\" `x` 100% a\\b" / "VelmoraLauncher";

private:
    std::string savedConfigHome_;
};

TEST_F(LoginItemTest, EnablingWritesAnAutostartEntryAndDisablingRemovesIt) {
    LoginItem item(launcherId, executable_, "Velmora");
    EXPECT_EQ(item.autostartEntryPath(), entryPath());
    // A stale entry is replaced as a whole.
    fs::create_directories(entryPath().parent_path());
    makeFile(entryPath(), "[Desktop Entry]\nExec=/old/path\nHidden=true\n", fs::perms(0644));

    ASSERT_EQ(item.setEnabled(true), std::nullopt);
    // Exec holds the path as one quoted argument ('"', '`', '$', '\' escaped, '%' doubled),
    // with the string escape (backslash doubled) on top.
    EXPECT_EQ(
        testsupport::readFile(entryPath()),
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Velmora\n"
        "Exec=\"" +
            dir_.path().string() +
            "/My Apps \\\\$HOME \\\\\"q\\\\\" \\\\`x\\\\` 100%% a\\\\\\\\b/VelmoraLauncher\"\n"
            "Terminal=false\n");
    EXPECT_EQ(fs::status(entryPath()).permissions(), fs::perms(0644));
    EXPECT_EQ(item.setEnabled(true), std::nullopt) << "enabling twice is fine";

    ASSERT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(fs::exists(entryPath()));
    EXPECT_EQ(item.setEnabled(false), std::nullopt) << "nothing to remove is fine";
    // No temporary files left behind.
    EXPECT_TRUE(fs::is_empty(entryPath().parent_path()));
}

TEST_F(LoginItemTest, RefusedRegistrationsWriteNothing) {
    const fs::path notExecutable = dir_ / "plain";
    makeFile(notExecutable, "x", fs::perms(0644));
    struct Case {
        std::string identifier;
        fs::path executable;
        std::string name;
        std::int64_t code;
    };
    const Case cases[] = {
        {"../../evil", executable_, "Velmora", LoginItem::invalidItem},
        {"", executable_, "Velmora", LoginItem::invalidItem},
        {".hidden", executable_, "Velmora", LoginItem::invalidItem},
        {launcherId, "VelmoraLauncher", "Velmora", LoginItem::invalidItem},
        {launcherId, executable_, "Velmora\nExec=/bin/evil", LoginItem::invalidItem},
        {launcherId, dir_ / "missing", "Velmora", LoginItem::executableMissing},
        {launcherId, notExecutable, "Velmora", LoginItem::executableMissing},
        {launcherId, dir_.path(), "Velmora", LoginItem::executableMissing},
    };
    for (const auto& c : cases) {
        const auto error = LoginItem(c.identifier, c.executable, c.name).setEnabled(true);
        ASSERT_TRUE(error.has_value()) << c.identifier << " " << c.executable;
        EXPECT_EQ(error->domain, LoginItem::errorDomain);
        EXPECT_EQ(error->code, c.code) << c.identifier << " " << c.executable;
    }
    EXPECT_FALSE(fs::exists(dir_ / "config")) << "nothing written for a refused item";
}

TEST_F(LoginItemTest, FileErrorsAreReportedAndKeepTheEntryAsItWas) {
    LoginItem item(launcherId, executable_, "Velmora");
    // "autostart" is a file, so the folder cannot be made.
    fs::create_directories(dir_ / "config");
    makeFile(dir_ / "config" / "autostart", "", fs::perms(0644));
    auto error = item.setEnabled(true);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, LoginItem::fileOperationFailed);

    // An entry path that is a folder with content cannot be removed (or replaced).
    fs::remove(dir_ / "config" / "autostart");
    fs::create_directories(entryPath() / "keep");
    error = item.setEnabled(false);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, LoginItem::fileOperationFailed);
    error = item.setEnabled(true);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, LoginItem::fileOperationFailed);
    EXPECT_TRUE(fs::is_directory(entryPath() / "keep"));
}

} // namespace
