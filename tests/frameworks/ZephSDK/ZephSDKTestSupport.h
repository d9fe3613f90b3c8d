/*
 * Builds the engine that the tests run and the data it works on: a small inventory with fixed
 * latencies, settings with short known delays, and an executor whose clock the tests advance by
 * hand. The fixture creates the manager, signs it in and attaches a recorder, which turns
 * callbacks into lines of text. A test then asks for something, advances the clock and compares
 * the lines it takes from the recorder. Executor, resolver and latency source belong to the
 * fixture, so a second engine made from its settings continues on the same clock.
 */
#pragma once

#include "frameworks/ZephCore/ScriptedLatencySource.h"
#include "frameworks/ZephSDK/InMemoryLocationResolver.h"
#include "frameworks/ZephSDK/ZephManager.h"
#include "platform/dispatch/ManualExecutor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zephsdktest {

using namespace std::chrono_literals;

// The id matters beyond this object: SetUp scripts latencies by it, and the tests know the server
// with id 11 as nas-11.
inline std::shared_ptr<zephcore::ZephDatacenters> dataCenter(std::int64_t id, std::string host,
                                                             std::string ip) {
    auto dc = std::make_shared<zephcore::ZephDatacenters>();
    dc->dataCenterId = id;
    dc->hostname = std::move(host);
    dc->ip = std::move(ip);
    return dc;
}

inline std::shared_ptr<zephcore::ZephCity>
city(std::int64_t id, std::string name, std::string country,
     std::vector<std::shared_ptr<zephcore::ZephDatacenters>> dataCenters) {
    auto c = std::make_shared<zephcore::ZephCity>();
    c->cityId = id;
    c->name = std::move(name);
    c->country = std::move(country);
    c->data_centers = std::move(dataCenters);
    return c;
}

inline std::shared_ptr<zephcore::ZephCountry>
country(std::string slug, std::string name,
        std::vector<std::shared_ptr<zephcore::ZephCity>> cities) {
    auto c = std::make_shared<zephcore::ZephCountry>();
    c->country = std::move(slug);
    c->name = std::move(name);
    // The country's own list collects the servers of its cities, pointing at the same objects:
    // Germany gets two from Berlin and one from Frankfurt, three in all. This has to come before
    // the cities are moved from.
    for (const auto& ct : cities)
        c->dataCenters.insert(c->dataCenters.end(), ct->data_centers.begin(),
                              ct->data_centers.end());
    c->cities = std::move(cities);
    return c;
}

// Germany (Berlin: data centres 11 and 12; Frankfurt: 13), France (Paris: 21) and a country
// without servers. Measured latencies make France the fastest.
inline std::vector<std::shared_ptr<zephcore::ZephCountry>> sampleInventory() {
    return {
        country(
            "DE", "Germany",
            {city(1001, "Berlin", "DE",
                  {dataCenter(11, "de-ber-1.vpn.test", "10.0.0.11"),
                   dataCenter(12, "de-ber-2.vpn.test", "10.0.0.12")}),
             city(1002, "Frankfurt", "DE", {dataCenter(13, "de-fra-1.vpn.test", "10.0.0.13")})}),
        country("FR", "France",
                {city(2001, "Paris", "FR", {dataCenter(21, "fr-par-1.vpn.test", "10.0.0.21")})}),
        country("XX", "Nowhere", {}),
    };
}

inline std::shared_ptr<zephcore::ZephProtocol> protocol(const std::string& name) {
    auto p = std::make_shared<zephcore::ZephProtocol>();
    p->protocol = name;
    return p;
}

// Carries the slug alone, unlike country above, and so leaves the name and the servers to be found
// in the inventory.
inline std::shared_ptr<zephcore::ZephCountry> countryRef(const std::string& slug) {
    auto c = std::make_shared<zephcore::ZephCountry>();
    c->country = slug;
    return c;
}

// The error's code, or "-" for no error.
inline std::string describe(const std::optional<platform::Error>& error) {
    return error ? std::to_string(error->code) : "-";
}

// The engines of the tests: on the given executor, a second to dial, 1,000 bytes a second in
// and 250 out.
inline constexpr auto testFindTime = std::chrono::milliseconds(200);
// The settings and the waits of the tests use the same constants: 200 ms to find a server and 1 s
// to dial it make a connection ready after 1.2 s.
inline constexpr auto testDialTime = std::chrono::seconds(1);
inline constexpr auto testDisconnectTime = std::chrono::milliseconds(300);

inline zephsdk::ZephEngineSettings
testSettings(std::shared_ptr<platform::Executor> executor,
             std::shared_ptr<zephsdk::LocationResolver> resolver,
             std::shared_ptr<zephcore::LatencySource> latencies) {
    zephsdk::ZephEngineSettings s;
    // SetUp waits for exactly this long before it expects the engine to be initialized.
    s.initializationDelay = 300ms;
    s.findServerDelay = testFindTime;
    s.dialDelay = testDialTime;
    s.disconnectDelay = testDisconnectTime;
    s.packetsInterval = 1s;
    s.bytesInPerSecond = 1000;
    s.bytesOutPerSecond = 250;
    s.resolver = std::move(resolver);
    s.executor = std::move(executor);
    s.latencySource = std::move(latencies);
    return s;
}

// Records every callback of the engine as one line, and whether it arrived on the engine's
// thread.
class Recorder : public zephsdk::ZephManagerDelegate {
public:
    explicit Recorder(std::shared_ptr<platform::Executor> engine) : engine_(std::move(engine)) {}

