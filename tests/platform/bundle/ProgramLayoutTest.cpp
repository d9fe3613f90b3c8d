#include "platform/bundle/ProgramLayout.h"
#include "platform/posix/Process.h"
#include "tests/helpertool/support/ThrowawayAccounts.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using platform::ProgramLayout;
namespace fs = std::filesystem;

namespace {

// A program file at `path` (its folders made).
fs::path program(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "program";
    return path;
}

void marker(const fs::path& folder, const std::string& text) {
    fs::create_directories(folder);
    std::ofstream(folder / ProgramLayout::buildTreeMarker) << text;
}

void chmodOrFail(const fs::path& path, mode_t mode) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void chownOrFail(const fs::path& path, uid_t uid, gid_t gid) {
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
}

// Adds the entries `entries` (setfacl's form, "u:1001:rwx,d:g:100:rwx") to the access list of
// `path`.
void setAccessList(const fs::path& path, const std::string& entries) {
    const auto result = platform::runProcess({"/usr/bin/setfacl", "-m", entries, path.string()});
    ASSERT_EQ(result.exitStatus, 0) << path << ": " << result.standardError;
}

// Another user, when the test may make one (as root).
std::unique_ptr<helpertest::ThrowawayUser> anotherUser() {
    if (::geteuid() != 0)
        return nullptr;
    return std::make_unique<helpertest::ThrowawayUser>();
}

// Gives the tree at `top` to `user` and its primary group, with the modes umask 002 makes.
void giveAsUnderUmask002(const fs::path& top, const helpertest::ThrowawayUser& user) {
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        chownOrFail(entry.path(), user.uid(), user.gid());
        chmodOrFail(entry.path(), entry.is_directory() ? 0775 : 0664);
    }
    chownOrFail(top, user.uid(), user.gid());
    chmodOrFail(top, 0775);
    chmodOrFail(top / "bin/velmora", 0775);
}

constexpr const char* plugin = "lib/velmora/plugin.so";
constexpr const char* strings = "share/velmora/strings/en.json";

} // namespace

TEST(ProgramLayout, AnInstalledProgramsFilesLieBelowItsPrefix) {
    testsupport::TempDir dir("layout");
    const fs::path prefix = dir / "opt/Velmora/Contents";
    fs::create_directories(prefix / "libexec/velmora");
    const auto layout = ProgramLayout::of(program(prefix / "bin/velmora"));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->kind(), ProgramLayout::Kind::Installed);
    EXPECT_EQ(layout->top(), prefix);
    EXPECT_EQ(layout->file("libexec/velmora", "helpertool"), prefix / "libexec/velmora");
    EXPECT_FALSE(layout->sourceFile("resources"));
    std::string problem;
    EXPECT_FALSE(layout->file("libexec/missing", "helpertool", &problem));
    EXPECT_NE(problem.find("there is no libexec/missing"), std::string::npos) << problem;
    // A build tree above the installation changes nothing.
    marker(dir.path(), "/src\n");
    EXPECT_EQ(ProgramLayout::of(prefix / "bin/velmora")->kind(), ProgramLayout::Kind::Installed);
}

TEST(ProgramLayout, ABuildTreesProgramsFindTheTreeByItsMarker) {
    testsupport::TempDir dir("layout");
    marker(dir / "build", (dir / "src").string() + "\n");
    fs::create_directories(dir / "build/helpertool");
    fs::create_directories(dir / "src/resources");
    for (const char* where : {"build/app/velmora", "build/tools/helperctl/helperctl",
                              "build/tests/app/cloud/web/test_app_cloud_web"}) {
        const auto layout = ProgramLayout::of(program(dir / where));
        ASSERT_TRUE(layout) << where;
        EXPECT_EQ(layout->kind(), ProgramLayout::Kind::BuildTree);
        EXPECT_EQ(layout->top(), dir / "build");
        EXPECT_EQ(layout->sourceTree(), dir / "src");
        EXPECT_EQ(layout->file("libexec/velmora", "helpertool"), dir / "build/helpertool");
        EXPECT_EQ(layout->sourceFile("resources"), dir / "src/resources");
    }
    // This test program runs from the project's own build tree.
    const auto running = ProgramLayout::running();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->kind(), ProgramLayout::Kind::BuildTree);
    EXPECT_EQ(running->sourceTree(), fs::path(VELMORA_SOURCE_DIR));
    EXPECT_TRUE(running->sourceFile("resources"));
}

