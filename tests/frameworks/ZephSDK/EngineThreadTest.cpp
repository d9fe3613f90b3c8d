#include "tests/frameworks/ZephSDK/ZephSDKTestSupport.h"

#include "platform/dispatch/SerialQueue.h"

#include <thread>

using namespace zephsdk;
using namespace zephsdktest;

namespace {

bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 10000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

} // namespace

// On its own serial queue, with short real delays: every block, handler and delegate callback
// arrives on the engine's thread while the host calls from another.
TEST(EngineThread, CallbacksArriveOnTheEnginesThread) {
    auto queue = std::make_shared<platform::SerialQueue>("ZephSDK-test");
    auto latencies = std::make_shared<zephcore::ScriptedLatencySource>();
    latencies->setLatency(21, 15);
    latencies->setLatency(11, 40);

    ZephEngineSettings settings;
    settings.initializationDelay = 1ms;
    settings.findServerDelay = 2ms;
    settings.dialDelay = 3ms;
    settings.disconnectDelay = 2ms;
    settings.packetsInterval = 5ms;
    settings.resolver = std::make_shared<InMemoryLocationResolver>(sampleInventory());
    settings.executor = queue;
    settings.latencySource = latencies;
    auto configuration = std::make_shared<zephcore::ZephConfiguration>();
    configuration->secretKey = "sdk-secret";

    auto manager = ZephManager::create(configuration, settings);
    auto recorder = std::make_shared<Recorder>(queue);
    recorder->attach(*manager, recorder);
    manager->setZephCredential(ZephCredential::initWithUsername("user", "secret"));
    manager->testControl().failNextDial(5030);
    ASSERT_TRUE(waitFor([&] { return recorder->has("initialized"); }));

    std::atomic<int> blocks{0};
    std::atomic<bool> blockOffThread{false};
    auto properties = ZephProperties::initWithProtocol(protocol("IKEV"), {0, 7});
    properties->enableProtocolSwitch = true;
    manager->connectWithProperties(
        properties,
        [&](auto) {
            ++blocks;
            blockOffThread = blockOffThread || !queue->isCurrent();
        },
        [&](auto) { ++blocks; });

    ASSERT_TRUE(waitFor([&] { return recorder->countStartingWith("packets") >= 2; }));
    manager->disconnectVPN();
    ASSERT_TRUE(waitFor([&] { return recorder->has("disconnected type=1 manual=1 cancelled=0"); }));
    // The counters stopped with the connection.
    const auto packets = recorder->countStartingWith("packets");
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(recorder->countStartingWith("packets"), packets);

    EXPECT_EQ(blocks, 1);
    EXPECT_FALSE(blockOffThread);
    EXPECT_EQ(recorder->offThread, 0);
    auto lines = recorder->take();
    EXPECT_EQ((Lines{lines.begin(), lines.begin() + 7}),
              (Lines{"initialized", "state 2", "connecting", "redialing 5030 after IKEV", "state 4",
                     "state 3", "connected IPSEC"}));
    EXPECT_EQ(manager->getCurrentVPNStatus(), ZephVPNState::disconnected);
}

// Releasing the manager while its queue still has work drops the work quietly.
TEST(EngineThread, TheManagerCanGoAwayMidAttempt) {
    ZephEngineSettings settings;
    settings.latencySource = nullptr;
    settings.findServerDelay = 1ms;
    settings.resolver = std::make_shared<InMemoryLocationResolver>(sampleInventory());
    auto configuration = std::make_shared<zephcore::ZephConfiguration>();
    configuration->secretKey = "sdk-secret";
    auto manager = ZephManager::create(configuration, settings);
    manager->setZephCredential(ZephCredential::initWithUsername("user", "secret"));
    std::atomic<bool> accepted{false};
    manager->connectWithProperties(
        ZephProperties::initWithCountry(countryRef("DE"), nullptr), [&](auto) { accepted = true; },
        nullptr);
    ASSERT_TRUE(waitFor([&] { return accepted.load(); }));
    manager.reset();
}

namespace {

// Settings whose connect reaches its completion at once.
ZephEngineSettings quickSettings() {
    ZephEngineSettings settings;
    settings.latencySource = nullptr;
    settings.findServerDelay = 1ms;
    settings.resolver = std::make_shared<InMemoryLocationResolver>(sampleInventory());
    return settings;
}

// A connect whose completion, on the engine thread, takes 300 ms.
struct SlowCompletion {
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};

    void connect(ZephManager& manager) {
        manager.setZephCredential(ZephCredential::initWithUsername("user", "secret"));
        manager.connectWithProperties(
            ZephProperties::initWithCountry(countryRef("DE"), nullptr),
            [this](auto) {
                started = true;
                std::this_thread::sleep_for(300ms);
                finished = true;
            },
            nullptr);
    }
};

} // namespace

// At quit the host ends the shared manager: a callback the engine thread is running ends before
// shutdownSharedInstance returns, so nothing of the engine runs while the host exits.
TEST(EngineThread, EndingTheSharedManagerWaitsForTheCallbackItIsRunning) {
    ZephManager::setSharedInstanceSettings(quickSettings());
    auto configuration = std::make_shared<zephcore::ZephConfiguration>();
    configuration->secretKey = "sdk-secret";
    auto manager = ZephManager::sharedInstanceWithZephConfiguration(configuration);
    SlowCompletion completion;
    completion.connect(*manager);
    manager.reset();
    ASSERT_TRUE(waitFor([&] { return completion.started.load(); }));
    ZephManager::shutdownSharedInstance();
    EXPECT_TRUE(completion.finished);
    EXPECT_FALSE(ZephManager::sharedInstance());
    ZephManager::setSharedInstanceSettings({});
}

// A tool ends a manager of its own the same way: after the callback the engine thread is running,
// the manager is gone with what it holds, so its resolver never ends on that thread while the
// host exits.
TEST(EngineThread, EndingAManagerOfItsOwnWaitsForTheCallbackAndTakesItsResolver) {
    auto settings = quickSettings();
    const std::weak_ptr<LocationResolver> resolver = settings.resolver;
    auto configuration = std::make_shared<zephcore::ZephConfiguration>();
    configuration->secretKey = "sdk-secret";
    auto manager = ZephManager::create(configuration, std::move(settings));
    SlowCompletion completion;
    completion.connect(*manager);
    ASSERT_TRUE(waitFor([&] { return completion.started.load(); }));
    ZephManager::shutdown(std::move(manager));
    EXPECT_TRUE(completion.finished);
    EXPECT_TRUE(resolver.expired());
}
