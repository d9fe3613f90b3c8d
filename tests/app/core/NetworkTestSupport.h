#pragma once

#include "app/core/AppPreferences.h"
#include "app/core/ErrorSending.h"
#include "app/core/EventTracking.h"
#include "app/core/MainQueue.h"
#include "app/core/Networking.h"
#include "devservice/DevService.h"
#include "devservice/routes/AccountGateway.h"
#include "devservice/routes/Collector.h"
#include "platform/dispatch/ManualExecutor.h"
#include "tests/app/core/RecordingClients.h"
#include "tests/app/core/StoreTestSupport.h"

#include <chrono>
#include <fstream>
#include <mutex>

namespace nettest {

using namespace std::chrono_literals;

inline constexpr const char* clientId = "test-client";
inline constexpr const char* clientSecret = "test-secret-5e3f";
inline constexpr const char* headerSalt = "hdr-salt";
inline constexpr const char* dsn = "test-dsn";
inline constexpr const char* analyticsToken = "qa-analytics-token";

inline devservice::DevService::Options serviceOptions() {
    devservice::DevService::Options options;
    options.clientId = clientId;
    options.clientSecret = clientSecret;
    return options;
}

// Each test talks to a devservice of its own over loopback: the bundle's hosts point at it, the
// keys file holds throwaway credentials, the main queue is a manual executor, and analytics and
// error reporting go to recorders unless a test starts the real clients.
class NetworkTest : public storetest::StoreTest {
protected:
    explicit NetworkTest(devservice::DevService::Options options = serviceOptions())
        : service(std::move(options)) {}

    void SetUp() override {
        StoreTest::SetUp();
        ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
        useBundle(networkInfo(), {resources.path()});
        writeKeys({});
        MainQueue::install(executor);
        EventTracking::setMainInstance(tracking);
        ErrorSending::setCurrentHub(hub);
        networking = Networking::create({.executor = executor,
                                         .http = &http,
                                         .downloadFolder = home.path() / "data" / "downloads",
                                         .timeout = 5s});
    }

    void TearDown() override {
        // As the program's main queue at exit: requests still in flight are cancelled when the
        // HTTP client goes, and their completions, which hold the client of the account server
        // and with it this executor, are dropped rather than queued on an executor no one runs.
        executor->shutdown();
        networking.reset();
        MainQueue::install(nullptr);
        EventTracking::setMainInstance(nullptr);
        ErrorSending::setCurrentHub(nullptr);
        ::setenv("XDG_DATA_HOME", (testsupport::testHome() / "data").c_str(), 1);
        StoreTest::TearDown();
    }

    platform::Bundle::InfoDictionary networkInfo() const {
        auto values = info();
        values["Gateway Host URL"] = service.url("/gateway");
        values["API Host URL"] = service.url("/account");
        values["Package Host URL"] = service.url("/assets");
        values["Token Host URL"] = service.baseUrl();
        values["Analytics Collector URL"] = service.url("/collect/events");
        values["Error Report Collector URL"] = service.url("/collect/errors");
        values["Build Environment"] = std::string("test");
        values["Build Distribution"] = std::string("linux-test");
        return values;
    }

    // The keys file with the test credentials, plus or over `extra`.
    void writeKeys(const std::map<std::string, std::string>& extra) {
        platform::json::Json keys = {
            {"aWSClientIDMac", clientId},       {"aWSSecretMac", clientSecret},
            {"loginHeaderSaltMac", headerSalt}, {"aPISalt", storetest::apiSalt},
            {"errorReportingDSNMac", dsn},      {"analyticsTokenQA", analyticsToken}};
        for (const auto& [name, value] : extra)
            keys[name] = value;
        const auto file = home / "keys.json";
        std::ofstream(file) << keys.dump();
        ::chmod(file.c_str(), 0600);
        VelmoraKeys::setKeysFile(file);
    }

    // Runs the executor until `done` holds.
    void runUntil(const std::function<bool()>& done) { ASSERT_TRUE(executor->runUntil(done, 20s)); }

    // Sends one request and waits for its completion.
    template <class T>
    NetworkingProtocol::Result<T>
    send(Endpoint endpoint, platform::HttpMethod method,
         const std::optional<RequestParameters>& parameters,
         const std::optional<std::map<std::string, std::string>>& query = std::nullopt) {
        std::optional<NetworkingProtocol::Result<T>> outcome;
        networking->request<T>(
            networking->makeURL(endpoint, query), endpoint, method, parameters,
            [&](NetworkingProtocol::Result<T> result) { outcome.emplace(std::move(result)); });
        EXPECT_TRUE(executor->runUntil([&] { return outcome.has_value(); }, 20s));
        executor->runUntilIdle();
        return outcome ? std::move(*outcome) : platform::Error("test", 0, "no completion");
    }

    devservice::AccountGateway& gateway() { return service.state<devservice::AccountGateway>(); }
    devservice::Collector& collector() { return service.state<devservice::Collector>(); }

    devservice::DevService service;
    platform::HttpClient http;
    std::shared_ptr<platform::ManualExecutor> executor =
        std::make_shared<platform::ManualExecutor>();
    std::shared_ptr<RecordingTracking> tracking = std::make_shared<RecordingTracking>();
    std::shared_ptr<RecordingHub> hub = std::make_shared<RecordingHub>();
    std::shared_ptr<Networking> networking;
};

// A reply type with one required field.
struct NameReply {
    std::string name;
    static constexpr std::array<std::string_view, 1> keys = {"name"};
    static const std::array<std::string_view, 1>& codingKeys() { return keys; }
};
inline void from_json(const platform::json::Json& json, NameReply& reply) {
    reply.name = platform::json::getString(json, "name");
}

// A reply type whose fields are all optional.
struct OptionalReply {
    std::optional<std::string> note;
    static constexpr std::array<std::string_view, 1> keys = {"note"};
    static const std::array<std::string_view, 1>& codingKeys() { return keys; }
};
inline void from_json(const platform::json::Json& json, OptionalReply& reply) {
    reply.note = platform::json::optString(json, "note");
}

} // namespace nettest
