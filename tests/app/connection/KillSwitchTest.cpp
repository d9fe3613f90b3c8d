#include "tests/app/connection/ConnectionTestSupport.h"

#include "app/account/AppDelegate.h"
#include "app/connection/AutoDialPrompt.h"
#include "app/connection/HelperComunicator.h"
#include "app/connection/HelperFirewallManager.h"
#include "app/connection/KillSwitch.h"
#include "app/core/RecordingAlertPresenter.h"
#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "tests/helpertool/support/HelperDaemon.h"

#include <csignal>
#include <future>
#include <sstream>

using namespace connectiontest;

namespace {

// The failures announced, with whether each came off the test's thread.
class FailureRecorder {
public:
    FailureRecorder() {
        token_ = platform::NotificationCenter::defaultCenter().addObserver(
            KillSwitchFailure::notificationName, [this](const platform::Notification& n) {
                std::lock_guard lock(mutex_);
                if (const auto* failure = n.objectAs<KillSwitchFailure>()) {
                    operations_.push_back(failure->operation);
                    firewallEnabled.push_back(failure->firewallEnabled);
                    // The setting holds the real state before the news goes out.
                    settingAtPost.push_back(PreservedPreferences().enableIKS());
                }
                posted_.notify_all();
            });
    }
    // The operations that failed, waiting up to ten seconds for `count` of them.
    std::vector<KillSwitchFailure::Operation> await(std::size_t count) {
        std::unique_lock lock(mutex_);
        posted_.wait_for(lock, 10s, [&] { return operations_.size() >= count; });
        return operations_;
    }

