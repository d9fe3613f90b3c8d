#include "app/connection/FirewallManagerProtocol.h"
#include "app/connection/HelperFirewallManager.h"
#include "app/connection/KillSwitch.h"
#include "app/connection/KillSwitchFailure.h"
#include "app/connection/KillSwitchOffRetry.h"
#include "app/ui/settings/GeneralModel.h"
#include "app/ui/settings/HelperKillSwitchFirewall.h"
#include "app/ui/settings/SleepInhibitor.h"
#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "tests/app/ui/settings/CatalogueTestSupport.h"
#include "tests/app/ui/settings/SettingsTestSupport.h"
#include "tests/helpertool/support/HelperDaemon.h"
#include "tests/helpertool/support/OwnGroup.h"
#include "tests/helpertool/support/ProcessAsUser.h"
#include "tests/helpertool/support/StandInHelper.h"
#include "tests/helpertool/support/ThrowawayAccounts.h"
#include "tests/support/TestEnvironment.h"

#include <csignal>
#include <fstream>
#include <future>
#include <thread>

namespace fs = std::filesystem;
using settingstest::FakeKillSwitchFirewall;
using settingstest::UnansweringFirewall;
using State = zephsdk::ZephVPNState;

namespace {

using alerttest::settingsWindow;

// The kill-switch switch of the general settings, over a fake VPN facade and helper client.
class KillSwitchSetting : public alerttest::CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        FirewallManagerProtocol::install(
            std::make_shared<UnansweringFirewall>(zephhelper::Unanswered::silent));
        signIn();
        presenter->windowList = {WindowId{1}, settingsWindow};
        model = makeModel(firewall);
        model->viewWillAppear();
    }
    void TearDown() override {
        KillSwitchOffRetry::stopForTesting();
        KillSwitch::resetForTesting();
        FirewallManagerProtocol::install(nullptr);
        CatalogueTest::TearDown();
    }

    std::shared_ptr<GeneralModel> makeModel(std::shared_ptr<KillSwitchFirewall> helper) {
        return GeneralModel::make(GeneralModel::Collaborators{
            PreservedPreferences(), AppPreferences(), EventTracker(), zeph,
            platform::LoginItem("com.velmora.launcher", home / "none", "Velmora"),
            std::make_shared<SleepInhibitor>(QDBusConnection(QString())), std::move(helper)});
    }

    // Flips the switch and lets every answer arrive.
    void flip(bool on) {
        model->setEnableIKS(on, settingsWindow);
        ASSERT_TRUE(executor->runUntil([&] { return !model->killSwitchPending.get(); }));
    }

    std::shared_ptr<FakeKillSwitchFirewall> firewall = std::make_shared<FakeKillSwitchFirewall>();
    std::shared_ptr<GeneralModel> model;
};

} // namespace

TEST_F(KillSwitchSetting, NoChangeWhileAConnectionIsUpOrBeingSetUp) {
    for (const State status : {State::connecting, State::connected}) {
        for (const bool was : {false, true}) {
            PreservedPreferences().setEnableIKS(was);
            model->viewWillAppear();
            zeph->status = status;
            model->setEnableIKS(!was, settingsWindow);
            EXPECT_EQ(model->enableIKS.get(), was);
            EXPECT_EQ(PreservedPreferences().enableIKS(), was);
            EXPECT_EQ(presenter->last().window, settingsWindow);
            EXPECT_EQ(presenter->last().alert.messageText, t("alert.iks.cannot.change.title"));
        }
    }
    EXPECT_EQ(presenter->presented.size(), 4u);
    EXPECT_TRUE(firewall->calls().empty());
    EXPECT_TRUE(tracking->events().empty());
}

// A lasting line stays until the switch really changes: a click while connected, which the
// cannot-change alert refuses, leaves it (and the bar, which tells the same failure) as it was.
TEST_F(KillSwitchSetting, ALastingLineStaysThroughAChangeThatIsRefused) {
    PreservedPreferences().setEnableIKS(true);
    model->viewWillAppear();
    KillSwitch::report(
        {KillSwitchFailure::Operation::disable, std::nullopt, KillSwitchFailure::Cause::notMember});
    executor->runUntilIdle();
    const GeneralModel::HelperLabel notMember{t("helpertool.not.member.state.on"),
                                              themeColorName::Error, true};
    ASSERT_EQ(model->helperStatusLabel.get(), notMember);
    zeph->status = State::connected;
    model->setEnableIKS(false, settingsWindow);
    EXPECT_EQ(presenter->last().alert.messageText, t("alert.iks.cannot.change.title"));
    presenter->press(AlertResponse::firstButton);
    executor->runUntilIdle();
    EXPECT_TRUE(model->enableIKS.get());
    EXPECT_EQ(model->helperStatusLabel.get(), notMember);

    // Disconnected, the switch changes: the line goes.
    zeph->status = State::disconnected;
    flip(false);
    EXPECT_NE(model->helperStatusLabel.get(), notMember);
}