// Anywhere else the program finds nothing: no folder above it is taken on trust.
TEST(ProgramLayout, AProgramAnywhereElseFindsNoFilesOfIts) {
    testsupport::TempDir dir("layout");
    EXPECT_FALSE(ProgramLayout::of(program(dir / "copies/velmora")));
    EXPECT_FALSE(ProgramLayout::of("relative/bin/velmora"));
    EXPECT_FALSE(ProgramLayout::of(dir / "missing/bin/velmora"));

    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> markers = {
        {"naming no absolute folder", [](const fs::path& at) { marker(at, "src\n"); }},
        {"empty", [](const fs::path& at) { marker(at, ""); }},
        {"a folder",
         [](const fs::path& at) { fs::create_directories(at / ProgramLayout::buildTreeMarker); }},
        {"a link",
         [&](const fs::path& at) {
             marker(dir / "elsewhere", "/src\n");
             fs::create_directories(at);
             fs::create_symlink(dir / "elsewhere" / ProgramLayout::buildTreeMarker,
                                at / ProgramLayout::buildTreeMarker);
         }},
        {"too large", [](const fs::path& at) { marker(at, "/src\n" + std::string(8192, 'x')); }},
        {"writable by every user",
         [](const fs::path& at) {
             marker(at, "/src\n");
             chmodOrFail(at / ProgramLayout::buildTreeMarker, 0666);
         }},
    };
    // The marker nearest the program decides: a good one further up is not looked for.
    marker(dir.path(), "/src\n");
    int n = 0;
    for (const auto& [what, make] : markers) {
        const fs::path top = dir / ("tree" + std::to_string(n++));
        make(top);
        EXPECT_FALSE(ProgramLayout::of(program(top / "app/velmora"))) << what;
    }
}

