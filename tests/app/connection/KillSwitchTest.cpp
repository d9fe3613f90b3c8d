#include "tests/app/connection/ConnectionTestSupport.h"

#include "app/account/AppDelegate.h"
#include "app/connection/AutoDialPrompt.h"
#include "app/connection/HelperComunicator.h"
#include "app/connection/HelperFirewallManager.h"
#include "app/connection/KillSwitch.h"
#include "app/connection/KillSwitchOffRetry.h"
#include "app/core/RecordingAlertPresenter.h"
#include "app/ui/main/ConnectionStateModel.h"
#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "tests/helpertool/support/HelperDaemon.h"

#include <gmock/gmock.h>

#include <csignal>
#include <deque>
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

// A switch-on the helper answered with a failure stays a failure, whatever is loaded: the helper
// is not asked the state, and the setting shows it off. Switching off failed and the helper still
// reports this user's kill switch up: the setting shows it on.
TEST_F(ConnectionTest, AFailingSwitchIsAnnouncedAndReported) {
    FailureRecorder failures;
    firewall->answer = false;
    firewall->queryAnswer = true;
    preservedPreferences.setEnableIKS(true);
    testing::internal::CaptureStdout();
    KillSwitch::enable();
    KillSwitch::disable();
    EXPECT_EQ(failures.await(2), (std::vector<Operation>{Operation::enable, Operation::disable}));
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::Not(testing::HasSubstr("as asked")));
    EXPECT_EQ(firewall->take(), (Lines{"enable", "disable", "query"}));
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
// question that would only wait as long again, until a later switch succeeds. Only while a kill
// switch of this user's may be loaded: with none switched on in this run, nothing is owed.
TEST_F(ConnectionTest, WithoutTheHelpersAnswerTheStateIsUnknownUntilALaterSuccess) {
    FailureRecorder failures;
    RecoveryCounter recovered;
    preservedPreferences.setEnableIKS(true);
    firewall->silent = true;
    KillSwitch::disable();
    executor->runUntilIdle();
    EXPECT_FALSE(appPreferences.killSwitchOffPending()) << "nothing of this user's was loaded";
    EXPECT_FALSE(KillSwitch::outstandingFailure());
    EXPECT_EQ(firewall->take(), Lines{"disable"});

    firewall->silent = false;
    KillSwitch::enable();
    firewall->silent = true;
    KillSwitch::disable();
    EXPECT_EQ(failures.await(1), std::vector<Operation>{Operation::disable});
    EXPECT_EQ(failures.firewallEnabled, std::vector<std::optional<bool>>{std::nullopt});
    EXPECT_EQ(failures.settingAtPost, std::vector<bool>{true});
    ASSERT_TRUE(KillSwitch::outstandingFailure());
    EXPECT_TRUE(KillSwitch::outstandingFailure()->owed());
    EXPECT_TRUE(appPreferences.killSwitchOffPending());

    // The helper back: a switch-on with no connection to hold it leaves the switch-off owed; the
    // next switch-off clears the failure and what was owed, once.
    firewall->silent = false;
    KillSwitch::enable();
    EXPECT_TRUE(appPreferences.killSwitchOffPending());
    KillSwitch::disable();
    EXPECT_FALSE(KillSwitch::outstandingFailure());
    EXPECT_FALSE(appPreferences.killSwitchOffPending());
    EXPECT_EQ(recovered.count, 1);
    KillSwitch::enable();
    EXPECT_EQ(recovered.count, 1);
    EXPECT_EQ(firewall->take(), (Lines{"enable", "disable", "enable", "disable", "enable"}));
}