TEST_F(KillSwitchSetting, DecisionTableOverTheHelpersAnswers) {
    struct Row {
        const char* name;
        State status;
        bool helperInstalled;
        bool installFails;
        bool stored;
        std::vector<std::string> calls;
        std::vector<std::string> events;
        std::optional<themeColorName> label;
    };
    const Row rows[] = {
        {"helper in place",
         State::disconnected,
         true,
         false,
         true,
         {"helperStatus"},
         {"app_toggle_iks"},
         std::nullopt},
        {"helper in place while disconnecting",
         State::disconnecting,
         true,
         false,
         true,
         {"helperStatus"},
         {"app_toggle_iks"},
         std::nullopt},
        {"installed now",
         State::disconnected,
         false,
         false,
         true,
         {"helperStatus", "installHelper"},
         {"app_toggle_iks", "app_helpertool"},
         themeColorName::Favorites},
        {"installation fails",
         State::disconnected,
         false,
         true,
         false,
         {"helperStatus", "installHelper"},
         {"app_helpertool"},
         themeColorName::Error},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t eventsBefore = tracking->events().size();
        firewall = std::make_shared<FakeKillSwitchFirewall>();
        firewall->helperInstalled = row.helperInstalled;
        firewall->installFails = row.installFails;
        PreservedPreferences().setEnableIKS(false);
        model = makeModel(firewall);
        model->viewWillAppear();
        zeph->status = row.status;

        model->setEnableIKS(true, settingsWindow);
        EXPECT_TRUE(model->killSwitchPending.get());
        EXPECT_TRUE(model->enableIKS.get()); // shows on while the helper is asked
        ASSERT_TRUE(executor->runUntil([&] { return !model->killSwitchPending.get(); }));

        EXPECT_EQ(model->enableIKS.get(), row.stored);
        EXPECT_EQ(PreservedPreferences().enableIKS(), row.stored);
        EXPECT_EQ(firewall->calls(), row.calls);
        const auto sent = tracking->events();
        std::vector<std::string> names;
        for (std::size_t i = eventsBefore; i < sent.size(); ++i) {
            names.push_back(sent[i].event);
            if (sent[i].event == "app_toggle_iks")
                EXPECT_EQ(sent[i].properties["status"], "enabled");
            else
                EXPECT_EQ(sent[i].properties["installed"], row.installFails ? "false" : "true");
        }
        EXPECT_EQ(names, row.events);
        // Every answer came from another thread.
        for (const auto& thread : firewall->answerThreads())
            EXPECT_NE(thread, std::this_thread::get_id());

        const auto& label = model->helperStatusLabel.get();
        EXPECT_EQ(label.has_value(), row.label.has_value());
        if (label && row.label) {
            EXPECT_EQ(label->color, *row.label);
            EXPECT_EQ(label->text,
                      t(row.installFails ? "helpertool.not.installed" : "helpertool.installed"));
            executor->advance(std::chrono::milliseconds(1999));
            EXPECT_TRUE(model->helperStatusLabel.get());
            executor->advance(std::chrono::milliseconds(1));
            EXPECT_FALSE(model->helperStatusLabel.get());
        }
        EXPECT_TRUE(presenter->presented.empty());
    }
}

// The helper's socket is there (or was set at run time) but no helper answers: the installation
// still runs, and when it fails the line says so and what to do until the switch changes again.
TEST_F(KillSwitchSetting, AHelperThatDoesNotAnswerIsToldUntilTheSwitchChangesAgain) {
    firewall->helperInstalled = false;
    firewall->installFails = true;
    firewall->socketInPlace = true;
    firewall->silent = true;
    flip(true);
    EXPECT_EQ(firewall->calls(), (std::vector<std::string>{"helperStatus", "installHelper"}));
    EXPECT_FALSE(model->enableIKS.get());
    EXPECT_FALSE(PreservedPreferences().enableIKS());
    const GeneralModel::HelperLabel notAnswering{t("helpertool.not.answering"),
                                                 themeColorName::Error, true};
    EXPECT_EQ(model->helperStatusLabel.get(), notAnswering);
    // Asked again later, the helper is still silent: the line stays.
    executor->advance(std::chrono::hours(1));
    ASSERT_TRUE(executor->runUntil([&] { return firewall->answered >= 3; }));
    executor->runUntilIdle();
    EXPECT_EQ(firewall->calls().at(2), "helperStatus");
    EXPECT_EQ(model->helperStatusLabel.get(), notAnswering);

    // Changed again (the helper answers now): the line goes at once.
    firewall->silent = false;
    firewall->helperInstalled = true;
    model->setEnableIKS(true, settingsWindow);
    EXPECT_FALSE(model->helperStatusLabel.get());
    ASSERT_TRUE(executor->runUntil([&] { return !model->killSwitchPending.get(); }));
    EXPECT_TRUE(model->enableIKS.get());
    EXPECT_FALSE(model->helperStatusLabel.get());
}