// A program uses only what nobody but root and its owner can change: the top of its layout,
// every folder from there down to each file it uses, and the file. Each row changes one thing
// in a fresh installed tree (made under umask 022, owned by the test's user) and says whether
// the layout resolves and whether the web engine's plug-in and a string table are used.
TEST(ProgramLayout, AnInstallationIsUsedOnlyWhereNobodyElseCanChangeIt) {
    const auto other = anotherUser();
    struct Row {
        const char* what;
        bool needsAnotherUser;
        std::function<void(const fs::path& prefix)> change;
        bool resolves, pluginUsed, stringsUsed;
    };
    const uid_t me = ::geteuid();
    const gid_t sharedGroup = other ? other->gid() : 0; // "users", not a private group
    // Owners with a private group of their own; the second's is also the primary group of
    // another user (useradd -g), who is made after it and so removed first.
    std::unique_ptr<helpertest::ThrowawayUser> owner, sharedOwner, sharer;
    if (other) {
        owner = std::make_unique<helpertest::ThrowawayUser>(helpertest::ThrowawayUser::OwnGroup{});
        sharedOwner =
            std::make_unique<helpertest::ThrowawayUser>(helpertest::ThrowawayUser::OwnGroup{});
        sharer = std::make_unique<helpertest::ThrowawayUser>(sharedOwner->gid());
    }
    const std::vector<Row> rows = {
        {"as installed", false, [](const fs::path&) {}, true, true, true},
        {"lib/ owned by another user", true,
         [&](const fs::path& p) { chownOrFail(p / "lib", other->uid(), other->gid()); }, true,
         false, true},
        {"share/ owned by another user", true,
         [&](const fs::path& p) { chownOrFail(p / "share", other->uid(), other->gid()); }, true,
         true, false},
        {"the plug-in owned by another user", true,
         [&](const fs::path& p) { chownOrFail(p / plugin, other->uid(), other->gid()); }, true,
         false, true},
        {"a world-writable prefix (a shared folder)", false,
         [](const fs::path& p) { chmodOrFail(p, 0777); }, false, false, false},
        {"a world-writable prefix with the sticky bit", false,
         [](const fs::path& p) { chmodOrFail(p, 01777); }, false, false, false},
        {"bin/ writable by every user", false,
         [](const fs::path& p) { chmodOrFail(p / "bin", 0777); }, false, false, false},
        {"a world-writable folder below share/", false,
         [](const fs::path& p) { chmodOrFail(p / "share/velmora/strings", 0777); }, true, true,
         false},
        {"lib/ writable by a group others belong to", true,
         [&](const fs::path& p) {
             chownOrFail(p / "lib", me, sharedGroup);
             chmodOrFail(p / "lib", 0775);
         },
         true, false, true},
        {"every folder writable by the owner's private group (umask 002)", true,
         [](const fs::path& p) {
             for (const auto& entry : fs::recursive_directory_iterator(p))
                 if (entry.is_directory())
                     chmodOrFail(entry.path(), 0775);
             chmodOrFail(p, 0775);
         },
         true, true, true},
        {"the program's owner's tree writable by the owner's private group (umask 002)", true,
         [&](const fs::path& p) { giveAsUnderUmask002(p, *owner); }, true, true, true},
        // The owner's group is another user's primary group: its write bit is that user's too.
        {"the program's owner's tree writable by a group that is another user's primary group",
         true, [&](const fs::path& p) { giveAsUnderUmask002(p, *sharedOwner); }, false, false,
         false},
        {"the plug-in writable by the program's owner's group, another user's primary group", true,
         [&](const fs::path& p) {
             chownOrFail(p / "bin/velmora", sharedOwner->uid(), sharedOwner->gid());
             chownOrFail(p / plugin, sharedOwner->uid(), sharedOwner->gid());
             chmodOrFail(p / plugin, 0664);
         },
         true, false, true},
        {"lib/velmora a link to a folder elsewhere", false,
         [](const fs::path& p) {
             fs::rename(p / "lib/velmora", p / "elsewhere");
             fs::create_symlink(p / "elsewhere", p / "lib/velmora");
         },
         true, false, true},
        {"the program and lib/ owned by another user (the program's owner), the rest by root", true,
         [&](const fs::path& p) {
             chownOrFail(p / "bin/velmora", other->uid(), other->gid());
             chownOrFail(p / "lib", other->uid(), other->gid());
         },
         true, true, true},
        // With an access list the group bits are its mask: these folders show as 775 and
        // belong to the owner's private group.
        {"lib/velmora's access list lets another user write, and what is made in it later", true,
         [&](const fs::path& p) {
             const std::string user = "u:" + std::to_string(other->uid()) + ":rwx";
             setAccessList(p / "lib/velmora", user + ",d:" + user);
             fs::remove(p / plugin);
             program(p / plugin);
         },
         true, false, true},
        {"the plug-in's access list lets another user write it", true,
         [&](const fs::path& p) {
             setAccessList(p / plugin, "u:" + std::to_string(other->uid()) + ":rw");
         },
         true, false, true},
        {"share/'s access list lets a group others belong to write", true,
         [&](const fs::path& p) {
             setAccessList(p / "share", "g:" + std::to_string(sharedGroup) + ":rwx");
         },
         true, true, false},
        {"the prefix's access list names another user, but its mask takes writing away", true,
         [&](const fs::path& p) {
             setAccessList(p, "u:" + std::to_string(other->uid()) + ":rwx,m::r-x");
         },
         true, true, true},
        // A default entry is given only to what is made later, and that is checked when used.
        {"lib/velmora's default access list names another user, nothing made since", true,
         [&](const fs::path& p) {
             setAccessList(p / "lib/velmora", "d:u:" + std::to_string(other->uid()) + ":rwx");
         },
         true, true, true},
        {"access lists letting root and the owner's private group write", true,
         [&](const fs::path& p) {
             setAccessList(p / "lib", "u:0:rwx,g:" + std::to_string(::getegid()) + ":rwx");
             setAccessList(p / plugin, "u:" + std::to_string(me) + ":rw");
         },
         true, true, true},
    };
    for (const auto& row : rows) {
        if (row.needsAnotherUser && !other)
            continue; // making another user needs root
        testsupport::TempDir dir("layout");
        const fs::path prefix = dir / "Contents";
        program(prefix / plugin);
        program(prefix / strings);
        const fs::path velmora = program(prefix / "bin/velmora");
        row.change(prefix);
        const auto layout = ProgramLayout::of(velmora);
        EXPECT_EQ(bool(layout), row.resolves) << row.what;
        if (!layout)
            continue;
        std::string problem;
        EXPECT_EQ(bool(layout->file(plugin, plugin, &problem)), row.pluginUsed)
            << row.what << ": " << problem;
        EXPECT_EQ(bool(layout->file(strings, strings, &problem)), row.stringsUsed)
            << row.what << ": " << problem;
    }
}