// The quit's switch-off is owed from before it is sent until the helper carries it out, so a run
// that ends first leaves it to the next start; with no kill switch of this user's that may be
// loaded (the setting on is not one), nothing is owed.
TEST_F(ConnectionTest, TheQuitsSwitchOffIsOwedUntilTheHelperCarriesItOut) {
    int done = 0;
    firewall->silent = true;
    preservedPreferences.setEnableIKS(true);
    KillSwitch::switchOffAtQuit([&] { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_EQ(firewall->take(), Lines{"disable"});
    EXPECT_FALSE(appPreferences.killSwitchOffPending());

    firewall->silent = false;
    KillSwitch::enable();
    firewall->silent = true;
    KillSwitch::switchOffAtQuit([&] { ++done; });
    EXPECT_EQ(done, 2);
    EXPECT_EQ(firewall->take(), (Lines{"enable", "disable"}));
    EXPECT_TRUE(appPreferences.killSwitchOffPending());

    firewall->silent = false;
    KillSwitch::switchOffAtQuit([&] { ++done; });
    EXPECT_EQ(done, 3);
    EXPECT_EQ(firewall->take(), Lines{"disable"});
    EXPECT_FALSE(appPreferences.killSwitchOffPending());
    EXPECT_FALSE(KillSwitch::mayBeLoaded());
}

// The helper client as a queue the test works through, one request at a time in the order they
// were made, as its serial queue takes them: a request's turn comes when the test answers it,
// carried out or left unanswered past its deadline (a silent helper). A switch-off asked with
// `stillWanted` is checked when its turn comes, and one no longer wanted is not sent. `loaded`
// is this user's kill switch, as the helper's answers leave it.
class QueuedFirewall : public FirewallManagerProtocol {
public:
    void enableFirewall(const std::string&, Completion completion) override {
        push("enable", [this, completion](bool answered) {
            loaded = loaded || answered;
            completion(answered);
        });
    }
    void disableFirewall(Completion completion) override {
        switchOff([completion](SwitchOff result, auto) { completion(result == SwitchOff::done); },
                  false, {});
    }
    void helperStatus(Completion completion) override { push("status", completion); }
    void isAnyFirewallEnabled(Completion completion) override {
        push("query", [this, completion](bool answered) { completion(answered && loaded); });
    }
    void firewallState(std::function<void(std::optional<bool>)> completion) override {
        push("query", [this, completion](bool answered) {
            completion(answered ? std::optional(loaded) : std::nullopt);
        });
    }
    void switchOff(SwitchOffCompletion completion, bool ownOnly,
                   std::function<bool()> stillWanted) override {
        push(
            ownOnly ? "disable (own)" : "disable",
            [this, completion](bool answered) {
                loaded = loaded && !answered;
                completion(answered ? SwitchOff::done : SwitchOff::unanswered, why_);
            },
            std::move(stillWanted), [completion] { completion(SwitchOff::notSent, {}); });
    }
    std::optional<zephhelper::Unanswered> unanswered() const override { return why_; }

    // Takes the oldest request's turn: carried out (`answered`) or not answered in time. Returns
    // its name, with " (not sent)" when it was no longer wanted.
    std::string answerNext(bool answered) {
        if (requests_.empty())
            return "nothing waits";
        Request request = std::move(requests_.front());
        requests_.pop_front();
        if (request.stillWanted && !request.stillWanted()) {
            request.notSent();
            return request.name + " (not sent)";
        }
        why_ = answered ? std::nullopt : std::optional(zephhelper::Unanswered::silent);
        request.answer(answered);
        why_.reset();
        return request.name;
    }
    // The requests waiting for their turn.
    Lines waiting() const {
        Lines names;
        for (const auto& request : requests_)
            names.push_back(request.name);
        return names;
    }

    bool loaded = false;

private:
    struct Request {
        std::string name;
        std::function<void(bool)> answer;
        std::function<bool()> stillWanted;
        std::function<void()> notSent;
    };
    void push(std::string name, std::function<void(bool)> answer,
              std::function<bool()> stillWanted = {}, std::function<void()> notSent = {}) {
        requests_.push_back(
            {std::move(name), std::move(answer), std::move(stillWanted), std::move(notSent)});
    }

    std::deque<Request> requests_;
    std::optional<zephhelper::Unanswered> why_;
};

// The kill switch's owed switch-off against the connections that come after it, with the helper
// client's queue worked through by the test.
class OwedSwitchOffTest : public ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        FirewallManagerProtocol::install(queue);
        startEngine();
        executor->advance(300ms);
        preservedPreferences.setEnableIKS(true);
    }
    void TearDown() override {
        KillSwitchOffRetry::stopForTesting();
        ConnectionTest::TearDown();
    }

    // Connected with the kill switch, which the helper loads; then disconnected by hand while the
    // helper is silent: the switch-off is left unanswered.
    void connectedThenDisconnectedWhileTheHelperIsSilent() {
        connectToGermany();
        runUntilConnected();
        ASSERT_EQ(queue->answerNext(true), "enable");
        ASSERT_TRUE(queue->loaded);
        engine->disconnectVPN();
        executor->advance(disconnectTime);
        ASSERT_EQ(queue->waiting(), Lines{"disable"});
    }
    // Whether the bar, or anything else, is told that a switch-off is owed.
    bool owedSwitchOffTold() {
        const auto told = KillSwitch::outstandingFailure();
        return told && told->owed();
    }

    std::shared_ptr<QueuedFirewall> queue = std::make_shared<QueuedFirewall>();
    FailureRecorder failures;
};