TEST_F(KillSwitchSetting, WithoutTheNftToolTheSwitchStaysOffAndTheAlertNamesThePackage) {
    auto collaborators = GeneralModel::Collaborators{
        PreservedPreferences(),
        AppPreferences(),
        EventTracker(),
        zeph,
        platform::LoginItem("com.velmora.launcher", home / "none", "Velmora"),
        std::make_shared<SleepInhibitor>(QDBusConnection(QString())),
        firewall};
    collaborators.runtimeSupport = home / "no-such-dir" / "nft";
    model = GeneralModel::make(std::move(collaborators));
    for (const bool was : {false, true}) {
        SCOPED_TRACE(was);
        PreservedPreferences().setEnableIKS(was);
        model->viewWillAppear();
        model->setEnableIKS(!was, settingsWindow);
        EXPECT_FALSE(model->enableIKS.get());
        EXPECT_FALSE(PreservedPreferences().enableIKS());
        EXPECT_FALSE(model->killSwitchPending.get());
        EXPECT_EQ(presenter->last().alert.messageText, t("runtime.support.alert.title"));
        EXPECT_NE(presenter->last().alert.informativeText.find("nftables"), std::string::npos);
    }
    EXPECT_TRUE(firewall->calls().empty());
    presenter->press(AlertResponse::firstButton); // "Download now"
    ASSERT_EQ(workspace->openedURLs.size(), 1u);
    EXPECT_EQ(workspace->openedURLs[0],
              std::string("https://") + runtimeSupportHost + "/kb/dl1998");
}

TEST_F(KillSwitchSetting, TurningOffSwitchesTheFirewallOff) {
    PreservedPreferences().setEnableIKS(true);
    model->viewWillAppear();
    flip(false);
    EXPECT_FALSE(PreservedPreferences().enableIKS());
    EXPECT_EQ(firewall->calls(), std::vector<std::string>{"disableFirewall"});
    ASSERT_EQ(events("app_toggle_iks").size(), 1u);
    EXPECT_EQ(events("app_toggle_iks")[0]["status"], "disabled");

    // A helper that is not there has no firewall up: the switch stays off, quietly.
    firewall->disableSucceeds = false;
    firewall->helperInstalled = false;
    flip(false);
    EXPECT_FALSE(model->enableIKS.get());
    EXPECT_TRUE(presenter->presented.empty());

    // The helper is there and could not switch it off: the switch shows the firewall still up.
    firewall->helperInstalled = true;
    flip(false);
    EXPECT_TRUE(model->enableIKS.get());
    EXPECT_TRUE(PreservedPreferences().enableIKS());
    ASSERT_EQ(presenter->presented.size(), 1u);
    EXPECT_EQ(presenter->last().alert.informativeText,
              t("settings.preference-not-changed.alert.message"));
}

TEST_F(KillSwitchSetting, AFailureAfterAConnectOrItsEndShowsTheRealStateAndTheLabel) {
    using Operation = KillSwitchFailure::Operation;
    struct Row {
        Operation operation;
        bool before;
        bool firewallEnabled;
    } rows[] = {{Operation::enable, true, false}, {Operation::disable, false, true}};
    for (const auto& row : rows) {
        PreservedPreferences().setEnableIKS(row.before);
        model->viewWillAppear();
        // As the kill switch does on the helper client's thread: the store first, then the news.
        std::thread([&] {
            PreservedPreferences().setEnableIKS(row.firewallEnabled);
            platform::NotificationCenter::defaultCenter().post(
                KillSwitchFailure::notificationName,
                KillSwitchFailure{row.operation, row.firewallEnabled});
        }).join();
        EXPECT_EQ(model->enableIKS.get(), row.before) << "not before the main executor runs";
        executor->runUntilIdle();
        EXPECT_EQ(model->enableIKS.get(), row.firewallEnabled);
        ASSERT_TRUE(model->helperStatusLabel.get());
        EXPECT_EQ(model->helperStatusLabel.get()->text, t("helpertool.not.installed"));
        EXPECT_EQ(model->helperStatusLabel.get()->color, themeColorName::Error);
        executor->advance(std::chrono::seconds(2));
        EXPECT_FALSE(model->helperStatusLabel.get());
    }
    EXPECT_TRUE(firewall->calls().empty());
    EXPECT_TRUE(presenter->presented.empty());
}

