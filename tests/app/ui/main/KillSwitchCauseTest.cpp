// Why the helper did not act, as the dashboard's bar and the settings' lasting line both tell it,
// through the helper client against stand-ins on a real socket.
#include "app/connection/FirewallManagerProtocol.h"
#include "app/connection/HelperFirewallManager.h"
#include "app/connection/KillSwitch.h"
#include "app/connection/KillSwitchOffRetry.h"
#include "app/ui/main/ConnectionComponentsModel.h"
#include "app/ui/main/RecordingDesktopApplication.h"
#include "app/ui/settings/GeneralModel.h"
#include "app/ui/settings/HelperKillSwitchFirewall.h"
#include "app/ui/settings/SleepInhibitor.h"
#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "helpertool/HelperInfo.h"
#include "helpertool/HelperProtocol.h"
#include "tests/app/ui/main/DashboardTestSupport.h"
#include "tests/helpertool/support/OwnGroup.h"
#include "tests/helpertool/support/StandInHelper.h"
#include "tests/support/SanitizerTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Bar = NotificationBarModel;
using helpertest::StandInHelper;

class KillSwitchCauseTest : public dashboardtest::DashboardTest {
protected:
    void SetUp() override {
        DashboardTest::SetUp();
        desktop->visible = true;
        DesktopApplication::install(desktop);
        FirewallManagerProtocol::install(std::make_shared<HelperFirewallManager>(manager));
        KillSwitchFirewall::install(std::make_shared<HelperKillSwitchFirewall>(manager));
        manager.setLogHandler(nullptr);
        bar = std::make_unique<Bar>();
        dashboard = std::make_unique<ConnectionComponentsModel>(zeph, EventTracker());
    }
    void TearDown() override {
        settings.reset();
        dashboard.reset();
        bar.reset();
        KillSwitchOffRetry::stopForTesting();
        KillSwitch::resetForTesting();
        KillSwitchFirewall::install(nullptr);
        DesktopApplication::install(nullptr);
        DashboardTest::TearDown();
    }

    std::shared_ptr<GeneralModel> settingsModel() {
        auto model = GeneralModel::make(GeneralModel::Collaborators{
            PreservedPreferences(), AppPreferences(), EventTracker(), zeph,
            platform::LoginItem("com.velmora.launcher", home / "none", "Velmora"),
            std::make_shared<SleepInhibitor>(QDBusConnection(QString())),
            KillSwitchFirewall::shared()});
        model->viewWillAppear();
        return model;
    }

    std::optional<std::string> barText() const {
        if (bar->hidden.get())
            return std::nullopt;
        const auto& text = bar->message.get();
        return text ? std::optional(text->message) : std::nullopt;
    }
    // Runs the main executor until `done` holds (polled: it may change on another thread with
    // nothing posted), for at most ten seconds.
    bool becomes(const std::function<bool()>& done) {
        for (auto until = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(5ms)) {
            executor->runUntilIdle();
            if (done())
                return true;
        }
        return false;
    }
    std::optional<std::string> line() const {
        const auto& label = settings->helperStatusLabel.get();
        return label ? std::optional(label->text) : std::nullopt;
    }

    testsupport::TempDir dir{"stand-in"};
    zephhelper::FirewallManager manager{[this] {
        zephhelper::FirewallManager::Configuration configuration;
        configuration.socketPath = dir / "helper.sock";
        configuration.timeout = 1s;
        // A member: a closed connection is a refusal of this version, not of the user.
        configuration.clientGroup = helpertest::ownPrimaryGroup();
        return configuration;
    }()};
    std::shared_ptr<RecordingDesktopApplication> desktop =
        std::make_shared<RecordingDesktopApplication>();
    std::unique_ptr<Bar> bar;
    std::unique_ptr<ConnectionComponentsModel> dashboard;
    std::shared_ptr<GeneralModel> settings;
};

} // namespace

