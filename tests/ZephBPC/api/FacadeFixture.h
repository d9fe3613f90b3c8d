#pragma once

#include "ZephBPC/api/DIManager.h"
#include "ZephBPC/api/ZephBPCManager.h"
#include "ZephBPC/network/InventoryModel.h"
#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/services/InventoryService.h"

#include "devservice/DevService.h"
#include "devservice/routes/RouteModules.h"
#include "frameworks/ZephCore/FakeTokenValidator.h"
#include "frameworks/ZephCore/LatencyOrdering.h"
#include "frameworks/ZephCore/ScriptedLatencySource.h"
#include "platform/bundle/Bundle.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/objectstore/FaultInjector.h"
#include "tests/support/TestEnvironment.h"
#include "tools/inventorygen/InventoryGenerator.h"
#include "tools/zephbpc/QueryTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace facadetest {

using namespace std::chrono_literals;
using zephbpc::ZephBPCManager;
using RunEvent = ZephBPCManager::RunEvent;

inline constexpr const char* secretKey = "facade-test-secret";
// Where devservice keeps the stored inventory document for the library's default reseller.
inline constexpr const char* storedDocument = "/bpc/velmora-dev/inventory/shared/mac/v3/app.json";

// An answer of a query: what it answered, and how often.
struct Answer {
    platform::json::Json value;
    zephbpc::ZephExceptionPtr error;
    int calls = 0;
    std::int64_t code() const { return error ? error->errorCode : 0; }
};

// The library against a devservice on loopback, with its database in a folder of its own, the
// host's main executor a manual one (virtual clock) driven by the test thread, and the token
// validation scripted unless a test uses the real one.
class FacadeTest : public testing::Test {
protected:
    FacadeTest() : service(serviceOptions()) {
        zephcore::TokenValidator::install(validator);
        zephcore::LatencyOrdering::shared().setSource(latencies);
    }
    ~FacadeTest() override {
        ZephBPCManager::resetForTesting();
        zephcore::TokenValidator::install(nullptr);
        platform::Bundle::setMainForTesting(nullptr);
    }

    // A bundle without the seed database: the first download is then a full one.
    static void withoutSeed() {
        platform::Bundle::setMainForTesting(std::make_shared<platform::Bundle>(
            platform::Bundle::builtInfoDictionary(), std::vector<std::filesystem::path>{}));
    }

    static devservice::DevService::Options serviceOptions() {
        devservice::DevService::Options options;
        options.zephSecretKey = secretKey;
        return options;
    }

    ZephBPCManager::Environment environment() {
        ZephBPCManager::Environment environment;
        environment.mainExecutor = main;
        environment.dataDirectory = dir.path();
        environment.objectStorageBaseUrl = service.url("/bpc");
        environment.faults = faults;
        environment.runObserver = [this](const RunEvent& event) { events.push_back(event); };
        return environment;
    }

    std::shared_ptr<zephcore::ZephConfiguration>
    configuration(std::optional<std::string> key = std::string(secretKey)) {
        auto configuration = std::make_shared<zephcore::ZephConfiguration>();
        configuration->secretKey = std::move(key);
        configuration->baseUrl = service.url("/api/");
        return configuration;
    }

    // A token of the inventory API that the devservice accepts, of reseller 7 "velmora-dev".
    std::shared_ptr<zephcore::AccessTokenModel> validToken() {
        auto token = std::make_shared<zephcore::AccessTokenModel>();
        token->accessToken = service.tokens().issue(devservice::inventoryTokenScope);
        token->resellerId = "7";
        token->resellerUid = "velmora-dev";
        return token;
    }

    // Starts the library and waits for the first inventory run to end.
    std::shared_ptr<ZephBPCManager> startAndDownload() {
        validator->answerWithToken(validToken());
        manager = ZephBPCManager::sharedInstanceWith(configuration(), environment());
        EXPECT_NE(manager, nullptr);
        EXPECT_TRUE(awaitRun());
        return manager;
    }

    // Runs the main executor until the next run (or check) reports; false after a time-out.
    bool awaitEvent(RunEvent::Kind kind) {
        const std::size_t seen = count(kind);
        return main->runUntil([&] { return count(kind) > seen; }, 60s);
    }
    bool awaitRun() { return awaitEvent(RunEvent::Kind::runFinished); }
    std::size_t count(RunEvent::Kind kind) const {
        std::size_t n = 0;
        for (const auto& event : events)
            n += event.kind == kind;
        return n;
    }
    const RunEvent* last(RunEvent::Kind kind) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->kind == kind)
                return &*it;
        return nullptr;
    }

    // How many requests of the method the service received on paths starting with `prefix`.
    std::size_t requestsStartingWith(const std::string& method, const std::string& prefix) {
        std::size_t n = 0;
        for (const auto& request : service.requests())
            n += request.method == method && request.path.rfind(prefix, 0) == 0;
        return n;
    }

    // Runs the main executor until `done`, moving the virtual clock on when nothing else comes
    // (second tries wait on it); false when `done` never holds.
    bool drive(const std::function<bool()>& done) {
        for (int step = 0; step < 40; ++step) {
            if (main->runUntil(done, 200ms))
                return true;
            main->advance(100ms);
        }
        return false;
    }

    // Runs a query of the tool's table and waits (driving the main executor, the virtual clock
    // included) for its answer.
    Answer query(const std::string& name, const std::vector<std::string>& arguments = {}) {
        auto answer = std::make_shared<Answer>();
        const auto* query = zephbpctool::findQuery(name);
        if (!query) {
            ADD_FAILURE() << "no query " << name;
            return *answer;
        }
        query->run(*manager, arguments, [this, answer](zephbpctool::QueryAnswer result) {
            EXPECT_TRUE(main->isCurrent());
            ++answer->calls;
            answer->value = result.value();
            answer->error = result.error;
        });
        drive([&] { return answer->calls > 0; });
        main->runUntilIdle();
        EXPECT_EQ(answer->calls, 1) << name;
        return *answer;
    }

    // Stores a document in full through the library, on its queue.
    zephbpc::ZephExceptionPtr storeFull(const platform::json::Json& document) {
        zephbpc::ZephExceptionPtr error;
        auto model = zephbpc::InventoryModel::fromJson(document);
        manager->sync([&] { error = zephbpc::InventoryService::storeFullInventory(model); });
        return error;
    }

    devservice::DevService service;
    testsupport::TempDir dir{"zephbpc-facade"};
    std::shared_ptr<platform::ManualExecutor> main = std::make_shared<platform::ManualExecutor>();
    std::shared_ptr<platform::objectstore::FaultInjector> faults =
        std::make_shared<platform::objectstore::FaultInjector>();
    std::shared_ptr<zephcore::FakeTokenValidator> validator =
        std::make_shared<zephcore::FakeTokenValidator>();
    std::shared_ptr<zephcore::ScriptedLatencySource> latencies =
        std::make_shared<zephcore::ScriptedLatencySource>();
    std::vector<RunEvent> events;
    std::shared_ptr<ZephBPCManager> manager;
};

} // namespace facadetest
