/*
 * Checks how the shared inventory mock loads its JSON: the resource is read from the main bundle,
 * parsed, and handed to an installed decoder that builds the model. The bundle, the decoder and
 * the mock's inventory outlive a single test, so a test swaps them first, calls load() and leaves
 * the reset to TearDown. Failures show up only as printed text, which is why standard output is
 * captured.
 */
#include "ZephBPC/records/mocks/DIManagerMock.h"

#include "frameworks/ZephCore/ZephCountry.h"
#include "frameworks/ZephCore/ZephLocalDataModel.h"
#include "platform/bundle/Bundle.h"
#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>

#include <fstream>

using namespace zephbpc;
using platform::json::Json;
using testing::HasSubstr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

class MockData : public testing::Test {
public:
    void SetUp() override {
        CaptureStdout();
        DIManagerMock::shared(); // the first use reads the bundled file once
        // GoogleTest allows one stdout capture at a time, so this one must end before load()
        // starts its own.
        GetCapturedStdout();
    }
    void TearDown() override {
        platform::Bundle::setMainForTesting(nullptr);
        DIManagerMock::setMockDataDecoder(nullptr);
        DIManagerMock::shared().setMockDataList(nullptr);
    }
    // Points the bundle at a folder holding `content` as mockData.json (nothing: no file).
    void bundleWith(const std::optional<std::string>& content) {
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the bundle is used. With no content an older file stays in place.
        if (content)
            std::ofstream(resources / "mockData.json") << *content;
        platform::Bundle::setMainForTesting(std::make_shared<platform::Bundle>(
            platform::Bundle::builtInfoDictionary(), std::vector{resources.path()}));
    }
    std::string load() {
        CaptureStdout();
        DIManagerMock::shared().loadMockData();
        return GetCapturedStdout();
    }

    testsupport::TempDir resources{"zephbpc-mock"};
};

TEST_F(MockData, TheBundledResourceIsAnInventoryEnvelope) {
    auto file = platform::Bundle::main()->pathForResource("mockData", "json");
    ASSERT_TRUE(file);
    const Json envelope = platform::json::parse(testsupport::readFile(*file));
    EXPECT_EQ(envelope["header"]["response_code"], 1);
    const Json& body = envelope.at("body");
    for (const char* key :
         {"reseller", "extras", "data_centers", "countries", "cities", "protocols",
          "default_account", "ovpn_configuration", "smart_connect", "channels", "purposes",
          "packages", "groups", "dns", "custom_attributes"})
        EXPECT_TRUE(body.contains(key)) << key;
    for (const Json& country : body["countries"]) {
        EXPECT_TRUE(country["country"].is_string());
        EXPECT_TRUE(country["is_virtual"].is_number_integer()); // sent as an integer
    }
}

TEST_F(MockData, TheInstalledDecoderFillsTheMockInventory) {
    bundleWith(R"({"header": {"response_code": 1}, "body": {"countries": [{"country": "DE"}]}})");
    // The decoder gets the whole envelope, header included, and has to step into "body" itself.
    DIManagerMock::setMockDataDecoder([](const Json& envelope) {
        auto model = std::make_shared<zephcore::ZephLocalDataModel>();
        for (const Json& country : envelope["body"]["countries"])
            model->countries.push_back(zephcore::ZephCountry::fromJson(country));
        return model;
    });
    const std::string printed = load();
    EXPECT_THAT(printed, HasSubstr("1 countries"));
    ASSERT_EQ(DIManagerMock::shared().mockDataList()->countries.size(), 1u);
    EXPECT_EQ(DIManagerMock::shared().mockDataList()->countries[0]->country, "DE");
}

TEST_F(MockData, FailuresArePrintedAndLeaveTheInventoryEmpty) {
    // Each row gets one stage further before it fails: no file, a file that is not JSON, then
    // valid JSON with no decoder installed.
    struct Row {
        std::optional<std::string> file;
        const char* printed;
    } rows[] = {
        {std::nullopt, "local File Not Found"},
        {"{not json", "parsing failed"},
        {R"({"header": {}})", "No decoder for the mock inventory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.printed);
        // bundleWith() never deletes, so this keeps a row from seeing the previous row's file;
        // removing a missing file is no error.
        std::filesystem::remove(resources / "mockData.json");
        bundleWith(row.file);
        EXPECT_THAT(load(), HasSubstr(row.printed));
        // After a failed load the list is still dereferenced, so it must be an empty model and not
        // null.
        EXPECT_TRUE(DIManagerMock::shared().mockDataList()->countries.empty());
    }
}

} // namespace