// The switch-off after a connection ended, while the kill switch is on: the helper closes the
// connection (it refuses this version) or stays silent. The switch-off is owed: the bar says so
// and the line names the same cause, and the line does not ask to switch on a switch shown On. A
// silent helper is asked once (a refusing one once more on a fresh connection): both show within
// one and a half deadlines. While they show, the switch-off is asked for again every interval;
// once a helper answers, this user's kill switch is switched off, and both go with the switch
// still On.
TEST_F(KillSwitchCauseTest, TheBarAndTheLineNameOneCauseUntilTheHelperAnswers) {
    // The question is asked again an interval after the last answer, which reaches the main
    // queue from the helper client's thread: on a loaded machine it may come after the clock was
    // moved on, so the clock moves on again until `holds`.
    const auto afterAnInterval = [&](const std::function<bool()>& holds) {
        for (int interval = 0; interval < 4; ++interval) {
            executor->advance(KillSwitch::recheckInterval);
            if (executor->runUntil(holds, 5s))
                return true;
        }
        return false;
    };
    struct Row {
        StandInHelper::Unanswering helper;
        const char* bar;
        const char* line;
        std::size_t connections;
    };
    const Row rows[] = {
        {StandInHelper::Unanswering::refusing, "killswitch.owed.refuses.message",
         "helpertool.refuses.state.on", 2},
        {StandInHelper::Unanswering::silent, "killswitch.owed.message",
         "helpertool.not.answering.state", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bar);
        PreservedPreferences().setEnableIKS(true);
        settings = settingsModel();
        std::optional<StandInHelper> helper(std::in_place, dir / "helper.sock", row.helper);
        // A kill switch of this user's is loaded (as the start finds one an earlier run left).
        KillSwitch::foundAtStart(true, std::nullopt);
        const auto started = std::chrono::steady_clock::now();
        KillSwitch::disable();
        ASSERT_TRUE(executor->runUntil([&] { return barText() && line(); }, 10s));
        EXPECT_LT(std::chrono::steady_clock::now() - started,
                  1500ms + testsupport::scaledForSanitizer(200ms));
        EXPECT_EQ(helper->connections(), row.connections);
        EXPECT_EQ(barText(), t(row.bar));
        EXPECT_EQ(line(), t(row.line));
        EXPECT_TRUE(settings->enableIKS.get());
        EXPECT_TRUE(AppPreferences().killSwitchOffPending());

        // Still the same: nothing is told again.
        const std::size_t asked = helper->connections();
        ASSERT_TRUE(afterAnInterval([&] { return helper->connections() > asked; }));
        // Its answer (or its deadline) comes before the stand-in goes.
        executor->runUntil([] { return false; }, 1500ms);
        EXPECT_EQ(barText(), t(row.bar));
        EXPECT_EQ(line(), t(row.line));

        // An answering helper takes the stand-in's place, its kill switch still loaded: at its
        // first answer this user's is switched off, and both go.
        helper.reset();
        std::filesystem::remove(dir / "helper.sock");
        std::mutex requestsMutex;
        std::vector<std::vector<std::string>> requests;
        helper.emplace(dir / "helper.sock", [&](const std::vector<std::string>& arguments) {
            std::lock_guard lock(requestsMutex);
            requests.push_back(arguments);
            return StandInHelper::Answer{{}, 0};
        });
        EXPECT_TRUE(afterAnInterval([&] { return !barText() && !line(); }))
            << barText().value_or("") << " / " << line().value_or("");
        EXPECT_FALSE(KillSwitch::outstandingFailure());
        EXPECT_FALSE(AppPreferences().killSwitchOffPending());
        EXPECT_TRUE(PreservedPreferences().enableIKS());
        {
            std::lock_guard lock(requestsMutex);
            EXPECT_EQ(requests, (std::vector<std::vector<std::string>>{
                                    {HelperProtocol::disableFirewall,
                                     HelperProtocol::ownerParameter(::geteuid())}}));
        }
        helper.reset();
        std::filesystem::remove(dir / "helper.sock");
        settings.reset();
    }
}

