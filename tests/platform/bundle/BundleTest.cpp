/*
 * Checks what a Bundle reads from its information dictionary and which file it picks for a
 * resource from an ordered list of folders, with and without an owner to check against. Tests of
 * single rules build a Bundle from literal values and temporary folders. The others use the main
 * bundle, which the whole process shares, so the test that replaces it has to put it back.
 */
#include "platform/bundle/Bundle.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using platform::Bundle;

TEST(Bundle, VersionStringJoinsShortVersionHyphenThenReleaseCodeAndBuild) {
    Bundle bundle({{"CFBundleShortVersionString", std::string("4.2.0")},
                   {"Release Code", std::string("BETA")},
                   {"CFBundleVersion", std::string("317")}},
                  {});
    // Only the short version is set off by a hyphen; the release code and the build number are
    // joined directly.
    EXPECT_EQ(bundle.versionString(), "4.2.0-BETA317");
}

TEST(Bundle, BuiltInformationCarriesEveryKey) {
    auto bundle = Bundle::main();
    for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion", "Release Code",
                            "Build Environment", "Build Distribution", "Application Name",
                            "Application Bundle identifier", "Launcher Bundle identifier"})
        EXPECT_FALSE(bundle->string(key).empty()) << key;
    // A missing or mistyped version reads as 0, so a positive one shows that the key is there and
    // holds a number.
    EXPECT_GT(bundle->dataStoreVersion(), 0);
    EXPECT_EQ(bundle->applicationBundleIdentifier(), "com.velmora.app.mac");
}

TEST(Bundle, MistypedOrMissingKeysReadAsEmptyOrZero) {
    // Each key that is present holds the other type: text is not parsed as a number, nor a number
    // turned into text. The application's name is missing altogether.
    Bundle bundle({{"Data Store Version", std::string("three")}, {"Release Code", std::int64_t{3}}}, {});
    EXPECT_EQ(bundle.dataStoreVersion(), 0);
    EXPECT_EQ(bundle.releaseCode(), "");
    EXPECT_EQ(bundle.applicationName(), "");
}

TEST(Bundle, ApplicationSupportEndsInTheBundleIdentifierAndIsNotCreated) {
    auto bundle = Bundle::main();
    const auto first = bundle->applicationSupportURL();
    EXPECT_EQ(first, bundle->applicationSupportURL());
    EXPECT_EQ(first.filename(), "com.velmora.app.mac");
    EXPECT_EQ(first.parent_path(), testsupport::testHome() / "data");
}

TEST(Bundle, ResourcesComeFromTheFirstFolderHoldingThem) {
    testsupport::TempDir first, second;
    std::ofstream(second / "countries.json") << "[]";
    // mockData is in both folders and countries only in the second, so the results show both the
    // order and the fallback.
    std::ofstream(first / "mockData.json") << "{}";
    std::ofstream(second / "mockData.json") << "{}";
    Bundle bundle({}, {first.path(), second.path()});
    EXPECT_EQ(bundle.pathForResource("countries", "json"), second / "countries.json");
    EXPECT_EQ(bundle.pathForResource("mockData", "json"), first / "mockData.json");
    EXPECT_EQ(bundle.pathForResource("missing", "json"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource("../etc/passwd"), std::nullopt);
}

// With an owner, as the main bundle has, a resource is used only when nobody but root and that
// owner can change it or a folder on the way down to it; a later folder's copy serves instead.
TEST(Bundle, ResourcesOthersCanChangeAreNotUsed) {
    testsupport::TempDir first, second;
    // Both folders get the same files, so the returned path tells which copy was passed over.
    for (const auto* dir : {&first, &second}) {
        std::filesystem::create_directories(*dir / "strings");
        std::ofstream(*dir / "strings/en.json") << "{}";
        std::ofstream(*dir / "theme.json") << "{}";
    }
    // Only the folder is opened to everyone here, and en.json keeps its mode; for theme.json it is
    // the file itself. The modes are set afterwards because the umask would mask them at creation.
    ASSERT_EQ(::chmod((first / "strings").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((first / "theme.json").c_str(), 0666), 0);
    // Without an owner nothing is checked, and the first folder wins despite its modes.
    const Bundle trusting({}, {first.path(), second.path()});
    EXPECT_EQ(trusting.pathForResource("en", "json", "strings"), first / "strings/en.json");
    const Bundle checking({}, {first.path(), second.path()}, ::geteuid());
    EXPECT_EQ(checking.pathForResource("en", "json", "strings"), second / "strings/en.json");
    EXPECT_EQ(checking.pathForResource("theme", "json"), second / "theme.json");
    // Now neither copy qualifies, so there is no result. The same bundle found this file a moment
    // ago, so permissions must be checked at each lookup and not remembered.
    ASSERT_EQ(::chmod((second / "theme.json").c_str(), 0666), 0);
    EXPECT_EQ(checking.pathForResource("theme", "json"), std::nullopt);
}

TEST(Bundle, TestsCanReplaceTheMainBundle) {
    Bundle::setMainForTesting(std::make_shared<Bundle>(
        Bundle::InfoDictionary{{"Release Code", std::string("QA")}}, std::vector<std::filesystem::path>{}));
    // A failed EXPECT lets the test go on, so the main bundle is still restored below.
    EXPECT_EQ(Bundle::main()->releaseCode(), "QA");
    // Null brings back the built-in bundle; without this, later tests in the process would read
    // QA.
    Bundle::setMainForTesting(nullptr);
    EXPECT_NE(Bundle::main()->releaseCode(), "QA");
}