    // Read after await().
    std::vector<std::optional<bool>> firewallEnabled;
    std::vector<bool> settingAtPost;

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<KillSwitchFailure::Operation> operations_;
    platform::ObserverToken token_;
};

// The countdown prompt of the main window as a recorder.
class FakeAutoDialPrompt : public AutoDialPrompt {
public:
    explicit FakeAutoDialPrompt(std::shared_ptr<platform::Executor> main)
        : main_(std::move(main)) {}
    void show(bool firewallEnabled) override {
        shown.push_back(firewallEnabled);
        onMain = onMain && main_->isCurrent();
    }
    std::vector<bool> shown;
    bool onMain = true;

private:
    std::shared_ptr<platform::Executor> main_;
};

using Operation = KillSwitchFailure::Operation;

TEST_F(ConnectionTest, HelperComunicatorAnswersOnTheMainExecutor) {
    bool answered = false;
    std::optional<bool> answer;
    HelperComunicator::isAnyFirewallEnabled(false, [&](bool enabled) { answer = enabled; });
    EXPECT_EQ(answer, false) << "at once, without asking";
    EXPECT_TRUE(firewall->take().empty());

    answer.reset();
    HelperComunicator::isAnyFirewallEnabled(true, [&](bool enabled) {
        answer = enabled;
        answered = executor->isCurrent();
    });
    EXPECT_FALSE(answer) << "not before the main executor runs";
    executor->runUntilIdle();
    EXPECT_EQ(answer, true);
    EXPECT_TRUE(answered);
    EXPECT_EQ(firewall->take(), Lines{"query"});

    auto prompt = std::make_shared<FakeAutoDialPrompt>(executor);
    AutoDialPrompt::install(prompt);
    HelperComunicator::afterFirewallCall(false);
    EXPECT_TRUE(firewall->take().empty());
    firewall->answer = false;
    HelperComunicator::afterFirewallCall(true);
    executor->runUntilIdle();
    EXPECT_EQ(prompt->shown, std::vector<bool>{false})
        << "no active firewall: nothing to count down";
    EXPECT_TRUE(prompt->onMain);
    AutoDialPrompt::install(nullptr);
}

TEST_F(ConnectionTest, AFailingSwitchIsAnnouncedAndReported) {
    FailureRecorder failures;
    firewall->answer = false;
    preservedPreferences.setEnableIKS(true);
    KillSwitch::enable();
    // Switching off failed and the helper still reports a firewall up: the setting shows it on.
    firewall->queryAnswer = true;
    KillSwitch::disable();
    EXPECT_EQ(failures.await(2), (std::vector<Operation>{Operation::enable, Operation::disable}));
    EXPECT_EQ(firewall->take(), (Lines{"enable", "query", "disable", "query"}));
    EXPECT_EQ(failures.firewallEnabled, (std::vector<std::optional<bool>>{false, true}));
    EXPECT_EQ(failures.settingAtPost, (std::vector<bool>{false, true}));
    EXPECT_TRUE(preservedPreferences.enableIKS());
    ASSERT_EQ(hub->reports.size(), 2u);
    EXPECT_EQ(hub->reports[0].error->domain, "KillSwitch");
    EXPECT_EQ(hub->reports[0].error->code, 1);
    EXPECT_EQ(hub->reports[1].error->code, 2);
    EXPECT_EQ(hub->reports[1].scope.level, ErrorScope::Level::Error);
}

// The "recovered" notices, counted as they are posted.
class RecoveryCounter {
public:
    RecoveryCounter() {
        token_ = platform::NotificationCenter::defaultCenter().addObserver(
            KillSwitchFailure::recoveredNotificationName,
            [this](const platform::Notification&) { ++count; });
    }
    std::atomic<int> count{0};

private:
    platform::ObserverToken token_;
};

// A helper that does not answer a switch-off may have left its rules loaded: the state is
// unknown, the setting stays the user's choice and the switch-off is owed (stored), without a
// question that would only wait as long again, until a later switch succeeds.
TEST_F(ConnectionTest, WithoutTheHelpersAnswerTheStateIsUnknownUntilALaterSuccess) {
    FailureRecorder failures;
    RecoveryCounter recovered;
    preservedPreferences.setEnableIKS(true);
    firewall->silent = true;
    KillSwitch::disable();
    EXPECT_EQ(failures.await(1), std::vector<Operation>{Operation::disable});
    EXPECT_EQ(failures.firewallEnabled, std::vector<std::optional<bool>>{std::nullopt});
    EXPECT_EQ(failures.settingAtPost, std::vector<bool>{true});
    ASSERT_TRUE(KillSwitch::outstandingFailure());
    EXPECT_TRUE(KillSwitch::outstandingFailure()->owed());
    EXPECT_TRUE(appPreferences.killSwitchOffPending());

    // The helper back: the next switch clears the failure and what was owed, once.
    firewall->silent = false;
    KillSwitch::enable();
    EXPECT_FALSE(KillSwitch::outstandingFailure());
    EXPECT_FALSE(appPreferences.killSwitchOffPending());
    EXPECT_EQ(recovered.count, 1);
    KillSwitch::disable();
    EXPECT_EQ(recovered.count, 1);
    EXPECT_EQ(firewall->take(), (Lines{"disable", "enable", "disable"}));
}

// The quit's switch-off is owed from before it is sent until the helper carries it out, so a run
// that ends first leaves it to the next start; with nothing that may hold (the setting off, no
// connection's kill switch, nothing owed), nothing is owed.
TEST_F(ConnectionTest, TheQuitsSwitchOffIsOwedUntilTheHelperCarriesItOut) {
    int done = 0;
    firewall->silent = true;
    KillSwitch::switchOffAtQuit([&] { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_EQ(firewall->take(), Lines{"disable"});
    EXPECT_FALSE(appPreferences.killSwitchOffPending());

    preservedPreferences.setEnableIKS(true);
    KillSwitch::switchOffAtQuit([&] { ++done; });
    EXPECT_EQ(done, 2);
    EXPECT_EQ(firewall->take(), Lines{"disable"});
    EXPECT_TRUE(appPreferences.killSwitchOffPending());

    firewall->silent = false;
    KillSwitch::switchOffAtQuit([&] { ++done; });
    EXPECT_EQ(done, 3);
    EXPECT_EQ(firewall->take(), Lines{"disable"});
    EXPECT_FALSE(appPreferences.killSwitchOffPending());
}

TEST_F(ConnectionTest, TheKillSwitchLetsTheDialledServerThroughAndIsLoadedAgainBeforeADial) {
    startEngine();
    executor->advance(300ms);
    engine->setWillDialHandler(&KillSwitch::admitServer); // as the program does
    using Parameters = zephhelper::KillSwitchParameters;
    // The log's lines on what the kill switch lets through since the last look: one each time
    // rules are loaded, none while they are not.
    testing::internal::CaptureStdout();
    const auto admissions = [] {
        std::istringstream printed(testing::internal::GetCapturedStdout());
        testing::internal::CaptureStdout();
        Lines lines;
        for (std::string line; std::getline(printed, line);)
            if (line.find("lets through") != std::string::npos)
                lines.push_back(line);
        return lines;
    };
    const std::string germany = "velmora: the kill switch lets through UDP to 10.0.0.11 ports "
                                "500 and 4500, ESP to 10.0.0.11 and the tunnel zeph0";

    // Kill switch off: the server is noted and the helper is not asked.
    connectToGermany();
    runUntilConnected();
    EXPECT_EQ(firewall->killSwitchParameters(), (Parameters{"10.0.0.11", 500, "ipsec", "zeph0"}));
    EXPECT_EQ(firewall->take(), Lines{});
    EXPECT_EQ(admissions(), Lines{});
    engine->disconnectVPN();
    executor->advance(disconnectTime);

    // On: the same server needs nothing new, and the connection switches the firewall on.
    preservedPreferences.setEnableIKS(true);
    connectToGermanyThatDrops();
    EXPECT_EQ(firewall->take(), Lines{"enable"});
    EXPECT_EQ(admissions(), Lines{germany});

    // Dropped, the firewall holds. The reconnect's first dial fails and the next protocol goes
    // to another port: the rules are loaded again for it, and the dial waits for them.
    engine->testControl().failNextDial(5030);
    firewall->holdEnable = true;
    executor->advance(5s + findTime + dialTime);
    EXPECT_EQ(firewall->take(), (Lines{"query", "enable (held)"}));
    EXPECT_EQ(firewall->killSwitchParameters(), (Parameters{"10.0.0.11", 4500, "ipsec", "zeph0"}));
    executor->advance(10 * dialTime);
    EXPECT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::connecting);
    EXPECT_EQ(admissions(), Lines{}) << "not before the rules are loaded";
    firewall->holdEnable = false;
    firewall->heldEnable(true);
    executor->advance(dialTime);
    EXPECT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::connected);
    EXPECT_EQ(firewall->take(), Lines{"enable"});
    EXPECT_EQ(admissions(), (Lines{germany, germany})) << "before the dial, and once connected";

    // A firewall that does not hold (switched off from outside) is only asked, not loaded.
    engine->disconnectVPN();
    executor->advance(disconnectTime);
    firewall->take();
    firewall->queryAnswer = false;
    connectTo("FR", "France", true);
    runUntilConnected();
    EXPECT_EQ(firewall->killSwitchParameters(), (Parameters{"10.0.0.21", 4500, "ipsec", "zeph0"}));
    EXPECT_EQ(firewall->take(), (Lines{"query", "enable"}));
    EXPECT_EQ(admissions(),
              Lines{"velmora: the kill switch lets through UDP to 10.0.0.21 ports 500 "
                    "and 4500, ESP to 10.0.0.21 and the tunnel zeph0"});
    testing::internal::GetCapturedStdout();
}

// The helper daemon on a temporary socket with the nft stand-in, reached through the helper
// client's FirewallManager, as the application reaches it.
class KillSwitchWithHelperTest : public ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        ASSERT_TRUE(daemon.listening()) << daemon.errors();
        helper.setLogHandler(nullptr);
        FirewallManagerProtocol::install(std::make_shared<HelperFirewallManager>(helper));
        preservedPreferences.setEnableIKS(true);
        startEngine();
        executor->advance(300ms);
    }

    // Whether the helper reports an active kill switch, asked after every earlier request.
    bool killSwitchActive() {
        std::optional<bool> answer;
        HelperComunicator::isAnyFirewallEnabled(true, [&](bool enabled) { answer = enabled; });
        EXPECT_TRUE(executor->runUntil([&] { return answer.has_value(); }));
        return answer.value_or(false);
    }

    zephhelper::FirewallManager::Configuration configuration() const {
        zephhelper::FirewallManager::Configuration configuration;
        configuration.socketPath = dir / "helper.sock";
        return configuration;
    }

    testsupport::TempDir dir{"killswitch"};
    helpertest::FakeTools tools{dir.path()};
    // The daemon serves the test's own user, whose signed program this is.
    helpertest::HelperDaemon daemon{helpertest::HelperDaemon::Options{
        dir / "helper.sock", dir / "rules", tools.nft, tools.systemctl, {}, {}, {}}};
    zephhelper::FirewallManager helper{configuration()};
};