// Connected again before the switch-off's deadline: the switch-on waits behind it. The switch-off
// goes unanswered and is owed, but held back while the new connection holds the kill switch: not
// told, and never asked for, however long the helper stays out of reach; the new connection's
// switch-on, once carried out, forgets it, and the kill switch stays loaded.
TEST_F(OwedSwitchOffTest, AnOwedSwitchOffNeverRemovesTheKillSwitchOfALaterConnection) {
    ASSERT_NO_FATAL_FAILURE(connectedThenDisconnectedWhileTheHelperIsSilent());
    connectToGermany();
    runUntilConnected();
    EXPECT_EQ(queue->waiting(), (Lines{"disable", "enable"}));

    EXPECT_EQ(queue->answerNext(false), "disable");
    executor->runUntilIdle();
    EXPECT_TRUE(appPreferences.killSwitchOffPending()) << "held back, not forgotten";
    EXPECT_FALSE(owedSwitchOffTold());
    for (int i = 0; i < 4; ++i)
        executor->advance(KillSwitch::recheckInterval);
    EXPECT_EQ(queue->waiting(), Lines{"enable"}) << "nothing asked for while connected";

    EXPECT_EQ(queue->answerNext(true), "enable");
    executor->advance(2 * KillSwitch::recheckInterval);
    EXPECT_FALSE(appPreferences.killSwitchOffPending());
    EXPECT_TRUE(queue->waiting().empty());
    EXPECT_TRUE(queue->loaded);
    EXPECT_FALSE(KillSwitch::outstandingFailure());
    EXPECT_EQ(failures.await(0), std::vector<Operation>{});
}

// The switch-on unanswered too: the failed switch-on is told (its state unknown), never an owed
// switch-off, and the switch-off stays owed for when nothing holds the kill switch any more.
TEST_F(OwedSwitchOffTest, ASwitchOnUnansweredTooIsToldAsAFailedSwitchOn) {
    ASSERT_NO_FATAL_FAILURE(connectedThenDisconnectedWhileTheHelperIsSilent());
    connectToGermany();
    runUntilConnected();
    EXPECT_EQ(queue->answerNext(false), "disable");
    EXPECT_EQ(queue->answerNext(false), "enable");
    executor->runUntilIdle();
    ASSERT_TRUE(KillSwitch::outstandingFailure());
    EXPECT_EQ(KillSwitch::outstandingFailure()->operation, Operation::enable);
    EXPECT_TRUE(KillSwitch::outstandingFailure()->stateUnknown());
    EXPECT_EQ(failures.await(1), std::vector<Operation>{Operation::enable});
    EXPECT_TRUE(appPreferences.killSwitchOffPending());

    // The helper answers again: its first answer tells this user's kill switch loaded, as the
    // switch-on asked, which ends the failure and what was owed.
    executor->advance(KillSwitch::recheckInterval);
    EXPECT_EQ(queue->waiting(), Lines{"query"});
    EXPECT_EQ(queue->answerNext(true), "query");
    executor->runUntilIdle();
    EXPECT_FALSE(KillSwitch::outstandingFailure());
    EXPECT_FALSE(appPreferences.killSwitchOffPending());
    EXPECT_TRUE(queue->loaded);
}

