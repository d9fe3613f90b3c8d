#include "devservice/DevService.h"
#include "platform/json/Json.h"
#include "platform/posix/Process.h"
#include "tests/support/TestEnvironment.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using platform::json::Json;

class ZephBPCTool : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(inventory)
            << inventorygen::envelope(inventorygen::generateInventory({})).dump();
        std::ofstream(delta) << inventorygen::generateDelta({}, {}).dump();
    }

    platform::ProcessResult zephbpc(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), ZEPHBPC_PROGRAM);
        return platform::runProcess(arguments);
    }
    Json query(std::vector<std::string> arguments, int exitStatus = 0) {
        arguments.insert(arguments.begin(), {"query", "--data", data});
        auto result = zephbpc(arguments);
        EXPECT_EQ(result.exitStatus, exitStatus) << result.standardError;
        return platform::json::parse(result.standardOutput);
    }

    testsupport::TempDir dir;
    std::string data = (dir / "data").string();
    std::string inventory = (dir / "inventory.json").string();
    std::string delta = (dir / "delta.json").string();
};

TEST_F(ZephBPCTool, StoresAppliesAndAnswersQueriesAsJson) {
    auto stored = zephbpc({"apply", "--data", data, "--no-keychain", inventory});
    ASSERT_EQ(stored.exitStatus, 0) << stored.standardOutput << stored.standardError;

    EXPECT_EQ(query({"getCountries"}).size(), 60u);
    EXPECT_EQ(query({"getCountry", "de"})["country"], "DE");
    EXPECT_EQ(query({"getCity", "1000"})["cityId"], 1000);
    EXPECT_EQ(query({"getChannel", "99"}), Json(nullptr));
    EXPECT_EQ(query({"getCountry", ""}, 1),
              (Json{{"errorCode", 7208}, {"errorMessage", "Object is Not Validated"}}));
    EXPECT_EQ(query({"getCountry", "XX"}, 1)["errorCode"], 7301);

    // The sample delta deletes two cities.
    auto applied = zephbpc({"apply-delta", "--data", data, "--no-keychain", delta});
    ASSERT_EQ(applied.exitStatus, 0) << applied.standardOutput << applied.standardError;
    EXPECT_EQ(query({"getCities"}).size(), 148u);
}

TEST_F(ZephBPCTool, RefusesBadArguments) {
    EXPECT_EQ(zephbpc({}).exitStatus, 2);
    EXPECT_EQ(zephbpc({"apply", inventory}).exitStatus, 2);
    EXPECT_EQ(zephbpc({"apply", "--data", data, (dir / "missing.json").string()}).exitStatus, 2);
    EXPECT_EQ(zephbpc({"query", "--data", data, "getCountry"}).exitStatus, 2);
    EXPECT_EQ(zephbpc({"query", "--data", data, "getCity", "ten"}).exitStatus, 2);
    EXPECT_EQ(zephbpc({"query", "--data", data, "dropTables"}).exitStatus, 2);
}

TEST_F(ZephBPCTool, TheSimulatedEngineResolvesThroughTheLibrary) {
    ASSERT_EQ(zephbpc({"apply", "--data", data, "--no-keychain", inventory}).exitStatus, 0);
    auto result = platform::runProcess(
        {VPNSIM_PROGRAM, "--data", data, "--country", "DE", "--hold", "0", "--time-scale", "0.02"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    EXPECT_NE(result.standardOutput.find("connected to Germany"), std::string::npos)
        << result.standardOutput;

    result = platform::runProcess(
        {VPNSIM_PROGRAM, "--data", data, "--country", "ZZ", "--time-scale", "0.02"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardOutput.find("dial error: error 5020"), std::string::npos)
        << result.standardOutput;
}

TEST_F(ZephBPCTool, SyncStartsTheLibraryAgainstAServiceWithTheKeysFilesSecretKey) {
    devservice::DevService::Options serviceOptions;
    serviceOptions.zephSecretKey = "tool-test-secret";
    devservice::DevService service(serviceOptions);

    const auto config = dir / "config";
    std::filesystem::create_directories(config / "com.velmora.app.mac");
    platform::ProcessOptions options;
    options.environment.push_back("XDG_CONFIG_HOME=" + config.string());
    options.environment.push_back("XDG_DATA_HOME=" + (dir / "share").string());
    const auto sync = [&] {
        return platform::runProcess({ZEPHBPC_PROGRAM, "sync", "--data", data, "--no-keychain",
                                     service.url("")},
                                    options);
    };

    // Without a keys file there is no secret key, and the library does not start.
    auto result = sync();
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardError.find("Secret Key is required"), std::string::npos)
        << result.standardError;

    const auto keys = config / "com.velmora.app.mac" / "VelmoraKeys.json";
    std::ofstream(keys) << Json{{"zephSecretKeyMac", "tool-test-secret"}}.dump();
    std::filesystem::permissions(keys, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    result = sync();
    ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    EXPECT_EQ(platform::json::parse(result.standardOutput), (Json{{"source", "InventoryApi"}}));
    EXPECT_EQ(service.requests("POST", "/api/auth/v1/accessToken").size(), 1u);
    EXPECT_EQ(query({"getCountries"}).size(), 60u);
}

} // namespace
