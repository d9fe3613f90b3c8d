// Why the helper did not act, as the dashboard's bar and the settings' lasting line both tell it,
// through the helper client against stand-ins on a real socket.
#include "app/connection/FirewallManagerProtocol.h"
#include "app/connection/HelperFirewallManager.h"
#include "app/connection/KillSwitch.h"
#include "app/ui/main/ConnectionComponentsModel.h"
#include "app/ui/main/RecordingDesktopApplication.h"
#include "app/ui/settings/GeneralModel.h"
#include "app/ui/settings/HelperKillSwitchFirewall.h"
#include "app/ui/settings/KillSwitchOffRetry.h"
#include "app/ui/settings/SleepInhibitor.h"
#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "helpertool/HelperInfo.h"
#include "helpertool/HelperProtocol.h"
#include "tests/app/ui/main/DashboardTestSupport.h"
#include "tests/helpertool/support/OwnGroup.h"
#include "tests/helpertool/support/StandInHelper.h"
#include "tests/support/SanitizerTime.h"

#include <gtest/gtest.h>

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
    std::optional<std::string> line() const {
        const auto& label = settings->helperStatusLabel.get();
        return label ? std::optional(label->text) : std::nullopt;
    }

    testsupport::TempDir dir{"stand-in"};
    zephhelper::FirewallManager manager{[this] {
        zephhelper::FirewallManager::Configuration configuration;
        configuration.socketPath = dir / "helper.sock";
        configuration.timeout = 1s;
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
// connection (it refuses this version) or stays silent. The bar and the line name the same
// cause, and the line does not ask to switch on a switch shown On. A silent helper is asked once:
// both show within one and a half deadlines. While they show, the helper is asked again every
// interval; once a helper answers that nothing is loaded, both go.
TEST_F(KillSwitchCauseTest, TheBarAndTheLineNameOneCauseUntilTheHelperAnswers) {
    struct Row {
        StandInHelper::Unanswering helper;
        const char* bar;
        const char* line;
    };
    const Row rows[] = {
        {StandInHelper::Unanswering::refusing, "killswitch.failed.refuses.message",
         "helpertool.refuses.state.on"},
        {StandInHelper::Unanswering::silent, "killswitch.failed.unknown.message",
         "helpertool.not.answering.state"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bar);
        PreservedPreferences().setEnableIKS(true);
        settings = settingsModel();
        std::optional<StandInHelper> helper(std::in_place, dir / "helper.sock", row.helper);
        const auto started = std::chrono::steady_clock::now();
        KillSwitch::disable();
        ASSERT_TRUE(executor->runUntil([&] { return barText() && line(); }, 10s));
        if (row.helper == StandInHelper::Unanswering::silent) {
            EXPECT_LT(std::chrono::steady_clock::now() - started,
                      1500ms + testsupport::scaledForSanitizer(200ms));
            EXPECT_EQ(helper->connections(), 1u);
        }
        EXPECT_EQ(barText(), t(row.bar));
        EXPECT_EQ(line(), t(row.line));
        EXPECT_TRUE(settings->enableIKS.get());

        // Still the same: nothing is told again.
        const std::size_t asked = helper->connections();
        executor->advance(KillSwitch::recheckInterval);
        ASSERT_TRUE(executor->runUntil([&] { return helper->connections() > asked; }, 10s));
        // Its answer (or its deadline) comes before the stand-in goes.
        executor->runUntil([] { return false; }, 1500ms);
        EXPECT_EQ(barText(), t(row.bar));
        EXPECT_EQ(line(), t(row.line));

        // An answering helper takes the stand-in's place: at its first answer both go.
        helper.reset();
        std::filesystem::remove(dir / "helper.sock");
        helper.emplace(dir / "helper.sock", [](const std::vector<std::string>& arguments) {
            if (arguments.front() == HelperProtocol::getVersion)
                return StandInHelper::Answer{{}, HelperInfo::CFBundleShortVersionString};
            return StandInHelper::Answer{{}, 1}; // no table loaded
        });
        executor->advance(KillSwitch::recheckInterval);
        EXPECT_TRUE(executor->runUntil([&] { return !barText() && !line(); }, 10s))
            << barText().value_or("") << " / " << line().value_or("");
        EXPECT_FALSE(KillSwitch::outstandingFailure());
        EXPECT_TRUE(PreservedPreferences().enableIKS());
        helper.reset();
        std::filesystem::remove(dir / "helper.sock");
        settings.reset();
    }
}

// The user is not a member of the helper's group: the bar and the line say so, and while the
// switch is shown Off the line says that switching it on installs the helper and adds the user.
TEST_F(KillSwitchCauseTest, NotAMemberIsToldAlikeOnTheBarAndTheLine) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "shown On" : "shown Off");
        PreservedPreferences().setEnableIKS(on);
        settings = settingsModel();
        KillSwitchFailure failure{KillSwitchFailure::Operation::disable, std::nullopt};
        failure.cause = KillSwitchFailure::Cause::notMember;
        KillSwitch::report(failure);
        executor->runUntilIdle();
        EXPECT_EQ(barText(), t("killswitch.failed.not.member.message"));
        EXPECT_EQ(line(), t(on ? "helpertool.not.member.state.on" : "helpertool.not.member.state"));
        KillSwitch::succeeded();
        executor->runUntilIdle();
        EXPECT_EQ(barText(), std::nullopt);
        EXPECT_EQ(line(), std::nullopt);
        settings.reset();
    }
}