// A re-ask already waiting in the helper client's queue when a connection comes up is checked
// when its turn comes, and not sent: the connection's switch-on behind it is carried out, and
// the kill switch stays loaded.
TEST_F(OwedSwitchOffTest, AReAskWaitingWhenAConnectionComesUpIsNotSent) {
    ASSERT_NO_FATAL_FAILURE(connectedThenDisconnectedWhileTheHelperIsSilent());
    EXPECT_EQ(queue->answerNext(false), "disable");
    executor->runUntilIdle();
    EXPECT_TRUE(owedSwitchOffTold()) << "nothing holds it back";
    executor->advance(KillSwitch::recheckInterval);
    EXPECT_EQ(queue->waiting(), Lines{"disable (own)"});

    connectToGermany();
    runUntilConnected();
    EXPECT_FALSE(owedSwitchOffTold()) << "connected: the bar does not say it";
    EXPECT_EQ(queue->waiting(), (Lines{"disable (own)", "enable"}));
    EXPECT_EQ(queue->answerNext(true), "disable (own) (not sent)");
    EXPECT_EQ(queue->answerNext(true), "enable");
    executor->advance(2 * KillSwitch::recheckInterval);
    EXPECT_TRUE(queue->loaded);
    EXPECT_TRUE(queue->waiting().empty());
    EXPECT_FALSE(appPreferences.killSwitchOffPending());
}

// A connect that fails while a switch-off is owed: held back while it dials, also when the
// kill switch is loaded again before a dial to another port (which does not end what is owed:
// no connection came up), asked for at once when the dials have failed, and carried out when the
// helper answers.
TEST_F(OwedSwitchOffTest, AConnectThatFailsLeavesTheSwitchOffOwedAndAskedForAtOnce) {
    ASSERT_NO_FATAL_FAILURE(connectedThenDisconnectedWhileTheHelperIsSilent());
    EXPECT_EQ(queue->answerNext(false), "disable");
    executor->runUntilIdle();
    engine->setWillDialHandler(&KillSwitch::admitServer); // as the program does
    for (int i = 0; i < 4; ++i)
        engine->testControl().failNextDial(5030);
    connectToGermany();
    executor->advance(findTime);
    ASSERT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::connecting);
    Lines asked;
    for (int step = 0; step < 40; ++step) {
        executor->advance(dialTime);
        if (engine->getCurrentVPNStatus() == zephsdk::ZephVPNState::disconnected)
            break;
        EXPECT_FALSE(owedSwitchOffTold()) << "not told while it dials";
        while (!queue->waiting().empty())
            asked.push_back(queue->answerNext(true));
    }
    ASSERT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
    EXPECT_EQ(std::ranges::count(asked, "disable (own)"), 0) << "held back while it dials";
    EXPECT_GE(std::ranges::count(asked, "enable"), 1) << "loaded again for another port";
    EXPECT_TRUE(appPreferences.killSwitchOffPending());
    executor->runUntilIdle();
    EXPECT_EQ(queue->waiting(), Lines{"disable (own)"});
    EXPECT_EQ(queue->answerNext(true), "disable (own)");
    executor->runUntilIdle();
    EXPECT_FALSE(queue->loaded);
    EXPECT_FALSE(appPreferences.killSwitchOffPending());
    EXPECT_FALSE(KillSwitch::outstandingFailure());
}

// What a page made at some moment shows of the kill switch, as the dashboard's bar and the
// settings' line follow it: what is told when it is made, then each failure posted, until a
// recovery takes it down.
class ShownMessage {
public:
    ShownMessage() : shown_(KillSwitch::outstandingFailure()) {
        failed_ = platform::NotificationCenter::defaultCenter().addObserver(
            KillSwitchFailure::notificationName, [this](const platform::Notification& n) {
                if (const auto* failure = n.objectAs<KillSwitchFailure>())
                    shown_ = *failure;
            });
        recovered_ = platform::NotificationCenter::defaultCenter().addObserver(
            KillSwitchFailure::recoveredNotificationName,
            [this](const platform::Notification&) { shown_.reset(); });
    }
    bool owedSwitchOff() const { return shown_ && shown_->owed(); }
    const std::optional<KillSwitchFailure>& shown() const { return shown_; }

private:
    std::optional<KillSwitchFailure> shown_;
    platform::ObserverToken failed_, recovered_;
};