// The helper did not answer, so its rules may still be loaded: the switch keeps the user's
// choice and a lasting line says so, also on a screen opened later. Switched off while the helper
// still does not answer, the switch shows the user's Off and the line stays; once the helper is
// back, switching off succeeds and the line goes everywhere.
TEST_F(KillSwitchSetting, AnUnknownStateKeepsTheUsersChoiceWithALastingLine) {
    const GeneralModel::HelperLabel unknown{t("helpertool.not.answering.state"),
                                            themeColorName::Error, true};
    PreservedPreferences().setEnableIKS(true);
    KillSwitch::foundAtStart(true, std::nullopt);
    model->viewWillAppear();
    std::thread([] {
        KillSwitch::report(KillSwitchFailure{KillSwitchFailure::Operation::disable, std::nullopt});
    }).join();
    executor->runUntilIdle();
    EXPECT_TRUE(model->enableIKS.get());
    EXPECT_EQ(model->helperStatusLabel.get(), unknown);
    executor->advance(std::chrono::hours(1));
    EXPECT_EQ(model->helperStatusLabel.get(), unknown);
    const auto later = makeModel(firewall);
    later->viewWillAppear();
    EXPECT_TRUE(later->enableIKS.get());
    EXPECT_EQ(later->helperStatusLabel.get(), unknown);

    firewall->disableSucceeds = false;
    firewall->helperInstalled = false;
    firewall->socketInPlace = true;
    flip(false);
    executor->runUntilIdle();
    EXPECT_FALSE(model->enableIKS.get());
    EXPECT_FALSE(PreservedPreferences().enableIKS());
    EXPECT_EQ(model->helperStatusLabel.get(), unknown);
    EXPECT_TRUE(presenter->presented.empty());
    ASSERT_TRUE(KillSwitch::outstandingFailure());
    EXPECT_TRUE(KillSwitch::outstandingFailure()->stateUnknown());

    firewall->disableSucceeds = true;
    firewall->helperInstalled = true;
    flip(false);
    executor->runUntilIdle();
    EXPECT_FALSE(model->enableIKS.get());
    EXPECT_FALSE(PreservedPreferences().enableIKS());
    EXPECT_FALSE(model->helperStatusLabel.get());
    EXPECT_FALSE(later->helperStatusLabel.get());
    EXPECT_FALSE(KillSwitch::outstandingFailure());
}

// A helper client, the settings' and connection control's alike, whose answers wait until the
// test gives them (each on a thread of its own, as the client answers), so that the helper's
// silences and returns come at known moments. While silent, every question answers false; its
// socket stays in place unless `socketInPlace` says otherwise.
class HeldKillSwitchFirewall final : public KillSwitchFirewall, public FirewallManagerProtocol {
public:
    using SwitchOff = KillSwitchFirewall::SwitchOff;
    using SwitchOffCompletion = KillSwitchFirewall::SwitchOffCompletion;
    using Completion = FirewallManagerProtocol::Completion;

    void helperStatus(StatusCompletion completion) override {
        hold("helperStatus", [this, completion] { completion(answering, why()); });
    }
    void installHelper(InstallCompletion completion) override {
        hold("installHelper", [completion] {
            completion(platform::Error("HelperInstaller", 1, "not expected here"));
        });
    }
    void disableFirewall(SwitchOffCompletion completion) override {
        hold("disableFirewall", [this, completion] { completion(switchOffResult(), why()); });
    }
    bool helperShouldAnswer() const override { return socketInPlace; }

    // Connection control's questions.
    void switchOff(SwitchOffCompletion completion, bool ownOnly,
                   std::function<bool()> stillWanted) override {
        hold(ownOnly ? "disableFirewall (own)" : "disableFirewall",
             [this, completion, stillWanted] {
                 if (stillWanted && !stillWanted())
                     return completion(SwitchOff::notSent, std::nullopt);
                 completion(switchOffResult(), why());
             });
    }
    void ownFirewallState(std::function<void(std::optional<bool>)> completion) override {
        hold("ownFirewallState",
             [this, completion] { completion(answering ? std::optional(loaded) : std::nullopt); });
    }
    void enableFirewall(const std::string&, Completion) override { ADD_FAILURE(); }
    void disableFirewall(Completion) override { ADD_FAILURE(); }
    void helperStatus(Completion) override { ADD_FAILURE(); }
    void isAnyFirewallEnabled(Completion) override { ADD_FAILURE(); }

    // Gives every answer held so far; false when there was none.
    bool answer() {
        auto held = std::exchange(held_, {});
        for (auto& completion : held)
            std::thread(std::move(completion)).join();
        return !held.empty();
    }

    std::vector<std::string> calls;
    bool answering = false;
    // How a switch-off ends while the helper answers.
    SwitchOff switchOffAnswer = SwitchOff::done;
    bool socketInPlace = true;
    // Whether a kill switch of this user's is loaded, as the helper answers.
    bool loaded = false;

private:
    SwitchOff switchOffResult() const {
        return answering ? switchOffAnswer : SwitchOff::unanswered;
    }
    Why why() const {
        return answering ? std::nullopt : std::optional(zephhelper::Unanswered::silent);
    }
    void hold(const char* call, std::function<void()> answer) {
        calls.push_back(call);
        held_.push_back(std::move(answer));
    }
    std::vector<std::function<void()>> held_;
};