// The same in a build tree: from its top folder (the marker's) down to the program and to each
// file, and in the source tree the marker names from that tree's top down.
TEST(ProgramLayout, ABuildTreeIsUsedOnlyWhereNobodyElseCanChangeIt) {
    const auto other = anotherUser();
    struct Row {
        const char* what;
        bool needsAnotherUser;
        std::function<void(const fs::path& dir)> change;
        bool resolves, resourcesUsed, sourceResourcesUsed;
    };
    const std::vector<Row> rows = {
        {"as built", false, [](const fs::path&) {}, true, true, true},
        {"the marker owned by another user", true,
         [&](const fs::path& d) {
             chownOrFail(d / "build" / ProgramLayout::buildTreeMarker, other->uid(), other->gid());
         },
         false, false, false},
        {"a world-writable top folder", false,
         [](const fs::path& d) { chmodOrFail(d / "build", 0777); }, false, false, false},
        {"a world-writable folder between the top and the program", false,
         [](const fs::path& d) { chmodOrFail(d / "build/app", 0777); }, false, false, false},
        {"the build's resources owned by another user", true,
         [&](const fs::path& d) { chownOrFail(d / "build/resources", other->uid(), other->gid()); },
         true, false, true},
        {"the source tree owned by another user", true,
         [&](const fs::path& d) { chownOrFail(d / "src", other->uid(), other->gid()); }, true, true,
         false},
        {"a world-writable source tree", false,
         [](const fs::path& d) { chmodOrFail(d / "src", 0777); }, true, true, false},
    };
    for (const auto& row : rows) {
        if (row.needsAnotherUser && !other)
            continue; // making another user needs root
        testsupport::TempDir dir("layout");
        marker(dir / "build", (dir / "src").string() + "\n");
        fs::create_directories(dir / "build/resources");
        fs::create_directories(dir / "src/resources");
        const fs::path velmora = program(dir / "build/app/velmora");
        row.change(dir.path());
        const auto layout = ProgramLayout::of(velmora);
        EXPECT_EQ(bool(layout), row.resolves) << row.what;
        if (!layout)
            continue;
        EXPECT_EQ(bool(layout->file("share/velmora", "resources")), row.resourcesUsed) << row.what;
        EXPECT_EQ(bool(layout->sourceFile("resources")), row.sourceResourcesUsed) << row.what;
    }
}
