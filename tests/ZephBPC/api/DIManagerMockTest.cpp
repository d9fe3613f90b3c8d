/*
 * Tests the mock container that fills itself from a bundled mockData.json. Some tests build
 * containers of their own from a bundle the fixture sets up, and others use the process-wide
 * shared one, which keeps its state from test to test. The file passes through reading, decoding
 * and conversion, and the tests look at the result of each stage: the printed line, the parsed
 * list, the converted list and the registrations. Whether InventoryService has a class key depends
 * on the file having been decoded.
 */
#include "ZephBPC/api/DIManagerMock.h"
#include "ZephBPC/network/ApiUrlsService.h"
#include "ZephBPC/network/InventoryModel.h"
#include "ZephBPC/records/mocks/CityRepositoryMock.h"
#include "ZephBPC/records/mocks/CountryRepositoryMock.h"
#include "ZephBPC/services/CountryService.h"
#include "ZephBPC/services/InventoryService.h"

#include "frameworks/ZephCore/AccessTokenModel.h"
#include "frameworks/ZephCore/ZephCountry.h"
#include "frameworks/ZephCore/ZephLocalDataModel.h"
#include "platform/bundle/Bundle.h"
#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>

#include <fstream>
#include <thread>

using namespace zephbpc;
using platform::json::Json;
using testing::HasSubstr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Swaps the main bundle for one over a temporary folder when a test calls bundleWith; a test that
// does not call it reads the ordinary bundled resource.
class DIManagerMockTest : public testing::Test {
public:
    // The main bundle is global, so the replacement has to be dropped here or the next test would
    // read this test's folder.
    void TearDown() override { platform::Bundle::setMainForTesting(nullptr); }

    // Points the bundle at a folder holding `content` as mockData.json (nothing: no file).
    void bundleWith(const std::optional<std::string>& content) {
        // A test may call this several times on the same folder. Without the removal, a call with
        // no content would still find the file of the call before.
        std::filesystem::remove(resources / "mockData.json");
        // The temporary stream is destroyed at the end of its statement, which flushes and closes
        // the file before a bundle is built over the folder.
        if (content)
            std::ofstream(resources / "mockData.json") << *content;
        platform::Bundle::setMainForTesting(std::make_shared<platform::Bundle>(
            platform::Bundle::builtInfoDictionary(), std::vector{resources.path()}));
    }
    // A new container built from the bundle's file, and what it printed.
    std::pair<std::unique_ptr<DIManagerMock>, std::string> created() {
        // Capturing covers just the creation, so the text returned is what create() printed and
        // nothing from the test around it. Braced initialisers run from left to right, and the
        // capture ends with the second one.
        CaptureStdout();
        auto manager = DIManagerMock::create();
        return {std::move(manager), GetCapturedStdout()};
    }
    // The body inside the envelope, or a null document when the bundle has no such file.
    static Json bundledDocument() {
        auto file = platform::Bundle::main()->pathForResource("mockData", "json");
        return file ? platform::json::parse(testsupport::readFile(*file))["body"] : Json();
    }
    // The country codes in list order, with an empty string for a country without one, so that a
    // missing code shows up as a difference and does not shorten the list.
    static std::vector<std::string> codes(const zephcore::ZephLocalDataModel& model) {
        std::vector<std::string> result;
        for (const auto& country : model.countries)
            result.push_back(country->country.value_or(""));
        return result;
    }

    testsupport::TempDir resources{"zephbpc-mock"};
};

