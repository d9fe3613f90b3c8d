#include "platform/bundle/ProgramLayout.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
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

} // namespace

TEST(ProgramLayout, AnInstalledProgramsFilesLieBelowItsPrefix) {
    testsupport::TempDir dir("layout");
    const auto layout = ProgramLayout::of(program(dir / "opt/Velmora/Contents/bin/velmora"));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->kind(), ProgramLayout::Kind::Installed);
    EXPECT_EQ(layout->top(), dir / "opt/Velmora/Contents");
    EXPECT_EQ(layout->file("libexec/velmora", "helpertool"),
              dir / "opt/Velmora/Contents/libexec/velmora");
    // A build tree above the installation changes nothing.
    marker(dir.path(), "/src\n");
    EXPECT_EQ(ProgramLayout::of(dir / "opt/Velmora/Contents/bin/velmora")->kind(),
              ProgramLayout::Kind::Installed);
}

TEST(ProgramLayout, ABuildTreesProgramsFindTheTreeByItsMarker) {
    testsupport::TempDir dir("layout");
    marker(dir / "build", "/home/dev/velmora\n");
    for (const char* where : {"build/app/velmora", "build/tools/helperctl/helperctl",
                              "build/tests/app/cloud/web/test_app_cloud_web"}) {
        const auto layout = ProgramLayout::of(program(dir / where));
        ASSERT_TRUE(layout) << where;
        EXPECT_EQ(layout->kind(), ProgramLayout::Kind::BuildTree);
        EXPECT_EQ(layout->top(), dir / "build");
        EXPECT_EQ(layout->sourceTree(), fs::path("/home/dev/velmora"));
        EXPECT_EQ(layout->file("libexec/velmora", "helpertool"), dir / "build/helpertool");
    }
    // This test program runs from the project's own build tree.
    const auto running = ProgramLayout::running();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->kind(), ProgramLayout::Kind::BuildTree);
    EXPECT_EQ(running->sourceTree(), fs::path(VELMORA_SOURCE_DIR));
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

TEST(ProgramLayout, AMarkerOfAnotherUserIsNoBuildTree) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving the marker to another user needs root";
    testsupport::TempDir dir("layout");
    marker(dir / "build", "/src\n");
    ASSERT_EQ(::chown((dir / "build" / ProgramLayout::buildTreeMarker).c_str(), 65534, 65534), 0);
    EXPECT_FALSE(ProgramLayout::of(program(dir / "build/app/velmora")));
}