// The user is not a member of the helper's group, so a switch-off is owed: the bar and the line
// say so, and while the switch is shown Off the line says that switching it on installs the
// helper and adds the user.
TEST_F(KillSwitchCauseTest, NotAMemberIsToldAlikeOnTheBarAndTheLine) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "shown On" : "shown Off");
        PreservedPreferences().setEnableIKS(on);
        settings = settingsModel();
        KillSwitchFailure failure{KillSwitchFailure::Operation::disable, std::nullopt};
        failure.cause = KillSwitchFailure::Cause::notMember;
        KillSwitch::report(failure);
        executor->runUntilIdle();
        EXPECT_EQ(barText(), t("killswitch.owed.not.member.message"));
        EXPECT_EQ(line(), t(on ? "helpertool.not.member.state.on" : "helpertool.not.member.state"));
        KillSwitch::succeeded(KillSwitch::Change::switchedOff);
        executor->runUntilIdle();
        EXPECT_EQ(barText(), std::nullopt);
        EXPECT_EQ(line(), std::nullopt);
        settings.reset();
    }
}

// A helper that restarts while a switch-off waits for it: the connection it held closes, and the
// client asks once more on a fresh connection, which the helper now answers. Nothing failed, so
// nothing is told (no refusal of this version, nor an owed switch-off).
TEST_F(KillSwitchCauseTest, AHelperThatRestartsIsNotToldAsARefusal) {
    PreservedPreferences().setEnableIKS(true);
    settings = settingsModel();
    std::optional<StandInHelper> silent(std::in_place, dir / "helper.sock",
                                        StandInHelper::Unanswering::silent);
    std::atomic<bool> failed{false};
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        KillSwitchFailure::notificationName, [&](const platform::Notification&) { failed = true; });
    KillSwitch::disable();
    ASSERT_TRUE(becomes([&] { return silent->connections() == 1; }));
    // The new helper listens before the old one's connection closes.
    std::atomic<int> answered{0};
    const StandInHelper restarted(dir / "helper.sock", [&](const std::vector<std::string>&) {
        ++answered;
        return StandInHelper::Answer{{}, 0};
    });
    silent.reset();
    ASSERT_TRUE(becomes([&] { return answered == 1; }));
    // The client's queue is serial: once a later question is answered, so is the switch-off.
    std::promise<void> drained;
    manager.helperVersion([&](const std::optional<std::string>&) { drained.set_value(); });
    drained.get_future().wait();
    executor->runUntilIdle();
    EXPECT_FALSE(failed);
    EXPECT_EQ(barText(), std::nullopt);
    EXPECT_EQ(line(), std::nullopt);
    EXPECT_FALSE(KillSwitch::outstandingFailure());
    EXPECT_FALSE(AppPreferences().killSwitchOffPending());
}