TEST_F(KillSwitchWithHelperTest, AConnectSwitchesItOnAndADisconnectAfterLogoutSwitchesItOff) {
    connectToGermany();
    runUntilConnected();
    EXPECT_TRUE(killSwitchActive());
    EXPECT_NE(testsupport::readFile(dir / "table").find("table inet velmora"), std::string::npos);

    // Signed out while connected: the per-user setting reads off, the decision taken at connect
    // still holds.
    user.clearOnLogout();
    ASSERT_FALSE(preservedPreferences.enableIKS());
    engine->disconnectVPN();
    executor->advance(disconnectTime);
    EXPECT_FALSE(killSwitchActive());
    EXPECT_FALSE(std::filesystem::exists(dir / "table"));
}

// The quit waits for the firewall's answer on its own: the virtual clock stands still, so neither
// the engine's disconnect nor the quit's time limit comes into it.
TEST_F(KillSwitchWithHelperTest, QuittingWhileConnectedAndAnsweringYesLeavesNoFirewallTable) {
    connectToGermany();
    runUntilConnected();
    ASSERT_TRUE(killSwitchActive());
    ASSERT_TRUE(std::filesystem::exists(dir / "table"));

    const auto presenter = RecordingAlertPresenter::installForTesting();
    struct Uninstall {
        ~Uninstall() {
            AlertPresenter::install(nullptr);
            SheetHost::install(nullptr);
        }
    } uninstall;
    int exits = 0;
    const auto delegate =
        AppDelegate::create({.makeZeph = [this]() -> std::shared_ptr<ZephControl> { return zeph; },
                             .disableFirewall = AppDelegate::disableInstalledFirewall,
                             .exitApplication = [&] { ++exits; },
                             .executor = executor});

    delegate->requestTermination();
    ASSERT_EQ(presenter->presented.size(), 1u);
    executor->runUntilIdle();
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "table")) << "nothing happens before the answer";

    presenter->press(AlertResponse::firstButton);
    ASSERT_TRUE(eventually([&] { return exits > 0; }));
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "table"));
    EXPECT_FALSE(killSwitchActive());
}

