#pragma once

#include "launcher/AppDelegate.h"
#include "platform/bundle/Bundle.h"
#include "platform/loginitems/LoginItem.h"
#include "platform/posix/Process.h"
#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <utility>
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

// The entries of an ELF file's dynamic section as readelf shows them: (kind, value) with kinds
// such as "NEEDED", "RUNPATH" and "RPATH", and the value as written between its brackets.
inline std::vector<std::pair<std::string, std::string>> dynamicSection(const fs::path& file) {
    const auto result = platform::runProcess({"/usr/bin/readelf", "-d", "-W", file.string()});
    EXPECT_EQ(result.exitStatus, 0) << file << ": " << result.standardError;
    std::vector<std::pair<std::string, std::string>> entries;
    std::istringstream lines(result.standardOutput);
    for (std::string line; std::getline(lines, line);) {
        const auto kindStart = line.find('('), kindEnd = line.find(')');
        const auto valueStart = line.find('['), valueEnd = line.rfind(']');
        if (kindEnd == std::string::npos || kindEnd < kindStart ||
            valueStart == std::string::npos || valueEnd < valueStart)
            continue;
        entries.emplace_back(line.substr(kindStart + 1, kindEnd - kindStart - 1),
                             line.substr(valueStart + 1, valueEnd - valueStart - 1));
    }
    return entries;
}

inline std::vector<std::string> dynamicEntries(const fs::path& file, const std::string& kind) {
    std::vector<std::string> values;
    for (const auto& [entryKind, value] : dynamicSection(file))
        if (entryKind == kind)
            values.push_back(value);
    return values;
}

// The folders of an ELF file's run path (DT_RUNPATH, then DT_RPATH), in order.
inline std::vector<std::string> runPath(const fs::path& file) {
    std::vector<std::string> folders;
    for (const char* kind : {"RUNPATH", "RPATH"})
        for (const auto& value : dynamicEntries(file, kind))
            for (std::size_t start = 0;;) {
                const auto end = value.find(':', start);
                folders.push_back(value.substr(start, end - start));
                if (end == std::string::npos)
                    break;
                start = end + 1;
            }
    return folders;
}

// Whether `file` is an ELF program or shared library (not an object file).
inline bool isProgramOrLibrary(const fs::path& file) {
    Elf64_Ehdr header{};
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header))
        return false;
    return std::string_view(reinterpret_cast<const char*>(header.e_ident), SELFMAG) == ELFMAG &&
           (header.e_type == ET_EXEC || header.e_type == ET_DYN);
}

// Every run-path folder of the programs and libraries below `root` (CMake's own folders left out)
// that the dynamic loader would take from a place that is not fixed: an empty entry (the current
// folder), a relative one, or one through $ORIGIN (wherever the file was copied). One line each.
inline std::vector<std::string> looseRunPathFolders(const fs::path& root) {
    std::vector<std::string> loose;
    std::size_t checked = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        if (it->is_directory() && it->path().filename() == "CMakeFiles") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink() || !it->is_regular_file() || !isProgramOrLibrary(it->path()))
            continue;
        ++checked;
        for (const auto& folder : runPath(it->path()))
            if (folder.empty() || folder.front() != '/' ||
                folder.find("ORIGIN") != std::string::npos)
                loose.push_back(it->path().string() + ": '" + folder + "'");
    }
    EXPECT_GT(checked, 0u) << "no program or library below " << root;
    return loose;
}

// The libraries whose symbols the ELF file `file` takes by version ("File: " in readelf -V).
inline std::vector<std::string> versionedLibraries(const fs::path& file) {
    const auto result = platform::runProcess({"/usr/bin/readelf", "-V", "-W", file.string()});
    EXPECT_EQ(result.exitStatus, 0) << file << ": " << result.standardError;
    std::vector<std::string> names;
    std::istringstream lines(result.standardOutput);
    for (std::string line; std::getline(lines, line);)
        if (const auto at = line.find("File: "); at != std::string::npos) {
            std::istringstream rest(line.substr(at + 6));
            rest >> names.emplace_back();
        }
    return names;
}

// Started from a folder that holds, under the name of each library it needs, a library that
// leaves a mark when it is loaded, the program loads none of them and starts: it gets as far as
// its first check of the environment (a service address it refuses, which ends it with status 2).
// Only libraries it takes no versioned symbols from are given a look-alike, which once loaded
// runs (and marks) or leaves a symbol unresolved; one in place of the others would stop the
// loader at once.
inline void expectNothingLoadedFromTheFolderItStartsIn(const fs::path& program) {
    testsupport::TempDir folder("velmora-lookalikes");
    const auto versioned = versionedLibraries(program);
    std::size_t lookalikes = 0;
    for (const auto& name : dynamicEntries(program, "NEEDED"))
        if (std::find(versioned.begin(), versioned.end(), name) == versioned.end()) {
            fs::copy_file(VELMORA_RUNPATH_MARKER, folder / name);
            ++lookalikes;
        }
    ASSERT_GT(lookalikes, 0u) << program;
    const fs::path mark = folder / "loaded";
    platform::ProcessOptions options;
    options.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C", "VELMORA_LOADED_MARK=" + mark.string(),
                           "VELMORA_SERVICE_URL=ftp://example.invalid"};
    const auto result = platform::runProcess({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\"", "sh",
                                              folder.path().string(), program.string()},
                                             options);
    EXPECT_FALSE(fs::exists(mark)) << program << " loaded a library from the folder it started in";
    EXPECT_EQ(result.exitStatus, 2) << program << "\n"
                                    << result.standardOutput << result.standardError;
    EXPECT_THAT(result.standardOutput, testing::HasSubstr("VELMORA_SERVICE_URL"));
}

} // namespace layoutchecks