// A run that ended while connected (killed) left this user's kill switch loaded, and owes
// nothing: the next start asks the helper whether a kill switch of this user's is loaded. Then
// the bar says that it could not be switched off and the settings show the switch On, with no
// line about the helper, which answered. Another user's kill switch is not this user's to tell.
TEST_F(KillSwitchCauseTest, AKillSwitchLeftLoadedByAnEarlierRunIsToldAtTheStart) {
    for (const bool ours : {true, false}) {
        SCOPED_TRACE(ours ? "this user's" : "another user's");
        PreservedPreferences().setEnableIKS(false);
        settings = settingsModel();
        std::atomic<int> asked{0};
        const StandInHelper helper(
            dir / "helper.sock", [&](const std::vector<std::string>& arguments) {
                const bool owner = arguments.size() == 2 &&
                                   arguments[1] == HelperProtocol::ownerParameter(::geteuid());
                ++asked;
                return StandInHelper::Answer{
                    {},
                    arguments.front() == HelperProtocol::isAnyFirewallEnabled && owner && ours ? 0
                                                                                               : 1};
            });
        KillSwitchOffRetry::resume(executor);
        if (ours) {
            ASSERT_TRUE(becomes([&] { return barText().has_value(); }));
            EXPECT_EQ(barText(), t("killswitch.left.message"));
            EXPECT_EQ(bar->message.get()->title, t("killswitch.left.title"));
            EXPECT_TRUE(settings->enableIKS.get());
            EXPECT_TRUE(PreservedPreferences().enableIKS());
            EXPECT_EQ(line(), std::nullopt);
        } else {
            ASSERT_TRUE(becomes([&] { return asked == 1; }));
            std::promise<void> drained;
            manager.helperVersion([&](const std::optional<std::string>&) { drained.set_value(); });
            drained.get_future().wait();
            executor->runUntilIdle();
            EXPECT_EQ(barText(), std::nullopt);
            EXPECT_FALSE(settings->enableIKS.get());
        }
        EXPECT_EQ(asked, ours ? 1 : 2);
        EXPECT_FALSE(KillSwitchOffRetry::waiting());
        KillSwitch::resetForTesting();
        bar->buttonClicked(Bar::Action::close);
        settings.reset();
        std::filesystem::remove(dir / "helper.sock");
    }
}

// A helper that closes every connection unanswered (the user is not in its group, or it refuses
// this version) never loads a kill switch of this user's: the switch-on is told as one that
// failed, with the setting off, and neither the disconnect's switch-off nor two starts with the
// setting on owe anything or put a switch-off on the bar.
TEST_F(KillSwitchCauseTest, AHelperThatClosesEveryConnectionLeavesNothingOwed) {
    zephhelper::FirewallManager::Configuration configuration;
    configuration.socketPath = dir / "closing.sock";
    configuration.timeout = 1s;
    configuration.clientGroup = "nogroup"; // not the test's user's, unless it is root
    zephhelper::FirewallManager closing(configuration);
    closing.setLogHandler(nullptr);
    FirewallManagerProtocol::install(std::make_shared<HelperFirewallManager>(closing));
    const StandInHelper helper(configuration.socketPath, StandInHelper::Unanswering::refusing);
    PreservedPreferences().setEnableIKS(true);
    KillSwitch::enable();
    ASSERT_TRUE(becomes([&] { return barText().has_value(); }));
    EXPECT_EQ(barText(), t("killswitch.failed.on.message"));
    EXPECT_FALSE(PreservedPreferences().enableIKS());
    const std::size_t asked = helper.connections();
    KillSwitch::disable();
    ASSERT_TRUE(becomes([&] { return helper.connections() > asked; }));
    std::promise<void> drained;
    closing.helperVersion([&](const std::optional<std::string>&) { drained.set_value(); });
    drained.get_future().wait();
    executor->runUntilIdle();
    EXPECT_EQ(barText(), t("killswitch.failed.on.message")) << "no switch-off owed";
    EXPECT_FALSE(AppPreferences().killSwitchOffPending());

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        KillSwitch::resetForTesting();
        PreservedPreferences().setEnableIKS(true);
        dashboard.reset();
        bar = std::make_unique<Bar>();
        dashboard = std::make_unique<ConnectionComponentsModel>(zeph, EventTracker());
        const std::size_t before = helper.connections();
        KillSwitchOffRetry::resume(executor);
        ASSERT_TRUE(becomes([&] { return helper.connections() > before; }));
        std::promise<void> answered;
        closing.helperVersion([&](const std::optional<std::string>&) { answered.set_value(); });
        answered.get_future().wait();
        executor->runUntilIdle();
        EXPECT_EQ(barText(), std::nullopt);
        EXPECT_FALSE(AppPreferences().killSwitchOffPending());
        EXPECT_FALSE(KillSwitch::mayBeLoaded());
    }
}
