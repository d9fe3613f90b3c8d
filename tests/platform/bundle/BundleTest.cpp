#include "platform/bundle/Bundle.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>

using platform::Bundle;

TEST(Bundle, VersionStringJoinsShortVersionHyphenThenReleaseCodeAndBuild) {
    Bundle bundle({{"CFBundleShortVersionString", std::string("4.2.0")},
                   {"Release Code", std::string("BETA")},
                   {"CFBundleVersion", std::string("317")}},
                  {});
    EXPECT_EQ(bundle.versionString(), "4.2.0-BETA317");
}

TEST(Bundle, BuiltInformationCarriesEveryKey) {
    auto bundle = Bundle::main();
    for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion", "Release Code",
                            "Build Environment", "Build Distribution", "Application Name",
                            "Application Bundle identifier", "Launcher Bundle identifier"})
        EXPECT_FALSE(bundle->string(key).empty()) << key;
    EXPECT_GT(bundle->dataStoreVersion(), 0);
    EXPECT_EQ(bundle->applicationBundleIdentifier(), "com.velmora.app.mac");
}

TEST(Bundle, MistypedOrMissingKeysReadAsEmptyOrZero) {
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
    std::ofstream(first / "mockData.json") << "{}";
    std::ofstream(second / "mockData.json") << "{}";
    Bundle bundle({}, {first.path(), second.path()});
    EXPECT_EQ(bundle.pathForResource("countries", "json"), second / "countries.json");
    EXPECT_EQ(bundle.pathForResource("mockData", "json"), first / "mockData.json");
    EXPECT_EQ(bundle.pathForResource("missing", "json"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource("../etc/passwd"), std::nullopt);
}

TEST(Bundle, TestsCanReplaceTheMainBundle) {
    Bundle::setMainForTesting(std::make_shared<Bundle>(
        Bundle::InfoDictionary{{"Release Code", std::string("QA")}}, std::vector<std::filesystem::path>{}));
    EXPECT_EQ(Bundle::main()->releaseCode(), "QA");
    Bundle::setMainForTesting(nullptr);
    EXPECT_NE(Bundle::main()->releaseCode(), "QA");
}