// Switched off while the helper does not answer: the user's Off is stored and shown, and the
// lasting line says that the rules may still block traffic. The helper is asked again every
// interval; at its first answer the rules are switched off, this user's alone.
TEST_F(KillSwitchSetting, ASwitchOffTheHelperDidNotAnswerIsCarriedOutWhenItAnswersAgain) {
    enum class Then { answers, refuses, goesAway, switchedOnMeanwhile };
    struct Row {
        const char* name;
        Then then;
        // What the helper is asked when the next question comes.
        std::vector<std::string> calls;
        bool on;
    };
    const Row rows[] = {
        {"answers", Then::answers, {"disableFirewall (own)"}, false},
        // It answers but still holds its rules: the switch shows them, as for any refusal, and
        // no line tells of a helper that does not answer (nor of one not installed).
        {"refuses", Then::refuses, {"disableFirewall (own)"}, true},
        // Uninstalled meanwhile: no rules of it are left.
        {"goes away", Then::goesAway, {"disableFirewall (own)"}, false},
        // The user's new choice rules: nothing is switched off behind it.
        {"switched on meanwhile", Then::switchedOnMeanwhile, {}, true},
    };
    const GeneralModel::HelperLabel unknown{t("helpertool.not.answering.state"),
                                            themeColorName::Error, true};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KillSwitch::resetForTesting();
        auto helper = std::make_shared<HeldKillSwitchFirewall>();
        FirewallManagerProtocol::install(helper);
        model = makeModel(helper);
        PreservedPreferences().setEnableIKS(true);
        KillSwitch::foundAtStart(true, std::nullopt);
        model->viewWillAppear();
        const auto settle = [&] {
            do
                executor->runUntilIdle();
            while (helper->answer());
        };

        model->setEnableIKS(false, settingsWindow);
        settle();
        EXPECT_FALSE(model->enableIKS.get());
        EXPECT_FALSE(PreservedPreferences().enableIKS());
        EXPECT_EQ(model->helperStatusLabel.get(), unknown);
        ASSERT_TRUE(KillSwitch::outstandingFailure());
        EXPECT_TRUE(KillSwitch::outstandingFailure()->stateUnknown());
        // The switch-off was not answered: nothing more is asked then.
        EXPECT_EQ(helper->calls, std::vector<std::string>{"disableFirewall"});

        // Still silent at the next question: nothing changes.
        helper->calls.clear();
        executor->advance(KillSwitchOffRetry::interval);
        settle();
        EXPECT_EQ(helper->calls, std::vector<std::string>{"disableFirewall (own)"});
        EXPECT_EQ(model->helperStatusLabel.get(), unknown);
        EXPECT_TRUE(KillSwitchOffRetry::waiting());

        helper->answering = true;
        helper->switchOffAnswer = row.then == Then::refuses ? KillSwitchFirewall::SwitchOff::notDone
                                                            : KillSwitchFirewall::SwitchOff::done;
        helper->socketInPlace = row.then != Then::goesAway;
        if (row.then == Then::goesAway)
            helper->answering = false;
        if (row.then == Then::switchedOnMeanwhile) {
            model->setEnableIKS(true, settingsWindow);
            settle();
        }
        helper->calls.clear();
        executor->advance(KillSwitchOffRetry::interval);
        settle();
        EXPECT_EQ(helper->calls, row.calls);
        EXPECT_FALSE(KillSwitchOffRetry::waiting());
        EXPECT_EQ(model->enableIKS.get(), row.on);
        EXPECT_EQ(PreservedPreferences().enableIKS(), row.on);
        EXPECT_FALSE(model->helperStatusLabel.get());
        EXPECT_EQ(KillSwitch::outstandingFailure().has_value(), row.then == Then::refuses);

        // Nothing more is asked.
        helper->calls.clear();
        executor->advance(10 * KillSwitchOffRetry::interval);
        settle();
        EXPECT_TRUE(helper->calls.empty());
    }
}

// Switched off while the helper does not answer, with no kill switch of this user's that may be
// loaded (none switched on in this run, none found at the start): nothing is owed, before the
// switch-off is sent or after, and the line only says that the helper did not answer.
TEST_F(KillSwitchSetting, ASwitchOffWithNothingOfThisUsersLoadedOwesNothing) {
    auto helper = std::make_shared<HeldKillSwitchFirewall>();
    FirewallManagerProtocol::install(helper);
    model = makeModel(helper);
    PreservedPreferences().setEnableIKS(true);
    model->viewWillAppear();
    model->setEnableIKS(false, settingsWindow);
    EXPECT_FALSE(AppPreferences().killSwitchOffPending());
    do
        executor->runUntilIdle();
    while (helper->answer());
    EXPECT_FALSE(model->enableIKS.get());
    EXPECT_FALSE(AppPreferences().killSwitchOffPending());
    EXPECT_FALSE(KillSwitch::outstandingFailure());
    ASSERT_TRUE(model->helperStatusLabel.get());
    EXPECT_EQ(model->helperStatusLabel.get()->text, t("helpertool.not.answering"));
    executor->advance(4 * KillSwitchOffRetry::interval);
    executor->runUntilIdle();
    EXPECT_FALSE(KillSwitchOffRetry::waiting());
    EXPECT_EQ(std::ranges::count(helper->calls, std::string("disableFirewall (own)")), 0);
}

