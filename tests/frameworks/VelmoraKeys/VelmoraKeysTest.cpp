/*
 * Checks which key files VelmoraKeys accepts, what its accessors give when a value cannot be read,
 * and where the default file lives. Most tests write a file into a temporary folder, point the
 * class at it with setKeysFile() and read through new objects. That path is static state shared by
 * the tests, so each one sets it before reading.
 */
#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::filesystem::path writeKeys(const testsupport::TempDir& dir, const std::string& text,
                                mode_t mode) {
    const auto file = dir / "VelmoraKeys.json";
    // The unnamed stream closes at the end of this statement, so the text is on file before the
    // mode changes and a test reads it.
    std::ofstream(file) << text;
    ::chmod(file.c_str(), mode);
    return file;
}
} // namespace

TEST(VelmoraKeys, ReadsEachAccessorFromThePrivateKeysFile) {
    testsupport::TempDir dir;
    VelmoraKeys::setKeysFile(writeKeys(
        dir, R"({"aWSClientIDMac":"client","zephSecretKeyMac":"zeph","aPISalt":""})", 0600));
    VelmoraKeys keys;
    EXPECT_EQ(keys.aWSClientIDMac(), "client");
    EXPECT_EQ(keys.zephSecretKeyMac(), "zeph");
    EXPECT_EQ(keys.aPISalt(), ""); // an empty text is passed on unchanged
}

TEST(VelmoraKeys, MissingValueReadsEmptyAndIsReportedOnceByNameOnly) {
    testsupport::TempDir dir;
    VelmoraKeys::setKeysFile(writeKeys(dir, R"({"aWSSecretMac":"top-secret"})", 0600));
    testing::internal::CaptureStdout();
    EXPECT_EQ(VelmoraKeys().passwordKeyMac(), "");
    // A second object asks again, yet one line is expected, so the record of reported names has to
    // outlive an object.
    EXPECT_EQ(VelmoraKeys().passwordKeyMac(), "");
    EXPECT_EQ(VelmoraKeys().aWSSecretMac(), "top-secret");
    const std::string printed = testing::internal::GetCapturedStdout();
    // Comparing the whole output also shows that the value "top-secret" is not printed.
    EXPECT_EQ(printed, "VelmoraKeys: no value for passwordKeyMac\n");
}

TEST(VelmoraKeys, AFileReadableByOthersOrMalformedIsRefused) {
    testsupport::TempDir dir;
    // The same text reads well with mode 0600 in the test above, so only the mode can cause this
    // refusal.
    VelmoraKeys::setKeysFile(writeKeys(dir, R"({"aWSSecretMac":"top-secret"})", 0644));
    EXPECT_EQ(VelmoraKeys().aWSSecretMac(), "");
    VelmoraKeys::setKeysFile(writeKeys(dir, R"(["not", "an", "object"])", 0600));
    EXPECT_EQ(VelmoraKeys().aWSSecretMac(), "");
    VelmoraKeys::setKeysFile(dir / "absent.json");
    EXPECT_EQ(VelmoraKeys().aWSSecretMac(), "");
}

// Reading the keys makes no folder: a program that finds none leaves nothing behind.
TEST(VelmoraKeys, DefaultFileLivesInTheApplicationConfigFolderWhichReadingItDoesNotMake) {
    const testsupport::TempDir config;
    const testsupport::ScopedEnvironmentVariable variable("XDG_CONFIG_HOME", config.path());
    // An empty path selects the default file, looked for under XDG_CONFIG_HOME.
    VelmoraKeys::setKeysFile({});
    EXPECT_EQ(VelmoraKeys::keysFile(), config / "com.velmora.app.mac" / "VelmoraKeys.json");
    EXPECT_EQ(VelmoraKeys().zephSecretKeyMac(), "");
    EXPECT_TRUE(VelmoraKeys::problem());
    EXPECT_TRUE(std::filesystem::is_empty(config.path()));
}

// Like the settings beside it, a keys file that another user owns, or one in a folder of theirs
// inside this user's (as a run with sudo -E leaves them), is not read, and says why.
TEST(VelmoraKeys, AFileOrFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    for (const bool folderTheirs : {false, true}) {
        SCOPED_TRACE(folderTheirs ? "their folder" : "their file");
        testsupport::TempDir dir;
        std::filesystem::create_directory(dir / "app");
        const auto file = dir / "app" / "VelmoraKeys.json";
        std::ofstream(file) << R"({"zephSecretKeyMac":"zeph"})";
        ::chmod(file.c_str(), 0600);
        VelmoraKeys::setKeysFile(file);
        // Accepted while this user owns it, so the refusal below comes from the change of owner
        // alone.
        EXPECT_EQ(VelmoraKeys::problem(), std::nullopt);
        // Their folder holds their file, as a run with sudo -E leaves them.
        const auto theirs = folderTheirs ? file.parent_path() : file;
        ASSERT_EQ(::chown(file.c_str(), 54321, 54321), 0);
        // In the file case this repeats the call above; in the folder case both now belong to the
        // other user.
        ASSERT_EQ(::chown(theirs.c_str(), 54321, 54321), 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(VelmoraKeys().zephSecretKeyMac(), "");
        const std::string printed = testing::internal::GetCapturedStdout();
        // With both owned by the other user, the reason names the folder, not the file.
        const std::string why = "refusing " + file.string() + ": " +
                                (folderTheirs ? theirs.string() : std::string("it")) +
                                " belongs to another user";
        EXPECT_NE(printed.find("VelmoraKeys: " + why + "\n"), std::string::npos) << printed;
        EXPECT_EQ(VelmoraKeys::problem(), why);
    }
    // Leaves the shared path at the default instead of a file in the loop's temporary folder.
    VelmoraKeys::setKeysFile({});
}