// The owed switch-off is told whenever nothing holds it back, and only then: not while a connect
// dials, again at once when that connect fails (the helper still silent), and still after its
// re-ask goes unanswered.
TEST_F(OwedSwitchOffTest, AFailedConnectTellsTheOwedSwitchOffAgain) {
    ASSERT_NO_FATAL_FAILURE(connectedThenDisconnectedWhileTheHelperIsSilent());
    EXPECT_EQ(queue->answerNext(false), "disable");
    executor->runUntilIdle();
    const ShownMessage bar;
    ASSERT_TRUE(bar.owedSwitchOff());

    for (int i = 0; i < 4; ++i)
        engine->testControl().failNextDial(5030);
    connectToGermany();
    executor->advance(findTime);
    for (int step = 0; step < 40; ++step) {
        if (engine->getCurrentVPNStatus() == zephsdk::ZephVPNState::disconnected)
            break;
        EXPECT_FALSE(bar.owedSwitchOff()) << "told while it dials";
        executor->advance(dialTime);
    }
    ASSERT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
    executor->runUntilIdle();
    EXPECT_TRUE(bar.owedSwitchOff()) << "not told again once the connect failed";
    EXPECT_EQ(queue->waiting(), Lines{"disable (own)"});
    EXPECT_EQ(queue->answerNext(false), "disable (own)");
    executor->advance(KillSwitch::recheckInterval);
    EXPECT_TRUE(bar.owedSwitchOff());
    EXPECT_EQ(queue->waiting(), Lines{"disable (own)"});
}

// A switch-off owed since an earlier run, the helper silent: the start tells it; a connect with
// the kill switch holds it back, so nothing of it shows while connected (the connection's
// switch-on unanswered too is told as such); the disconnect tells it again.
TEST_F(OwedSwitchOffTest, AStartWithASwitchOffOwedTellsNothingOfItWhileConnected) {
    appPreferences.setKillSwitchOffPending(true);
    const ShownMessage page; // made with the first window, before the start asks the helper
    KillSwitchOffRetry::resume(executor);
    executor->runUntilIdle();
    EXPECT_TRUE(page.owedSwitchOff());
    EXPECT_EQ(queue->answerNext(false), "disable (own)");
    executor->runUntilIdle();
    EXPECT_TRUE(page.owedSwitchOff());

    connectToGermany();
    executor->advance(findTime);
    EXPECT_FALSE(page.owedSwitchOff()) << "told while it connects";
    executor->advance(dialTime);
    ASSERT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::connected);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(page.owedSwitchOff()) << "told while connected";
        EXPECT_EQ(queue->waiting(), Lines{"enable"}) << "asked for while connected";
        executor->advance(KillSwitch::recheckInterval);
    }
    EXPECT_EQ(queue->answerNext(false), "enable");
    executor->runUntilIdle();
    ASSERT_TRUE(page.shown());
    EXPECT_EQ(page.shown()->operation, Operation::enable);
    EXPECT_TRUE(page.shown()->stateUnknown());

    engine->disconnectVPN();
    executor->advance(disconnectTime);
    EXPECT_EQ(queue->answerNext(false), "disable");
    executor->runUntilIdle();
    EXPECT_TRUE(page.owedSwitchOff());
    EXPECT_TRUE(appPreferences.killSwitchOffPending());
}