// Switched off while the helper did not answer, then the program quits and starts again: the owed
// switch-off is read back from the stored settings, not from the run that ended. The new run's
// start asks the helper at once and then every interval; until it answers, the settings show Off
// with the lasting line. Its first answer settles what was owed.
TEST_F(KillSwitchSetting, ASwitchOffTheHelperDidNotAnswerOutlivesTheRun) {
    using SwitchOff = KillSwitchFirewall::SwitchOff;
    struct Row {
        const char* name;
        SwitchOff answer;
        bool on;
    };
    const Row rows[] = {
        // No kill switch was loaded, or this user's was and is now removed.
        {"switched off", SwitchOff::done, false},
        // The one loaded is another user's: this user's is off, theirs stays, and so does the
        // setting.
        {"another user's", SwitchOff::anotherUsers, false},
        // It answers and still holds this user's rules: the switch shows them.
        {"not switched off", SwitchOff::notDone, true},
    };
    const GeneralModel::HelperLabel unknown{t("helpertool.not.answering.state"),
                                            themeColorName::Error, true};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto helper = std::make_shared<HeldKillSwitchFirewall>();
        const auto settle = [&] {
            do
                executor->runUntilIdle();
            while (helper->answer());
        };
        FirewallManagerProtocol::install(helper);
        model = makeModel(helper);
        PreservedPreferences().setEnableIKS(true);
        KillSwitch::foundAtStart(true, std::nullopt);
        model->viewWillAppear();
        model->setEnableIKS(false, settingsWindow);
        settle();
        ASSERT_EQ(model->helperStatusLabel.get(), unknown);

        // Quit and start again: nothing of the ended run is left in memory.
        model.reset();
        KillSwitchOffRetry::stopForTesting();
        KillSwitch::resetForTesting();
        helper = std::make_shared<HeldKillSwitchFirewall>();
        FirewallManagerProtocol::install(helper);
        KillSwitchOffRetry::resume(executor);
        model = makeModel(helper);
        model->viewWillAppear();
        EXPECT_FALSE(model->enableIKS.get());
        EXPECT_EQ(model->helperStatusLabel.get(), unknown);
        settle();
        EXPECT_EQ(helper->calls, std::vector<std::string>{"disableFirewall (own)"});
        EXPECT_EQ(model->helperStatusLabel.get(), unknown);

        helper->answering = true;
        helper->switchOffAnswer = row.answer;
        helper->calls.clear();
        executor->advance(KillSwitchOffRetry::interval);
        settle();
        EXPECT_EQ(helper->calls, std::vector<std::string>{"disableFirewall (own)"});
        EXPECT_EQ(model->enableIKS.get(), row.on);
        EXPECT_EQ(PreservedPreferences().enableIKS(), row.on);
        EXPECT_FALSE(model->helperStatusLabel.get());
        EXPECT_EQ(KillSwitch::outstandingFailure().has_value(), row.on);
        EXPECT_FALSE(KillSwitchOffRetry::waiting());

        // Nothing is owed any more: the next start only asks whether a kill switch of this
        // user's is loaded, and with none, tells nothing.
        model.reset();
        KillSwitch::resetForTesting();
        helper->calls.clear();
        KillSwitchOffRetry::resume(executor);
        executor->advance(10 * KillSwitchOffRetry::interval);
        settle();
        EXPECT_EQ(helper->calls, std::vector<std::string>{"ownFirewallState"});
        EXPECT_FALSE(KillSwitch::outstandingFailure());
    }
}

TEST_F(KillSwitchSetting, FlipsWhileTheHelperIsAskedAreIgnored) {
    firewall->helperInstalled = false;
    model->setEnableIKS(true, settingsWindow);
    model->setEnableIKS(false, settingsWindow);
    EXPECT_TRUE(model->enableIKS.get());
    ASSERT_TRUE(executor->runUntil([&] { return !model->killSwitchPending.get(); }));
    EXPECT_EQ(firewall->calls(), (std::vector<std::string>{"helperStatus", "installHelper"}));
    EXPECT_TRUE(PreservedPreferences().enableIKS());
}

