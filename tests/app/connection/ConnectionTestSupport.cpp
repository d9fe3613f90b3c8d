/*
 * Builds the world a connection test runs in and turns what happens there into short text lines
 * that tests can compare. SetUp installs fakes behind process-wide access points, startEngine puts
 * a real engine and facade on top, and TearDown undoes both in a fixed order. The connect helpers
 * push requests through the facade; outcomes come back through the answer callback and through
 * notifications, which the recorder stores under a lock. Work on the main executor moves only when
 * a test runs it, so a test must start the engine, make its request and then advance the clock.
 */
#include "tests/app/connection/ConnectionTestSupport.h"
#include "app/cloud/CloudStoreSchema.h"
#include "app/cloud/CloudTroubleshootingTexts.h"
#include "app/connection/KillSwitch.h"
#include "app/connection/TroubleshootingTexts.h"
#include "app/connection/ZephEngineSetup.h"
#include "app/locations/ZephBPC.h"

namespace connectiontest {

std::string describe(const ConnectionInfo& info) {
    // Indexed by the enum's numeric value, so the order and number of names must match
    // ConnectionInfo's states.
    static const char* const names[] = {"Connected",
                                        "Connecting",
                                        "Redialing",
                                        "Disconnected",
                                        "Disconnecting",
                                        "DialFailed",
                                        "UnableToAccessInternet"};
    // The quotes keep an empty value ('') distinct from an absent one (-).
    auto text = [](const std::optional<std::string>& value) {
        return value ? "'" + *value + "'" : std::string("-");
    };
    std::string line = names[static_cast<int>(info.state)];
    // The selected protocol is not optional and is wrapped only to share this list. A manual
    // disconnection with selected protocol P and nothing else set gives "Disconnected - - - 'P' -
    // manual".
    for (const auto& field :
         {info.connectedTo, info.connectedIp, info.connectionDns,
          std::optional<std::string>(info.selectedProtocol), info.dialedProtocol})
        line += " " + text(field);
    if (info.cancelled)
        line += " cancelled";
    if (info.manualDisconnection)
        line += " manual";
    if (info.error)
        line += " error";
    return line;
}

StateRecorder::StateRecorder() {
    // The handler keeps a plain pointer to this recorder; the mutex member makes the recorder
    // impossible to copy or move, so that address stays valid for its lifetime.
    token_ = platform::NotificationCenter::defaultCenter().addObserver(
        "", [this](const platform::Notification& notification) {
            std::lock_guard lock(mutex_);
            received_.push_back(notification);
        });
}

// Splits the record: states and refusals are turned to text and removed, while other notifications
// stay, in order, for takeNames or received. A refusal with code 7 under a holding kill switch
// becomes "refused 7 kill switch holds".
Lines StateRecorder::takeStates() {
    std::lock_guard lock(mutex_);
    Lines states;
    std::vector<platform::Notification> rest;
    for (auto& notification : received_) {
        if (const auto* info = notification.objectAs<ConnectionInfo>())
            states.push_back(describe(*info));
        else if (const auto* refused = notification.objectAs<ReconnectRefusal>())
            states.push_back("refused " + std::to_string(refused->error.code) +
                             (refused->killSwitchHolds ? " kill switch holds" : ""));
        else
            rest.push_back(std::move(notification));
    }
    received_ = std::move(rest);
    return states;
}

// Leaves the record as it is, but sees nothing that an earlier takeStates or takeNames removed.
std::vector<ConnectionInfo> StateRecorder::infos() {
    std::lock_guard lock(mutex_);
    std::vector<ConnectionInfo> list;
    for (const auto& notification : received_)
        if (const auto* info = notification.objectAs<ConnectionInfo>())
            list.push_back(*info);
    return list;
}

// Clears state notifications too, payloads included, so call takeStates or infos first when both
// are wanted.
Lines StateRecorder::takeNames() {
    std::lock_guard lock(mutex_);
    Lines names;
    for (const auto& notification : received_)
        names.push_back(notification.name);
    received_.clear();
    return names;
}

std::vector<platform::Notification> StateRecorder::received() {
    std::lock_guard lock(mutex_);
    return received_;
}

void ConnectionTest::SetUp() {
    StoreTest::SetUp();
    auto values = info();
    values["Product Web Host"] = std::string("www.velmora.test");
    useBundle(values, {resources.path()});
    writeStrings("en", R"({"no.internet": "No internet connection."})");
    MainQueue::install(executor);
    EventTracking::setMainInstance(tracking);
    ErrorSending::setCurrentHub(hub);
    // These members were constructed with the fixture, before SetUp ran, so they are replaced once
    // the base set-up is done.
    user = User();
    appPreferences = AppPreferences();
    preservedPreferences = PreservedPreferences();
    user.setVpnUsername("vpnuser");
    user.setVpnPassword("vpn-secret");
    user.setStatus(User::Status::Active);
    user.setLoggedIn(true);
    coreData = std::make_shared<CoreDataService>(home.path() / "data" / "Velmora.sqlite",
                                                 CloudStoreSchema::migrations());
    CoreDataService::setSharedForTesting(coreData);
    networking = Networking::create({.executor = executor,
                                     .reachability = reachability,
                                     .downloadFolder = home.path() / "downloads"});
    FirewallManagerProtocol::install(firewall);
    PublicIpRefreshing::install(publicIp);
    TroubleshootingTexts::install(std::make_shared<CloudTroubleshootingTexts>());
    // The totals outlive a single test, so they are reset to keep an earlier test's traffic out.
    Zeph::StateListener::resetPacketTotalsForTesting();
    // All values differ, so an ordering by latency has no ties: 21 is lowest overall, and 12 is
    // lowest among 11, 12 and 13.
    latencies->setLatency(11, 40);
    latencies->setLatency(12, 25);
    latencies->setLatency(13, 60);
    latencies->setLatency(21, 15);
    // Created last, so notifications posted during the set-up above are not recorded.
    recorder = std::make_unique<StateRecorder>();
}

void ConnectionTest::TearDown() {
    // The facade, the installed collaborators, the engine and the networking client go before the
    // drain, so that work their release queues on the executor still runs.
    zeph.reset();
    SharedCollaborators::install(std::nullopt);
    engine.reset();
    recorder.reset();
    networking.reset();
    executor->runUntilIdle();
    // As the program's queues at exit, which drop what comes later: the latency ordering answers
    // from a thread of its own, and an answer posted after this drain would hold the facade's
    // locations and, through the engine, this executor, which no one runs any more.
    executor->shutdown();
    // The shared pointer is cleared before the fixture drops its own reference, so the store does
    // not outlive the test through it.
    CoreDataService::setSharedForTesting(nullptr);
    coreData.reset();
    FirewallManagerProtocol::install(nullptr);
    KillSwitch::resetForTesting();
    PublicIpRefreshing::install(nullptr);
    TroubleshootingTexts::install(nullptr);
    MainQueue::install(nullptr);
    EventTracking::setMainInstance(nullptr);
    ErrorSending::setCurrentHub(nullptr);
    StoreTest::TearDown();
}

zephsdk::ZephEngineSettings
ConnectionTest::engineSettings(std::shared_ptr<platform::Executor> engineExecutor) {
    // Without an executor the engine shares the test's virtual clock. Each call builds a new
    // location resolver, but the latency source is the fixture's, common to all starts.
    return zephsdktest::testSettings(
        engineExecutor ? std::move(engineExecutor) : executor,
        std::make_shared<zephsdk::InMemoryLocationResolver>(zephsdktest::sampleInventory()),
        latencies);
}

void ConnectionTest::startEngine(std::shared_ptr<platform::Executor> engineExecutor) {
    auto configuration = std::make_shared<zephcore::ZephConfiguration>();
    configuration->secretKey = engineSecretKey;
    // As the program's: the last connection is kept between runs, in this test's config folder.
    configuration->persistVPNDetails = true;
    // On a second start the new engine is created before the assignment releases the fixture's
    // hold on the previous one.
    engine = zephsdk::ZephManager::create(configuration, engineSettings(std::move(engineExecutor)));
    // Must precede makeZeph, which receives no arguments and so cannot be handed the engine
    // directly.
    SharedCollaborators::install(
        SharedCollaborators{std::make_shared<ZephManagerAdapter>(engine), nullptr, networking});
    ZephEngineSetup::configure(user, engine);
    zeph = makeZeph();
}

void ConnectionTest::setReachable(bool reachable) {
    reachability->setStatus(reachable ? platform::ReachabilityStatus::Reachable
                                      : platform::ReachabilityStatus::NotReachable);
}

AppPreferences::LastConnection ConnectionTest::germanyRequest() {
    return {SelectedInterface::List,
            ConnectVia::Country,
            SelectedInterfaceScreen::Location,
            ConnectionInitiatedBy::User,
            std::make_shared<ZephBPC::Server>("DE", "Germany", ZephBPC::ServerType::Country, "DE"),
            std::string()};
}

void ConnectionTest::connectToGermany(bool checkAlreadyConnected) {
    connectTo("DE", "Germany", checkAlreadyConnected);
}

void ConnectionTest::connectTo(const std::string& slug, const std::string& name,
                               bool checkAlreadyConnected) {
    // Only the server of the Germany record is replaced; the interface, screen and initiator
    // fields stay the same. Needs startEngine first, since zeph is null until then.
    auto request = germanyRequest();
    request.server =
        std::make_shared<ZephBPC::Server>(slug, name, ZephBPC::ServerType::Country, slug);
    auto properties = zeph->configureProperties(
        zephsdk::ZephProperties::initWithCountry(zephsdktest::countryRef(slug), nullptr), request);
    zeph->connectWithProperties(properties, ConnectVia::Country, request, checkAlreadyConnected,
                                answer());
}

Zeph::Completion ConnectionTest::answer() {
    // Captures the fixture, so the callback must not run after the test object is gone. An error
    // with code 5030 is recorded as "5030".
    return [this](std::optional<platform::Error> error) {
        answers.push_back(error ? std::to_string(error->code) : "ok");
    };
}

std::shared_ptr<Zeph> ConnectionTest::fakeFacade() {
    // Takes newly constructed User and preferences objects, not the fixture's members, and leaves
    // `zeph` untouched. startEngine is not needed.
    return std::make_shared<Zeph>(fakeManager, ErrorSender(), std::make_shared<ZephBPC>(inventory),
                                  User(), AppPreferences(), makeEventTracker(),
                                  PreservedPreferences(), networking);
}

void ConnectionTest::connectToGermanyThatDrops() {
    // The drop is scripted before the request. On return the connection is up, and the test still
    // has to advance the clock to see it fall.
    engine->testControl().dropConnectionAfter(5s);
    connectToGermany();
    runUntilConnected();
}

bool ConnectionTest::eventually(const std::function<bool()>& done) {
    // 1000 slices of 10 ms give the limit. The condition is tested repeatedly, and once more after
    // the loop so that success in the last slice counts; it should have no side effects.
    for (int slice = 0; slice < 1000 && !done(); ++slice)
        executor->runUntil(done, 10ms);
    return done();
}

void ConnectionTest::runUntilConnected() {
    // Advances by exactly the find and dial times, so the request must already be made and the
    // engine must run on this executor.
    executor->advance(findTime + dialTime);
    // A failed ASSERT returns only from this helper; the calling test continues unless it checks
    // for a fatal failure.
    ASSERT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::connected);
}

Lines ConnectionTest::eventNames() {
    Lines names;
    {
        std::lock_guard lock(tracking->mutex);
        for (const auto& sent : tracking->sent)
            names.push_back(sent.event);
    }
    return names;
}

std::optional<nettest::RecordingTracking::Sent> ConnectionTest::lastEvent(const std::string& name) {
    std::lock_guard lock(tracking->mutex);
    // Searches from the newest event: after A, B, A, asking for A gives the third. The result is a
    // copy, usable once the lock is released.
    for (auto it = tracking->sent.rbegin(); it != tracking->sent.rend(); ++it)
        if (it->event == name)
            return *it;
    return std::nullopt;
}

} // namespace connectiontest