    void record(std::string line) {
        // A callback on another thread is still recorded, but counted as well. The counter is
        // atomic because it is changed outside the lock.
        if (!engine_->isCurrent())
            ++offThread;
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    // The lines so far, forgotten.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        // Leaves the list empty, so each call returns only what came since the last one.
        return std::exchange(lines_, {});
    }
    bool has(const std::string& line) {
        std::lock_guard lock(mutex_);
        // Matches the whole line and, unlike take, leaves it in place.
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }
    std::size_t countStartingWith(const std::string& prefix) {
        std::lock_guard lock(mutex_);
        return std::count_if(lines_.begin(), lines_.end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }

    // The argument self must be this same recorder, as the shared pointer handed to setDelegate.
    // The two handlers hold a plain this and do not keep the recorder alive.
    void attach(zephsdk::ZephManager& manager, const std::shared_ptr<Recorder>& self) {
        manager.setDelegate(self);
        manager.setStateDidChangedHandler([this](zephsdk::ZephVPNState state) {
            record("state " + std::to_string(static_cast<int>(state)));
        });
        manager.setOnPacketsTransmitted(
            [this](std::optional<std::uint64_t> in, std::optional<std::uint64_t> out) {
                record("packets " + std::to_string(in.value_or(0)) + "/" +
                       std::to_string(out.value_or(0)));
            });
    }

    void zephManagerDidInitialized(zephsdk::ZephManager&) override { record("initialized"); }
    void zephManagerDidConnecting(Details) override { record("connecting"); }
    void zephManagerDidConnect(Details details) override {
        // Kept before the line is recorded, for tests that look into the details once they have
        // seen the line.
        last = details;
        record("connected " + details->protocol->protocol.value_or("?"));
    }
    void zephManagerDidDisconnect(Details details) override {
        last = details;
        record("disconnected type=" + std::to_string(static_cast<int>(details->disconnectionType)) +
               " manual=" + std::to_string(details->isDisconnectedManually) +
               " cancelled=" + std::to_string(details->isCancelled));
    }
    void zephManagerOnUnableToAccessInternet(zephsdk::ZephManager&, Details) override {
        record("unable to access internet");
    }
    void zephManagerOnRedialing(Details details, std::optional<platform::Error> error) override {
        // Without an error this reads "redialing - after UDP"; with one, its code takes the place
        // of the dash.
        record("redialing " + describe(error) + " after " +
               details->protocol->protocol.value_or("?"));
    }
    void zephManagerDialErrorReceived(std::optional<platform::Error> error,
                                      Details details) override {
        last = details;
        record("dial error " + describe(error));
    }

    std::atomic<int> offThread{0};
    Details last;

private:
    std::shared_ptr<platform::Executor> engine_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// An engine on a virtual clock over the sample inventory, with credentials and a recorder.
class EngineTest : public ::testing::Test {
protected:
    static constexpr auto findTime = testFindTime;
    static constexpr auto dialTime = testDialTime;
    static constexpr auto disconnectTime = testDisconnectTime;

    // Latencies are in place before the engine exists, and the recorder is attached before the
    // clock moves, so that it gets the initialized line. Taking that line here lets a test start
    // from an empty list. Server 12 is the fastest in Germany at 25, and server 21 in France the
    // fastest overall at 15.
    void SetUp() override {
        latencies->setLatency(11, 40);
        latencies->setLatency(12, 25);
        latencies->setLatency(13, 60);
        latencies->setLatency(21, 15);
        manager = zephsdk::ZephManager::create(configuration(), settings());
        manager->setZephCredential(zephsdk::ZephCredential::initWithUsername("user", "secret"));
        recorder->attach(*manager, recorder);
        executor->advance(300ms);
        ASSERT_EQ(recorder->take(), std::vector<std::string>{"initialized"});
    }

    static std::shared_ptr<zephcore::ZephConfiguration> configuration() {
        // A new object each time, so a test can change its own without affecting another engine.
        auto configuration = std::make_shared<zephcore::ZephConfiguration>();
        configuration->secretKey = "sdk-secret";
        return configuration;
    }

    zephsdk::ZephEngineSettings settings() { return testSettings(executor, resolver, latencies); }

    // Connects and records the block called: "completion" or "error CODE".
    void connect(std::shared_ptr<zephsdk::ZephProperties> properties) {
        // Only asks for the connection; the caller advances the clock to see it through. Both
        // blocks add to the same counter, so the count tells how many were called and the recorder
        // tells which.
        manager->connectWithProperties(
            std::move(properties),
            [this](std::optional<std::string> session) {
                ++blocks;
                completionText = session;
                recorder->record("completion");
            },
            [this](std::optional<platform::Error> error) {
                ++blocks;
                recorder->record("error " + describe(error));
            });
    }

    // Connects to Germany and runs until connected.
    void connectToGermany() {
        connect(zephsdk::ZephProperties::initWithCountry(countryRef("DE"), protocol("IKEV")));
        // The lines up to the connection are dropped after the check, so that the test sees only
        // what follows.
        executor->advance(findTime + dialTime);
        ASSERT_TRUE(recorder->has("connected IKEV"));
        recorder->take();
    }

    // Comes before the recorder because members are initialised in the order of their declaration,
    // and the recorder is built with this executor.
    std::shared_ptr<platform::ManualExecutor> executor =
        std::make_shared<platform::ManualExecutor>();
    std::shared_ptr<zephcore::ScriptedLatencySource> latencies =
        std::make_shared<zephcore::ScriptedLatencySource>();
    std::shared_ptr<zephsdk::InMemoryLocationResolver> resolver =
        std::make_shared<zephsdk::InMemoryLocationResolver>(sampleInventory());
    // Null until SetUp creates it; a test may replace it with another engine.
    std::shared_ptr<zephsdk::ZephManager> manager;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>(executor);
    int blocks = 0;
    std::optional<std::string> completionText;
};

using Lines = std::vector<std::string>;

} // namespace zephsdktest
