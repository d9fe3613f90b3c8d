#pragma once

#include "launcher/AppDelegate.h"
#include "platform/bundle/Bundle.h"
#include "platform/loginitems/LoginItem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

// Checks shared by the installed tree and the Debian package's.
namespace layoutchecks {

namespace fs = std::filesystem;

// The value of `key=` in a unit file's or desktop entry's text; empty when missing.
inline std::string keyValue(const std::string& text, const std::string& key) {
    const std::string marker = "\n" + key + "=";
    const auto at = ("\n" + text).find(marker);
    if (at == std::string::npos)
        return {};
    const auto start = at + marker.size() - 1;
    return text.substr(start, text.find('\n', start) - start);
}

inline bool isExecutable(const fs::path& file) {
    return fs::is_regular_file(file) && ::access(file.c_str(), X_OK) == 0;
}

// The application and the launcher below an installation prefix (the bundle's Contents folder)
// find each other.
inline void expectProgramsFindEachOther(const fs::path& prefix) {
    const fs::path program = prefix / "bin" / "velmora";
    const fs::path launcher = prefix / "Library" / "LoginItems" / "VelmoraLauncher";
    ASSERT_TRUE(isExecutable(program)) << program;
    ASSERT_TRUE(isExecutable(launcher)) << launcher;

    const auto started = VelmoraLauncher::AppDelegate::mainApplicationPath(
        launcher, platform::Bundle::main()->applicationName());
    ASSERT_TRUE(started);
    ASSERT_TRUE(fs::exists(*started)) << started->string();
    EXPECT_EQ(fs::canonical(*started), fs::canonical(program));

    const fs::path registered = platform::LoginItem::launcherPathForApplication(program);
    ASSERT_TRUE(fs::exists(registered)) << registered.string();
    EXPECT_EQ(fs::canonical(registered), fs::canonical(launcher));
}

// The application's resources are where it looks for them below the prefix.
inline void expectResources(const fs::path& prefix) {
    const platform::Bundle bundle({}, {prefix / "share" / "velmora"});
    for (const auto& [name, type, folder] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"default", "realm", ""},
             {"CloudService-Info", "json", ""},
             {"DislikeReasons", "json", ""},
             {"theme", "json", ""},
             {"countries", "json", ""},
             {"en", "json", "strings"},
             {"AppIcon", "svg", "images"},
             {"zw", "svg", "images/flags"}})
        EXPECT_TRUE(bundle.pathForResource(name, type, folder)) << folder << "/" << name;
}

} // namespace layoutchecks