// Dropped with the kill switch, then switched off in the settings while the helper is silent:
// a dropped connection does not hold a kill switch whose setting is off, so the switch-off is
// told, asked for again and carried out when the helper answers; nothing is owed after.
TEST_F(OwedSwitchOffTest, TheSettingsOffAfterADropIsCarriedOutWhenTheHelperAnswers) {
    preservedPreferences.setAutoReconnectOnConnectionDrop(false);
    engine->testControl().dropConnectionAfter(5s);
    connectToGermany();
    runUntilConnected();
    ASSERT_EQ(queue->answerNext(true), "enable");
    executor->advance(5s);
    ASSERT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
    ASSERT_TRUE(KillSwitch::engaged());

    // What the settings' Off does, its switch-off unanswered.
    preservedPreferences.setEnableIKS(false);
    ASSERT_TRUE(KillSwitch::settingTurnedOff());
    KillSwitch::oweSwitchOff(KillSwitchFailure::Cause::didNotAnswer);
    executor->runUntilIdle();
    const ShownMessage bar;
    EXPECT_TRUE(bar.owedSwitchOff());
    executor->advance(KillSwitch::recheckInterval);
    EXPECT_EQ(queue->waiting(), Lines{"disable (own)"});
    EXPECT_EQ(queue->answerNext(true), "disable (own)");
    executor->runUntilIdle();
    EXPECT_FALSE(queue->loaded);
    EXPECT_FALSE(appPreferences.killSwitchOffPending());
    EXPECT_FALSE(bar.shown());
    EXPECT_FALSE(preservedPreferences.enableIKS());
}

// A switch-on the helper did not answer, and a state answer that finds none loaded before that
// switch-on is carried out: while its connection holds the kill switch, the switch-on is asked
// again and judged by its own answer; the setting stays On throughout.
TEST_F(OwedSwitchOffTest, AStateAnswerBeforeTheSwitchOnIsCarriedOutLeavesTheSettingOn) {
    connectToGermany();
    runUntilConnected();
    EXPECT_EQ(queue->answerNext(false), "enable");
    executor->runUntilIdle();
    EXPECT_EQ(failures.await(1), std::vector<Operation>{Operation::enable});
    executor->advance(KillSwitch::recheckInterval);
    EXPECT_EQ(queue->answerNext(true), "query");
    executor->runUntilIdle();
    EXPECT_TRUE(preservedPreferences.enableIKS());
    EXPECT_EQ(queue->waiting(), Lines{"enable"});
    EXPECT_EQ(queue->answerNext(true), "enable");
    executor->runUntilIdle();
    EXPECT_TRUE(queue->loaded);
    EXPECT_TRUE(preservedPreferences.enableIKS());
    EXPECT_FALSE(KillSwitch::outstandingFailure());
    EXPECT_EQ(failures.await(1), std::vector<Operation>{Operation::enable}) << "told once";
}

// A change of location keeps the kill switch: the replaced connection does not switch it off, and
// its rules are loaded again for the new server before the dial. Only when the change ends
// without a connection (its dials fail, or it is cancelled) is it switched off.
TEST_F(ConnectionTest, AChangeOfLocationKeepsTheKillSwitch) {
    enum class Ends { connected, dialsFail, cancelled };
    for (const Ends ends : {Ends::connected, Ends::dialsFail, Ends::cancelled}) {
        SCOPED_TRACE(static_cast<int>(ends));
        startEngine();
        executor->advance(300ms);
        engine->setWillDialHandler(&KillSwitch::admitServer); // as the program does
        preservedPreferences.setEnableIKS(true);
        connectToGermany();
        runUntilConnected();
        firewall->take();

        if (ends == Ends::dialsFail)
            for (int i = 0; i < 4; ++i)
                engine->testControl().failNextDial(5030);
        connectTo("FR", "France", false);
        executor->advance(findTime);
        EXPECT_EQ(firewall->take(), (Lines{"query", "enable"})) << "loaded again before the dial";
        EXPECT_EQ(firewall->killSwitchParameters().serverAddress, "10.0.0.21");
        if (ends == Ends::cancelled)
            engine->cancelVPN();
        int switchOffs = 0;
        for (int step = 0; step < 40; ++step) {
            if (engine->getCurrentVPNStatus() != zephsdk::ZephVPNState::connecting)
                break;
            executor->advance(dialTime);
            const bool dialling =
                engine->getCurrentVPNStatus() == zephsdk::ZephVPNState::connecting;
            for (const auto& call : firewall->take())
                if (call == "disable") {
                    ++switchOffs;
                    EXPECT_FALSE(dialling) << "switched off while the change dials";
                }
        }
        executor->runUntilIdle();
        switchOffs += static_cast<int>(std::ranges::count(firewall->take(), "disable"));
        const bool connected = engine->getCurrentVPNStatus() == zephsdk::ZephVPNState::connected;
        EXPECT_EQ(connected, ends == Ends::connected);
        EXPECT_EQ(switchOffs, connected ? 0 : 1);
        EXPECT_EQ(KillSwitch::engaged(), connected);
        if (connected) {
            engine->disconnectVPN();
            executor->advance(disconnectTime);
        }
        KillSwitch::resetForTesting();
        firewall->take();
    }
}