TEST_F(KillSwitchWithHelperTest, TheLoadedRulesLetTheDialledServerAndItsTunnelThrough) {
    engine->setWillDialHandler(&KillSwitch::admitServer);
    connectToGermany();
    // The dial waits for the helper's answer, which comes on the helper client's thread.
    const auto connected = [&] {
        return engine->getCurrentVPNStatus() == zephsdk::ZephVPNState::connected;
    };
    for (int step = 0; step < 100 && !connected(); ++step) {
        executor->runUntil(connected, 100ms);
        executor->advance(100ms);
    }
    ASSERT_TRUE(connected());
    ASSERT_TRUE(killSwitchActive());
    const std::string table = testsupport::readFile(dir / "table");
    EXPECT_NE(table.find("oifname \"zeph0\" accept"), std::string::npos) << table;
    // IKEv2 was dialled: IPsec's two ports and ESP.
    EXPECT_NE(table.find("ip daddr 10.0.0.11 udp dport { 500, 4500 } accept"), std::string::npos)
        << table;
    EXPECT_NE(table.find("ip saddr 10.0.0.11 udp sport { 500, 4500 } accept"), std::string::npos)
        << table;
    EXPECT_NE(table.find("ip daddr 10.0.0.11 meta l4proto esp accept"), std::string::npos) << table;
}

// The helper killed while connected: its table stays in the kernel, so the disconnect's failed
// switch-off leaves the setting on and the state unknown. Once a helper answers again, switching
// the kill switch off removes the table and the failure.
TEST_F(KillSwitchWithHelperTest, AHelperKilledWhileConnectedLeavesTheStateUnknown) {
    FailureRecorder failures;
    RecoveryCounter recovered;
    connectToGermany();
    runUntilConnected();
    ASSERT_TRUE(killSwitchActive());
    ::kill(daemon.pid(), SIGKILL);
    ASSERT_TRUE(daemon.waitForExit(10s));

    engine->disconnectVPN();
    executor->advance(disconnectTime);
    EXPECT_EQ(failures.await(1), std::vector<Operation>{Operation::disable});
    EXPECT_EQ(failures.firewallEnabled, std::vector<std::optional<bool>>{std::nullopt});
    EXPECT_TRUE(preservedPreferences.enableIKS());
    EXPECT_TRUE(std::filesystem::exists(dir / "table")) << "the rules stay loaded";

    helpertest::HelperDaemon again{helpertest::HelperDaemon::Options{
        dir / "helper.sock", dir / "rules", tools.nft, tools.systemctl, {}, {}, {}}};
    ASSERT_TRUE(again.listening()) << again.errors();
    zeph->disableKillSwitch();
    ASSERT_TRUE(eventually([&] { return recovered.count > 0; }));
    EXPECT_FALSE(KillSwitch::outstandingFailure());
    EXPECT_FALSE(std::filesystem::exists(dir / "table"));
}

TEST_F(KillSwitchWithHelperTest, AFailedEnableIsAnnounced) {
    FailureRecorder failures;
    std::ofstream(dir / "nft-fails") << "";
    connectToGermany();
    runUntilConnected();
    EXPECT_EQ(failures.await(1), std::vector<Operation>{Operation::enable});
    EXPECT_FALSE(killSwitchActive());
    ASSERT_EQ(hub->reports.size(), 1u);
    EXPECT_EQ(hub->reports[0].error->message, "The kill switch could not be switched on.");
}

} // namespace