// The helper client against the helper daemon on a temporary socket, with the nft stand-in (it
// serves the test's own user, whose signed program this is).
class KillSwitchWithTheDaemon : public KillSwitchSetting {
protected:
    std::string table() const {
        std::ifstream in(dir / "table");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Loads the kill switch's table as connection control does when a connection comes up.
    bool load() {
        std::promise<bool> loaded;
        manager.enableFirewall("", [&](bool done) { loaded.set_value(done); });
        return loaded.get_future().get();
    }

    testsupport::TempDir dir{"helper"};
    helpertest::FakeTools tools{dir.path()};
    helpertest::HelperDaemon daemon{helpertest::HelperDaemon::Options{
        dir / "helper.sock", dir / "rules", tools.nft, tools.systemctl, {}, {}, 0}};
    helpertest::DaemonKeepAlive keepAlive{daemon.socket()};
    zephhelper::FirewallManager manager{[this] {
        zephhelper::FirewallManager::Configuration configuration;
        configuration.socketPath = daemon.socket();
        return configuration;
    }()};
};

TEST_F(KillSwitchWithTheDaemon, OffLeavesNoTableAndAResetLeavesALiveOneInPlace) {
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    manager.setLogHandler(nullptr);
    manager.setKillSwitchParameters({"10.0.0.1", 1194, "udp", "tun0"});
    model = makeModel(std::make_shared<HelperKillSwitchFirewall>(manager));
    model->viewWillAppear();

    // The helper answers: the kill switch is on.
    flip(true);
    EXPECT_TRUE(PreservedPreferences().enableIKS());
    ASSERT_TRUE(load());
    ASSERT_NE(table(), "");

    // Off: the table goes.
    flip(false);
    EXPECT_EQ(table(), "");

    // On again and guarding a connection, then the settings are reset: the screen reads the
    // switch as off, but the live kill switch stays until the user turns it off.
    flip(true);
    ASSERT_TRUE(load());
    const std::string live = table();
    ASSERT_NE(live, "");
    PreservedPreferences().clearUserPreferences();
    executor->runUntilIdle();
    EXPECT_FALSE(model->enableIKS.get());
    EXPECT_EQ(table(), live);
    flip(true);
    flip(false);
    EXPECT_EQ(table(), "");
}

// Switched off while the helper was gone (killed: its socket stays, nobody answers), then the
// program quits and starts again beside a helper that answers: the new run's start removes this
// user's table, or, with none loaded, forgets what was owed, without the settings being opened.
TEST_F(KillSwitchWithTheDaemon, ASwitchOffOwedFromAnEarlierRunIsCarriedOutAtTheNextStart) {
    const helpertest::HelperDaemon::Options options{
        dir / "owed.sock", dir / "owed-rules", tools.nft, tools.systemctl, {}, {}, 0};
    zephhelper::FirewallManager::Configuration configuration;
    configuration.socketPath = options.socket;
    for (const bool loaded : {true, false}) {
        SCOPED_TRACE(loaded ? "its table loaded" : "no table loaded");
        std::optional<helpertest::HelperDaemon> helper(std::in_place, options);
        ASSERT_TRUE(helper->listening()) << helper->errors();
        zephhelper::FirewallManager first(configuration);
        first.setLogHandler(nullptr);
        first.setKillSwitchParameters({"10.0.0.1", 1194, "udp", "tun0"});
        if (loaded) {
            std::promise<bool> done;
            first.enableFirewall("", [&](bool made) { done.set_value(made); });
            ASSERT_TRUE(done.get_future().get());
        }
        ASSERT_EQ(table() != "", loaded);
        PreservedPreferences().setEnableIKS(true);
        // The start's question went unanswered: a kill switch of this user's may be loaded.
        KillSwitch::foundAtStart(std::nullopt, zephhelper::Unanswered::silent);
        model = makeModel(std::make_shared<HelperKillSwitchFirewall>(first));
        model->viewWillAppear();

        ::kill(helper->pid(), SIGKILL);
        ASSERT_TRUE(helper->waitForExit(std::chrono::seconds(10)));
        flip(false);
        EXPECT_EQ(model->helperStatusLabel.get(),
                  (GeneralModel::HelperLabel{t("helpertool.not.answering.state"),
                                             themeColorName::Error, true}));

        // Quit, then start again with the helper back.
        model.reset();
        KillSwitchOffRetry::stopForTesting();
        KillSwitch::resetForTesting();
        EXPECT_EQ(table() != "", loaded);
        helper.emplace(options);
        ASSERT_TRUE(helper->listening()) << helper->errors();
        zephhelper::FirewallManager second(configuration);
        second.setLogHandler(nullptr);
        const auto client = std::make_shared<HelperKillSwitchFirewall>(second);
        FirewallManagerProtocol::install(std::make_shared<HelperFirewallManager>(second));
        KillSwitchOffRetry::resume(executor);
        ASSERT_TRUE(executor->runUntil([] { return !KillSwitchOffRetry::waiting(); }));
        executor->runUntilIdle();
        EXPECT_EQ(table(), "");
        model = makeModel(client);
        model->viewWillAppear();
        EXPECT_FALSE(model->enableIKS.get());
        EXPECT_FALSE(model->helperStatusLabel.get());
        EXPECT_FALSE(KillSwitch::outstandingFailure());
        model.reset();
        FirewallManagerProtocol::install(
            std::make_shared<UnansweringFirewall>(zephhelper::Unanswered::silent));
    }
}

// A switch-off that root's program owes from an earlier run, while the kill switch loaded is a
// member's: the next start asks the helper to remove root's own only, so the member's table
// stays; what was owed is forgotten, the setting stays Off and nothing is told.
TEST_F(KillSwitchWithTheDaemon, AnOwedSwitchOffLeavesAnotherUsersKillSwitch) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "throwaway users need root";
    const testsupport::TempDir place("owned");
    fs::permissions(place.path(), fs::perms(0755));
    const helpertest::ThrowawayGroup group;
    const helpertest::ThrowawayUser member;
    ASSERT_TRUE(group.add(member));
    helpertest::HelperDaemon served(
        tools.servingGroup(place / "helper.sock", dir / "owned-rules", group.name()));
    ASSERT_TRUE(served.listening()) << served.errors();
    zephhelper::FirewallManager::Configuration configuration;
    configuration.socketPath = served.socket();
    configuration.clientGroup = group.name();
    const auto loaded = helpertest::outputAsUser(member, [&] {
        zephhelper::FirewallManager asking(configuration);
        asking.setLogHandler(nullptr);
        asking.setKillSwitchParameters({"10.0.0.1", 1194, "udp", "tun0"});
        std::promise<bool> done;
        asking.enableFirewall("", [&](bool made) { done.set_value(made); });
        helpertest::writeOutput(done.get_future().get() ? "on" : "not");
    });
    ASSERT_EQ(loaded, "on");
    const std::string theirs = table();
    ASSERT_NE(theirs, "");