// The desktop notice of a disconnection is true either way: while the kill switch goes on
// blocking traffic (a drop, with or without a reconnect; a change of location) it says so, and
// "no longer private" only where traffic leaves unprotected.
TEST_F(ConnectionTest, TheDisconnectNoticeSaysWhetherTheKillSwitchGoesOnBlocking) {
    enum class End { drop, byHand, changeOfLocation };
    struct Case {
        const char* name;
        End end;
        bool killSwitch;
        bool autoReconnect;
        const char* notice;
    };
    const char* blocked = "zeph.disconnected-notification.kill-switch.message";
    const char* unprotected = "zeph.disconnected-notification.message";
    const Case cases[] = {
        {"drop, kill switch, no reconnect", End::drop, true, false, blocked},
        {"drop, no kill switch", End::drop, false, false, unprotected},
        {"drop, kill switch, reconnect", End::drop, true, true, blocked},
        {"by hand, kill switch", End::byHand, true, true, unprotected},
        {"change of location, kill switch", End::changeOfLocation, true, true, blocked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startEngine();
        executor->advance(300ms);
        preservedPreferences.setEnableIKS(c.killSwitch);
        preservedPreferences.setAutoReconnectOnConnectionDrop(c.autoReconnect);
        ConnectionStateModel stateModel;
        Lines notices;
        stateModel.notify = [&](const std::string& message) { notices.push_back(message); };
        if (c.end == End::drop)
            engine->testControl().dropConnectionAfter(5s);
        connectToGermany();
        runUntilConnected();
        notices.clear();
        switch (c.end) {
        case End::drop:
            executor->advance(5s);
            break;
        case End::byHand:
            engine->disconnectVPN();
            executor->advance(disconnectTime);
            break;
        case End::changeOfLocation:
            connectTo("FR", "France", false);
            executor->advance(findTime);
            break;
        }
        executor->runUntilIdle();
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.front(), c.notice);
        if (engine->getCurrentVPNStatus() != zephsdk::ZephVPNState::disconnected) {
            executor->advance(findTime + dialTime);
            engine->disconnectVPN();
            executor->advance(disconnectTime);
        }
        KillSwitch::resetForTesting();
        firewall->take();
    }
}

// Nothing of this user's can be loaded where every switch-on was refused (the helper closes the
// connection: this user is not a member, or it refuses this version): the switch-on is told as a
// failed one with its cause, the setting shows the switch off, and the disconnect's switch-off,
// refused too, owes nothing.
TEST_F(ConnectionTest, ARefusedSwitchOnOwesNothing) {
    for (const auto refusal :
         {zephhelper::Unanswered::notMember, zephhelper::Unanswered::refuses}) {
        SCOPED_TRACE(static_cast<int>(refusal));
        FailureRecorder failures;
        firewall->refusal = refusal;
        preservedPreferences.setEnableIKS(true);
        KillSwitch::enable();
        EXPECT_EQ(failures.await(1), std::vector<Operation>{Operation::enable});
        EXPECT_EQ(failures.firewallEnabled, std::vector<std::optional<bool>>{false});
        ASSERT_TRUE(KillSwitch::outstandingFailure());
        EXPECT_EQ(KillSwitch::outstandingFailure()->cause, KillSwitchFailure::causeOf(refusal));
        EXPECT_FALSE(preservedPreferences.enableIKS());
        KillSwitch::disable();
        KillSwitch::switchOffAtQuit([] {});
        KillSwitch::oweUnansweredSwitchOffs();
        executor->runUntilIdle();
        EXPECT_FALSE(appPreferences.killSwitchOffPending());
        EXPECT_FALSE(KillSwitch::mayBeLoaded());
        EXPECT_EQ(firewall->take(), (Lines{"enable", "disable", "disable"})) << "no question";
        KillSwitch::resetForTesting();
    }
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
