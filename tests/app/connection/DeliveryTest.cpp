/*
 * Checks what the packet and state notifications carry and on which thread they arrive. The first
 * test moves the engine along by advancing the executor's time, then calls the state listener
 * directly with hand-picked counters. The second gives the engine its own serial queue and waits
 * on the main executor until each awaited state has been delivered. Both read the packet reports
 * back through the fixture's recorder.
 */
#include "app/connection/ZephEngineSetup.h"
#include "tests/app/connection/ConnectionTestSupport.h"

#include "platform/dispatch/SerialQueue.h"

using namespace connectiontest;

namespace {

// Keeps the order in which the recorder received the reports and skips notifications that carry
// another kind of object.
std::vector<DataTransmission> transmissions(StateRecorder& recorder) {
    std::vector<DataTransmission> list;
    for (const auto& n : recorder.received())
        if (const auto* moved = n.objectAs<DataTransmission>())
            list.push_back(*moved);
    return list;
}

TEST_F(ConnectionTest, PacketReportsAreTheBitsMovedSinceThePreviousReport) {
    startEngine();
    executor->advance(300ms);
    connectToGermany();
    runUntilConnected();
    executor->advance(2s);
    engine->disconnectVPN();
    executor->advance(disconnectTime);
    // A new connection counts from zero: the first report is lower than the stored totals.
    connectToGermany();
    runUntilConnected();
    executor->advance(2s);
    // The values are bits, so 8000 and 2000 stand for 1000 and 250 bytes. Each connection opens
    // with {0, 0}, and the second one repeats the figures of the first instead of a difference
    // against its totals.
    EXPECT_EQ(transmissions(*recorder),
              (std::vector<DataTransmission>{{0, 0}, {8000, 2000}, {0, 0}, {8000, 2000}}));

    // Absent counters count as zero; while a stored total is zero, the report is zero.
    Zeph::StateListener::resetPacketTotalsForTesting();
    // Empties the recorder, so that the list compared below holds just the three direct reports.
    recorder->takeNames();
    auto listener = ZephEngineSetup::stateListener();
    listener->handleTransmittedPackets(100, std::nullopt);
    listener->handleTransmittedPackets(200, 50);
    listener->handleTransmittedPackets(300, 60);
    // The second report is zero for both counters: the first had grown by 100, but the stored
    // total of the other was still 0. The third is (300 - 200) * 8 = 800 and (60 - 50) * 8 = 80.
    EXPECT_EQ(transmissions(*recorder), (std::vector<DataTransmission>{{0, 0}, {0, 0}, {800, 80}}));
}

// The engine on a thread of its own, as in the application: every notification of the facade
// and its delegate is posted on the engine's thread (or the caller's), and an observer that
// registers with the main executor receives it there.
TEST_F(ConnectionTest, NotificationsReachMainExecutorObserversOnTheMainThread) {
    auto engineQueue = std::make_shared<platform::SerialQueue>("engine");
    const auto mainThread = std::this_thread::get_id();
    struct Delivery {
        std::string name;
        std::string state; // of a state notification
        bool onMainThread;
    };
    // Guards the deliveries, because a callback that ran on the wrong thread, the very case this
    // test must detect, would touch the list beside the main thread.
    std::mutex mutex;
    std::vector<Delivery> deliveries;
    // Atomic because the observers without an executor run on the posting thread, while the test
    // reads the count on the main one.
    std::atomic<int> postedOnEngine{0};
    // The callbacks capture the locals above by reference. Being declared after them, the tokens
    // are destroyed before them.
    std::vector<platform::ObserverToken> tokens;
    const Lines names = {"ZephSDKInitialized", "ZephVPNStateNotification",
                         "ZephManagerTransmittedPackets", "ZephVPNConnectionRequestedNotification"};
    for (const auto& name : names) {
        tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            name,
            [&](const platform::Notification& n) {
                const auto* info = n.objectAs<ConnectionInfo>();
                std::lock_guard lock(mutex);
                // The first word of the description is the state. A notification without
                // connection info leaves the line empty, and the state with it.
                const std::string line = info ? describe(*info) : "";
                deliveries.push_back(
                    {n.name, line.substr(0, line.find(' ')),
                     std::this_thread::get_id() == mainThread && executor->isCurrent()});
            },
            executor.get()));
        tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            name, [&](const platform::Notification&) {
                if (engineQueue->isCurrent())
                    ++postedOnEngine;
            }));
    }
    // Runs the main executor until the state shows up in the list. The list is not cleared between
    // waits, so a state that arrived earlier satisfies the call at once.
    auto delivered = [&](const std::string& state) {
        return executor->runUntil([&] {
            std::lock_guard lock(mutex);
            return std::any_of(deliveries.begin(), deliveries.end(),
                               [&](const Delivery& d) { return d.state == state; });
        });
    };

    // The engine works on its own thread here, so its delays are cut to a few milliseconds to keep
    // the waits short.
    auto settings = engineSettings(engineQueue);
    settings.initializationDelay = 1ms;
    settings.findServerDelay = 1ms;
    settings.dialDelay = 5ms;
    settings.disconnectDelay = 1ms;
    settings.packetsInterval = 5ms;
    auto configuration = std::make_shared<zephcore::ZephConfiguration>();
    configuration->secretKey = "sdk-secret";
    engine = zephsdk::ZephManager::create(configuration, settings);
    SharedCollaborators::install(
        SharedCollaborators{std::make_shared<ZephManagerAdapter>(engine), nullptr, networking});
    ZephEngineSetup::configure(user, engine);
    zeph = makeZeph();
    ASSERT_TRUE(executor->runUntil([&] { return publicIp->lookups > 0; }));

    // A smart connect whose one dial fails.
    engine->testControl().failNextDial(5030);
    zeph->smartConnect(ConnectVia::SmartConnect, SelectedInterfaceScreen::Dashboard,
                       ConnectionInitiatedBy::User, SelectedInterface::SmartConnect, true,
                       [](auto) {});
    ASSERT_TRUE(delivered("DialFailed"));
    // A redial, the connection, its traffic, the internet lost, the end.
    engine->testControl().failNextDial(5030);
    connectToGermany();
    ASSERT_TRUE(delivered("Connected"));
    ASSERT_TRUE(executor->runUntil([&] { return !transmissions(*recorder).empty(); }));
    engine->testControl().setInternetReachable(false);
    ASSERT_TRUE(delivered("UnableToAccessInternet"));
    engine->disconnectVPN();
    ASSERT_TRUE(delivered("Disconnected"));
    // The manual disconnect asks for a recommendation; let it land.
    ASSERT_TRUE(eventually([&] { return appPreferences.recommendedServer() != nullptr; }));
    // The queue is serial, so this empty task returns only after the work queued before it has
    // run. Draining the main executor afterwards then delivers what that work posted; in the
    // opposite order, late notifications could be missed.
    engineQueue->sync([] {});
    executor->runUntilIdle();

    std::lock_guard lock(mutex);
    std::set<std::string> seen;
    for (const auto& d : deliveries) {
        // Notifications without a state are entered under their own name. The set folds repeats,
        // so the expected nine entries are three names and six states, however often each arrived.
        seen.insert(d.state.empty() ? d.name : d.state);
        EXPECT_TRUE(d.onMainThread) << d.name << " " << d.state;
    }
    EXPECT_EQ(seen, (std::set<std::string>{"ZephSDKInitialized", "ZephManagerTransmittedPackets",
                                           "ZephVPNConnectionRequestedNotification", "Connecting",
                                           "Redialing", "Connected", "UnableToAccessInternet",
                                           "Disconnected", "DialFailed"}));
    // Shows that some notifications really were posted on the engine's queue; without that, the
    // main-thread check above could pass without any change of thread.
    EXPECT_GT(postedOnEngine, 0);
    EXPECT_EQ(publicIp->offMain, 0);
    engine.reset();
}

} // namespace