// Checks the shape the decoder relies on, reading the file directly and not through the container,
// so that a broken resource is told apart from a broken conversion.
TEST_F(DIManagerMockTest, TheBundledResourceIsAnInventoryEnvelope) {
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

// The shared container reads the bundled file once, decodes it and converts it through the
// inventory service it registers; it prints counts, never the document.
TEST_F(DIManagerMockTest, TheSharedContainerHoldsTheBundledInventoryDecodedAndConverted) {
    // The expected codes come from the raw file, read before capturing starts, so the container's
    // result is compared with a source that did not pass through its decoder.
    const Json document = bundledDocument();
    std::vector<std::string> expected;
    for (const Json& country : document.value("countries", Json::array()))
        expected.push_back(country["country"]);
    ASSERT_FALSE(expected.empty());
    // The line is printed when the shared container is built, so capturing must start before the
    // first call of shared() in the process.
    CaptureStdout();
    DIManagerMock* first = nullptr;
    DIManagerMock* second = nullptr;
    // Two threads race for the first call. They must get the same object, and the single printed
    // line shows that the file was not read twice.
    std::thread a([&] { first = &DIManagerMock::shared(); });
    std::thread b([&] { second = &DIManagerMock::shared(); });
    a.join();
    b.join();
    const std::string printed = GetCapturedStdout();
    EXPECT_EQ(first, second);
    EXPECT_EQ(printed, "Mock inventory: " + std::to_string(expected.size()) + " countries, " +
                           std::to_string(document["cities"].size()) + " cities\n")
        << "read once, counts only";

    DIManagerMock& mock = DIManagerMock::shared();
    ASSERT_TRUE(mock.mockParsedDataList()->countries);
    EXPECT_EQ(mock.mockParsedDataList()->countries->size(), expected.size());
    EXPECT_EQ(codes(*mock.mockDataList()), expected);
    EXPECT_TRUE(mock.dependencyContainer().isRegistered<InventoryService>());
    // One more than a container without a document has: the 67th registration is
    // InventoryService's class key.
    EXPECT_EQ(mock.dependencyContainer().registrationCount(), 67u);
    EXPECT_EQ(mock.auth(), nullptr);
}

// The Part's 46 rows make 66 registrations (InventoryService's class key comes with the data);
// the doubles stand where a repository has one, and a service resolved here answers from the
// mock inventory. Container scope shares the API-URL service and the access token.
TEST_F(DIManagerMockTest, TheContainerWiresTheServicesToTheDoubles) {
    // With no file the container holds no inventory of its own, which gives the lower count and
    // leaves InventoryService without its class key while the protocol key is still there.
    bundleWith(std::nullopt);
    auto [mock, printed] = created();
    DIContainer& c = mock->dependencyContainer();
    EXPECT_EQ(c.registrationCount(), 66u);
    EXPECT_TRUE(c.isRegistered<InventoryServiceProtocol>());
    EXPECT_FALSE(c.isRegistered<InventoryService>());

    EXPECT_NE(std::dynamic_pointer_cast<CityRepositoryMock>(c.resolve<CityRepositoryProtocol>()),
              nullptr);
    // Two resolutions of a protocol key give two objects, even for the API-URL service, whose
    // class key below gives the same object twice. The scope belongs to the registration, not to
    // the type behind it.
    EXPECT_NE(c.resolve<CityRepositoryProtocol>(), c.resolve<CityRepositoryProtocol>());
    EXPECT_NE(c.resolve<ApiUrlServiceProtocol>(), c.resolve<ApiUrlServiceProtocol>());
    EXPECT_EQ(c.resolve<ApiUrlsService>(), c.resolve<ApiUrlsService>());
    EXPECT_EQ(c.resolve<zephcore::AccessTokenModel>(), c.resolve<zephcore::AccessTokenModel>());

    // A code that stands out, so that an answer holding it can be traced to the list set below.
    auto country = std::make_shared<zephcore::ZephCountry>();
    country->country = "QQ";
    country->active = true;
    auto inventory = std::make_shared<zephcore::ZephLocalDataModel>();
    inventory->countries.push_back(country);
    // Set on the shared container although the service is resolved from `mock`: the doubles read
    // the shared container's list, whichever container built them.
    DIManagerMock::shared().setMockDataList(inventory);
    auto service = c.resolve<CountryService>();
    ASSERT_NE(service, nullptr);
    EXPECT_NE(dynamic_cast<CountryRepositoryMock*>(&service->countryRepository()), nullptr);
    std::vector<std::string> answered;
    // The answer is checked right after this call, so the double has to call back before
    // getCountries returns.
    service->countryRepository().getCountries([&](auto countries, BaseExceptionPtr error) {
        EXPECT_EQ(error, nullptr);
        for (const auto& each :
             countries.value_or(std::vector<std::shared_ptr<zephcore::ZephCountry>>{}))
            answered.push_back(each->country.value_or(""));
    });
    EXPECT_EQ(answered, std::vector<std::string>{"QQ"});
    // The shared container outlives this test, so the list is taken out again.
    DIManagerMock::shared().setMockDataList(nullptr);

    auto token = std::make_shared<zephcore::AccessTokenModel>();
    mock->setAuth(token);
    EXPECT_EQ(mock->auth(), token);
}

// Runs four kinds of file through creation. Three stop before a document is decoded; the last is a
// valid envelope without a body, which still counts as decoded and so registers InventoryService
// with an empty inventory.
TEST_F(DIManagerMockTest, AFileThatDoesNotServeLeavesBothInventoriesEmpty) {
    struct Row {
        std::optional<std::string> file;
        const char* printed;
        bool serviceRegistered; // InventoryService's class key
    } rows[] = {
        {std::nullopt, "local File Not Found\n", false},
        {"{not json", "parsing failed\n", false},
        {R"({"header": {"response_code": 1}, "body": {"countries": "many"}})", "parsing failed\n",
         false},
        {R"({"header": {"response_code": 1}})", "Mock inventory: no document\n", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.printed);
        bundleWith(row.file);
        auto [mock, printed] = created();
        // Just the end of the output is compared, so lines printed earlier during creation do not
        // matter.
        EXPECT_THAT(printed, testing::EndsWith(row.printed));
        EXPECT_TRUE(mock->mockDataList()->countries.empty());
        ASSERT_NE(mock->mockParsedDataList(), nullptr);
        ASSERT_TRUE(mock->mockParsedDataList()->countries) << "the empty document";
        EXPECT_TRUE(mock->mockParsedDataList()->countries->empty());
        EXPECT_EQ(mock->dependencyContainer().isRegistered<InventoryService>(),
                  row.serviceRegistered);
        // The class key resolves exactly when it is registered, while the protocol key below
        // resolves for every row, so code that asks by protocol works without a document.
        EXPECT_EQ(mock->dependencyContainer().resolve<InventoryService>() != nullptr,
                  row.serviceRegistered);
        EXPECT_NE(mock->dependencyContainer().resolve<InventoryServiceProtocol>(), nullptr);
    }
}

} // namespace