    // Owed since an earlier run of root's program.
    PreservedPreferences().setEnableIKS(false);
    AppPreferences().setKillSwitchOffPending(true);
    zephhelper::FirewallManager roots(configuration);
    roots.setLogHandler(nullptr);
    const auto client = std::make_shared<HelperKillSwitchFirewall>(roots);
    FirewallManagerProtocol::install(std::make_shared<HelperFirewallManager>(roots));
    KillSwitchOffRetry::resume(executor);
    ASSERT_TRUE(executor->runUntil([] { return !KillSwitchOffRetry::waiting(); }));
    executor->runUntilIdle();
    EXPECT_EQ(table(), theirs);
    EXPECT_FALSE(AppPreferences().killSwitchOffPending());
    EXPECT_FALSE(KillSwitch::outstandingFailure());
    model = makeModel(client);
    model->viewWillAppear();
    EXPECT_FALSE(model->enableIKS.get());
    EXPECT_FALSE(model->helperStatusLabel.get());
    model.reset();
}

// The helper's socket closes every connection unanswered (as a helper installed before this
// version does with it) or takes requests and never answers: through the helper client, the
// lasting line tells the one from the other. A restart does not mend a refusal; switching the
// kill switch on installs the current helper.
TEST_F(KillSwitchSetting, AHelperThatRefusesThisVersionIsToldApartFromASilentOne) {
    using Unanswering = helpertest::StandInHelper::Unanswering;
    struct Row {
        Unanswering helper;
        const char* line;
        const char* stateLine;
        // Each question closed is asked once more, on a fresh connection.
        std::size_t connections;
        // Long where the refusal must come before it, however loaded the machine.
        std::chrono::milliseconds timeout;
    };
    const Row rows[] = {
        {Unanswering::refusing, "helpertool.refuses", "helpertool.refuses.state", 4,
         std::chrono::seconds(20)},
        {Unanswering::silent, "helpertool.not.answering", "helpertool.not.answering.state", 2,
         std::chrono::milliseconds(300)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const testsupport::TempDir dir{"stand-in"};
        const helpertest::StandInHelper helper(dir / "helper.sock", row.helper);
        zephhelper::FirewallManager::Configuration configuration;
        configuration.socketPath = dir / "helper.sock";
        configuration.timeout = row.timeout;
        configuration.clientGroup = helpertest::ownPrimaryGroup(); // a member: a close is a refusal
        zephhelper::FirewallManager manager(configuration);
        manager.setLogHandler(nullptr);
        model = makeModel(std::make_shared<HelperKillSwitchFirewall>(manager));
        PreservedPreferences().setEnableIKS(false);
        model->viewWillAppear();

        // On: no helper's files beside this program, so the installation fails.
        flip(true);
        EXPECT_FALSE(model->enableIKS.get());
        EXPECT_EQ(model->helperStatusLabel.get(),
                  (GeneralModel::HelperLabel{t(row.line), themeColorName::Error, true}));

        // Off: the rules may still be loaded (the start found this user's kill switch left on).
        PreservedPreferences().setEnableIKS(true);
        KillSwitch::foundAtStart(true, std::nullopt);
        model->viewWillAppear();
        flip(false);
        EXPECT_FALSE(model->enableIKS.get());
        EXPECT_EQ(model->helperStatusLabel.get(),
                  (GeneralModel::HelperLabel{t(row.stateLine), themeColorName::Error, true}));
        // helperStatus, then disableFirewall: nothing more is asked after it went unanswered.
        EXPECT_EQ(helper.connections(), row.connections);

        KillSwitchOffRetry::stopForTesting();
        KillSwitch::resetForTesting();
        model.reset();
    }
}
