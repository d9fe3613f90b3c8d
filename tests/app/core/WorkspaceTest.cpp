/*
 * Checks what a Workspace agrees to open, start or hand over. RecordingWorkspace keeps the
 * accepted requests in lists, so a refusal shows both as a false result and as a missing entry.
 * The last test works on the shared instance set by Workspace::install and therefore has to put
 * null back when done.
 */
#include "app/core/RecordingWorkspace.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

TEST(Workspace, OpensOnlyHttpsAddresses) {
    RecordingWorkspace workspace;
    // The scheme is matched without regard to case, but https alone is not enough: an empty host
    // or one with a space is refused.
    const std::pair<const char*, bool> table[] = {
        {"https://www.velmora.com/applinks/home?utm_source=mac", true},
        {"HTTPS://www.velmora.com/", true},
        {"http://www.velmora.com/", false},
        {"file:///etc/passwd", false},
        {"smb://fileserver/share", false},
        {"itms-apps://apps.store.velmora.com/account/subscriptions", false},
        {"velmora://connect", false},
        {"javascript:alert(1)", false},
        {"https:///no-host", false},
        {"https://host with space/", false},
        {"", false},
    };
    std::vector<std::string> expected;
    for (const auto& [address, opens] : table) {
        EXPECT_EQ(workspace.openURL(address), opens) << address;
        if (opens)
            expected.push_back(address);
    }
    // Accepted addresses are recorded in call order and as given, so "HTTPS" keeps its capitals.
    EXPECT_EQ(workspace.openedURLs, expected);
}

TEST(Workspace, StartsOnlyExecutableProgramsAtAbsolutePathsWithTheirArgumentsAsTheyAre) {
    RecordingWorkspace workspace;
    EXPECT_FALSE(workspace.launchApplication("true"));           // not an absolute path
    EXPECT_FALSE(workspace.launchApplication("/nonexistent/x")); // missing
    testsupport::TempDir dir;
    // The temporary stream closes at the end of this statement, so the file exists before its mode
    // is set to 0644, which has no execute bit.
    std::ofstream(dir / "data") << "not a program";
    ::chmod((dir / "data").c_str(), 0644);
    EXPECT_FALSE(workspace.launchApplication(dir / "data")); // not executable
    // The shell syntax must arrive as two plain arguments, neither expanded nor split.
    EXPECT_TRUE(workspace.launchApplication("/usr/bin/env", {"$(touch /tmp/x)", "; ls"}));
    // One entry shows that the three refused launches left no record, and makes the index below
    // valid.
    ASSERT_EQ(workspace.launches.size(), 1u);
    EXPECT_EQ(workspace.launches[0].arguments,
              (std::vector<std::string>{"$(touch /tmp/x)", "; ls"}));
}

TEST(Workspace, HandsOverOnlyAVerifiedRegularFile) {
    RecordingWorkspace workspace;
    testsupport::TempDir dir;
    const auto package = dir / "Velmora.pkg";
    std::ofstream(package) << "package";
    // The link leads to the very file accepted below, so its refusal comes from being a link and
    // not from the content.
    fs::create_symlink(package, dir / "link.pkg");
    const auto accept = [](const fs::path&) { return true; };
    const auto refuse = [](const fs::path&) { return false; };

    EXPECT_FALSE(workspace.openVerifiedFile(package, refuse));
    // A missing verifier counts as a refusal, not as permission.
    EXPECT_FALSE(workspace.openVerifiedFile(package, nullptr));
    EXPECT_FALSE(workspace.openVerifiedFile(dir / "link.pkg", accept));
    EXPECT_FALSE(workspace.openVerifiedFile("Velmora.pkg", accept));
    EXPECT_FALSE(workspace.openVerifiedFile(dir.path(), accept));
    EXPECT_TRUE(workspace.openVerifiedFile(package, accept));
    // Of six calls only the last is recorded; the others fail on the verifier, the link, the
    // relative path or the directory.
    EXPECT_EQ(workspace.openedFiles, std::vector<fs::path>{package});
}

TEST(Workspace, RefusesEverythingUntilTheApplicationInstallsOne) {
    // After installing null, shared() still returns an object that can be called; it just refuses.
    Workspace::install(nullptr);
    EXPECT_FALSE(Workspace::shared()->openURL("https://www.velmora.com/"));
    // What it refuses is named by its scheme, host and path: a query may carry a credential.
    for (const char* address :
         {"https://www.velmora.com/applinks/home?sUsername=alice&uuid=u-1&token=0123abcd",
          "velmora://www.velmora.com/applinks/home?token=0123abcd",
          "mailto:support@velmora.com?body=token%3D0123abcd"}) {
        testing::internal::CaptureStdout();
        // Both calls run for each address whatever its scheme, so one capture holds the output of
        // both.
        Workspace::shared()->openURL(address);
        Workspace::shared()->openMailLink(address);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("velmora.com"), std::string::npos) << printed;
        for (const char* secret : {"alice", "u-1", "0123abcd"})
            EXPECT_EQ(printed.find(secret), std::string::npos) << printed;
    }
    auto recording = std::make_shared<RecordingWorkspace>();
    Workspace::install(recording);
    EXPECT_TRUE(Workspace::shared()->openURL("https://www.velmora.com/"));
    // Keeps later tests in the process from reaching this recording.
    Workspace::install(nullptr);
}

} // namespace
