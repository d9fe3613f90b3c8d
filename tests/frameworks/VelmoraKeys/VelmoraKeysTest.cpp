#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {
std::filesystem::path writeKeys(const testsupport::TempDir& dir, const std::string& text, mode_t mode) {
    const auto file = dir / "VelmoraKeys.json";
    std::ofstream(file) << text;
    ::chmod(file.c_str(), mode);
    return file;
}
} // namespace

TEST(VelmoraKeys, ReadsEachAccessorFromThePrivateKeysFile) {
    testsupport::TempDir dir;
    VelmoraKeys::setKeysFile(
        writeKeys(dir, R"({"aWSClientIDMac":"client","zephSecretKeyMac":"zeph","aPISalt":""})", 0600));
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
    EXPECT_EQ(VelmoraKeys().passwordKeyMac(), "");
    EXPECT_EQ(VelmoraKeys().aWSSecretMac(), "top-secret");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "VelmoraKeys: no value for passwordKeyMac\n");
}

TEST(VelmoraKeys, AFileReadableByOthersOrMalformedIsRefused) {
    testsupport::TempDir dir;
    VelmoraKeys::setKeysFile(writeKeys(dir, R"({"aWSSecretMac":"top-secret"})", 0644));
    EXPECT_EQ(VelmoraKeys().aWSSecretMac(), "");
    VelmoraKeys::setKeysFile(writeKeys(dir, R"(["not", "an", "object"])", 0600));
    EXPECT_EQ(VelmoraKeys().aWSSecretMac(), "");
    VelmoraKeys::setKeysFile(dir / "absent.json");
    EXPECT_EQ(VelmoraKeys().aWSSecretMac(), "");
}

TEST(VelmoraKeys, DefaultFileLivesInTheApplicationConfigFolder) {
    VelmoraKeys::setKeysFile({});
    EXPECT_EQ(VelmoraKeys::keysFile(),
              testsupport::testHome() / "config" / "com.velmora.app.mac" / "VelmoraKeys.json");
}
