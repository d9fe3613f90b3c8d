/*
 * Shows alerts through a recording presenter, answers each with a chosen response and checks what
 * the answer caused. The effects land in recorders kept by the fixture: opened pages and launches
 * in the workspace, events in the tracking, quit calls in the application, and flags in the
 * preferences. An alert has to be shown before a response is pressed, since the press goes to the
 * alert shown last. The recorders keep growing within a test, so tests that loop either clear them
 * or expect the sum.
 */
#include "app/account/ApplicationTerminating.h"
#include "app/connection/ConnectionInfo.h"
#include "app/core/TextFieldAccessory.h"
#include "app/core/URLComponents.h"
#include "app/ui/settings/PromptAlert.h"
#include "app/ui/settings/SettingsAlert.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/app/ui/settings/CatalogueTestSupport.h"

#include <fstream>
#include <sys/stat.h>

using namespace alerttest;
using platform::json::Json;

namespace {

// The application delegate's side of a quit, as a recorder.
class RecordingApplication : public ApplicationTerminating {
public:
    // The flag is written out as text so that it shares one list with terminate(), which lets a
    // test compare the order of the two calls.
    void setForceQuit(bool forceQuit) override {
        calls.push_back(forceQuit ? "forceQuit true" : "forceQuit false");
    }
    void terminate() override { calls.push_back("terminate"); }
    std::vector<std::string> calls;
};

class PromptAlertsTest : public CatalogueTest {
protected:
    // The base set-up runs first, as signing in and the recorders build on it. With the recorder
    // installed, a relaunch only notes its quit calls and the test process keeps running.
    void SetUp() override {
        CatalogueTest::SetUp();
        signIn();
        ApplicationTerminating::install(application);
    }
    // The recorder is taken out before the base fixture is torn down, so the next test doesn't
    // find this one's application still installed.
    void TearDown() override {
        ApplicationTerminating::install(nullptr);
        CatalogueTest::TearDown();
    }

    std::shared_ptr<RecordingApplication> application = std::make_shared<RecordingApplication>();
};

TEST_F(PromptAlertsTest, EachBuilderShowsItsTextsStyleButtonsAndWindow) {
    // show is a function, so each alert is built only when the loop reaches its row. The look
    // beside it is computed at once, when the table is made, in the language set at that moment.
    struct Row {
        const char* name;
        std::function<void()> show;
        Look look;
    };
    const auto informational = AlertStyle::Informational;
    // The order of the rows matters: the checks after the loop read presented[2] as the ticket
    // alert and presented[6] as the kill-switch notice. A row inserted above them shifts both
    // numbers. Rows that leave out the last members of Look are compared with its defaults.
    const Row rows[] = {
        {"rate on store",
         [] { PromptAlert().showRateOnStore(true, PreservedPreferences(), EventTracker()); },
         {t("alert.rate.on.store.title"),
          t("alert.rate.on.store.message"),
          informational,
          {t("alert.rate.on.store.button.one"), t("alert.rate.on.store.button.two")}}},
        {"refer a friend",
         [] { PromptAlert().showReferAFriend(PreservedPreferences(), User(), EventTracker()); },
         {t("alert.refer.a.friend.title"),
          t("alert.refer.a.friend.message"),
          informational,
          {t("alert.refer.a.friend.button.one"), t("alert.refer.a.friend.button.two")}}},
        {"ticket",
         [] { PromptAlert().showTicketSubmitted("48213", User()); },
         {t("submit.ticket.popup.title"),
          Localization::localizedFormat("submit.ticket.popup.message %@", {"48213"}),
          informational,
          {"View ticket", "OK"}}},
        {"request location",
         [] { PromptAlert().showRequestLocation("Lima", "none", {}); },
         {t("request.location.alert.title"),
          "",
          informational,
          {t("request.location.alert.button.one"), t("request.location.alert.button.two")},
          WindowId{1},
          true}},
        {"runtime support",
         [] { PromptAlert().showRuntimeSupport(); },
         {t("runtime.support.alert.title"),
          t("runtime.support.alert.message"),
          informational,
          {"Download now", "Cancel"}}},
        {"clear preferences",
         [] { SettingsAlert().showClearPreferences(PreservedPreferences(), settingsWindow); },
         {t("clear.preference.alert.title"),
          t("clear.preference.alert.message"),
          AlertStyle::Warning,
          {t("clear.preference.alert.button.one"), t("clear.preference.alert.button.two")},
          settingsWindow}},
        {"kill switch cannot change",
         [] { SettingsAlert().showKillSwitchCannotChange(settingsWindow); },
         {t("alert.iks.cannot.change.title"),
          t("alert.iks.cannot.change.message"),
          informational,
          {},
          settingsWindow}},
        {"automatic protocol",
         [] { SettingsAlert().showAutomaticProtocolDisable(settingsWindow, [](bool) {}); },
         {t("automatic.disable.alert.heading"),
          t("automatic.disable.alert.message"),
          AlertStyle::Warning,
          {t("automatic.disable.alert.button.one"), t("automatic.disable.alert.button.two")},
          settingsWindow}},
        {"change language",
         [] { SettingsAlert().showChangeLanguage(settingsWindow); },
         {t("setting.change.language.alert.title"),
          t("setting.change.language.alert.message"),
          informational,
          {t("setting.change.language.alert.button.one"),
           t("setting.change.language.alert.button.two")},
          settingsWindow}},
        {"desired outcome",
         [] {
             PromptAlert().showDesiredOutcome(ConnectionInfo{}, PreservedPreferences(),
                                              AppPreferences(), EventTracker(), [](bool) {});
         },
         {"",
          t("alert.desired.outcome.message"),
          informational,
          {t("alert.desired.outcome.button.one"), t("alert.desired.outcome.button.two")}}},
    };
    // Each alert is answered before the next one is shown. The second button opens no page and
    // quits nothing in any of these alerts, which the two empty checks at the end confirm for the
    // whole table.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.show();
        EXPECT_EQ(lookOf(presenter->last()), row.look);
        presenter->press(AlertResponse::secondButton);
    }
    // The table formats the expected message with the same call as the alert might, so both sides
    // would agree even if the number never got in. This looks for the ticket id itself.
    EXPECT_NE(presenter->presented[2].alert.informativeText.find("48213"), std::string::npos);
    // The table compares looked-up texts with looked-up texts, so a key that came back as its own
    // text would pass there. This rules that out for the title.
    EXPECT_NE(t("runtime.support.alert.title"), "runtime.support.alert.title"); // written
    EXPECT_FALSE(presenter->presented[6].completion); // the kill-switch notice has no handler
    EXPECT_TRUE(workspace->openedURLs.empty());
    EXPECT_TRUE(application->calls.empty());
}

// The short button words ("View ticket", "Download now", "Proceed", "Cancel", "OK") read in the
// user's language as the other texts do, the default button of an alert without buttons too.
TEST_F(PromptAlertsTest, ButtonWordsReadInTheUsersLanguage) {
    // The expected words are written out here and not looked up, so a missing translation can't
    // match itself.
    struct Row {
        const char* name;
        std::function<void()> show;
        std::vector<std::string> german;
        std::vector<std::string> french;
    };
    const Row rows[] = {
        {"ticket",
         [] { PromptAlert().showTicketSubmitted("48213", User()); },
         {"Ticket ansehen", "OK"},
         {"Voir le ticket", "OK"}},
        {"runtime support",
         [] { PromptAlert().showRuntimeSupport(); },
         {"Jetzt herunterladen", "Abbrechen"},
         {"Télécharger maintenant", "Annuler"}},
        {"not migrated",
         [] {
             AccountAlert().showUserNotMigratedToEmail(
                 "old-name", "u-1", true, AccountAlert::LoginVia::email, EventTracker());
         },
         {"Fortfahren", "Abbrechen"},
         {"Continuer", "Annuler"}},
        {"link not opened",
         [] { PromptAlert().showLinkNotOpened("https://www.velmora.test/", {}); },
         {"Link kopieren", "OK"},
         {"Copier le lien", "OK"}},
        {"message", [] { Alert().showMessage("Titel", "Text"); }, {"OK"}, {"OK"}},
        {"no buttons", [] { Alert().showDataStoreUpgraded(); }, {"OK"}, {"OK"}},
    };
    // The language is switched within the running process, and the alerts are shown after the
    // switch, so their words have to follow the setting at the time of showing.
    for (const char* language : {"de", "fr"}) {
        platform::UserDefaults::standard().set("AppleLanguages",
                                               platform::DefaultsArray{std::string(language)});
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(language) + " " + row.name);
            row.show();
            // shownButtons() gives "OK" for an alert that sets no buttons, which is what the last
            // row needs. The language is a char pointer, so it is wrapped in a string_view to
            // compare the text and not the address.
            EXPECT_EQ(presenter->last().alert.shownButtons(),
                      std::string_view(language) == "de" ? row.german : row.french);
            presenter->press(AlertResponse::secondButton);
        }
    }
}

TEST_F(PromptAlertsTest, RatingAndReferralFlagsAreSetOnlyByTheirFirstButtons) {
    struct Row {
        const char* name;
        std::function<void()> show;
        // The flag is read through a function, so each check sees the stored value at that moment
        // and not the one from when the table was built.
        std::function<bool()> flag;
        const char* event;
        Json first, second;
        std::string page;
    };
    const Row rows[] = {
        {"rate on store, pop-up",
         [] { PromptAlert().showRateOnStore(true, PreservedPreferences(), EventTracker()); },
         [] { return PreservedPreferences().ratedOnStore(); },
         "app_store_rating",
         {{"action", "Rate 5 Stars"}, {"prompt-type", "popup"}},
         {{"action", "Remind Later"}, {"prompt-type", "popup"}},
         "https://www.velmora.test/applinks/trustpilot?"},
        {"rate on store, in session",
         [] { PromptAlert().showRateOnStore(false, PreservedPreferences(), EventTracker()); },
         [] { return PreservedPreferences().ratedOnStore(); },
         "app_store_rating",
         {{"action", "Rate 5 Stars"}, {"prompt-type", "in-session"}},
         {{"action", "Remind Later"}, {"prompt-type", "in-session"}},
         "https://www.velmora.test/applinks/trustpilot?"},
        {"refer a friend",
         [] { PromptAlert().showReferAFriend(PreservedPreferences(), User(), EventTracker()); },
         [] { return PreservedPreferences().referredAFriend(); },
         "app_refer_a_friend",
         {{"referred", true}},
         {{"referred", false}},
         memberArea(AppLink::invite)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Two rows share the rating flag. Without this reset the first row would leave it true,
        // and the second row's check that it is still false would fail. The events and pages are
        // cleared for the same reason.
        PreservedPreferences().setRatedOnStore(false);
        PreservedPreferences().setReferredAFriend(false);
        tracking->sent.clear();
        workspace->openedURLs.clear();
        // The alert is shown twice without the first button: once declined, once ended from
        // outside. Only the declined one leaves an event, so two showings give one entry.
        for (int response : {AlertResponse::secondButton, AlertResponse::stop}) {
            row.show();
            presenter->press(response);
        }
        EXPECT_FALSE(row.flag());
        EXPECT_EQ(events(row.event), std::vector<Json>{row.second}); // -1000 records nothing
        EXPECT_TRUE(workspace->openedURLs.empty());

        // The third showing adds to the record of the first two, so the events now read declined,
        // then accepted, and the single page opened belongs to this press.
        row.show();
        presenter->press(AlertResponse::firstButton);
        EXPECT_TRUE(row.flag());
        EXPECT_EQ(events(row.event), (std::vector<Json>{row.second, row.first}));
        ASSERT_EQ(workspace->openedURLs.size(), 1u);
        // Only the beginning is compared, because the link goes on with query items after the
        // page. The whole address is printed on failure.
        EXPECT_TRUE(workspace->openedURLs[0].starts_with(row.page)) << workspace->openedURLs[0];
    }
}

TEST_F(PromptAlertsTest, DesiredOutcomeRatesTheConnectionOverTheConnectedProperties) {
    // Each stored property plays a part: "stale" has to be replaced by the prompt's own type, the
    // address is replaced only in the rating, and "UDP" survives in both events because nothing
    // else supplies a protocol.
    AppPreferences().setAnalyticsConnectedProperties(
        {{"server_ip", "10.0.0.1"}, {"type", "stale"}, {"protocol", "UDP"}});
    ConnectionInfo info;
    info.connectedIp = "203.0.113.7";
    info.selectedProtocol = "Automatic"; // no DNS, no dialled protocol
    std::vector<bool> answers;
    // The completion writes to answers by reference, so the list collects the results of all
    // showings in order.
    const auto show = [&] {
        PromptAlert().showDesiredOutcome(info, PreservedPreferences(), AppPreferences(),
                                         EventTracker(),
                                         [&](bool good) { answers.push_back(good); });
    };

    show();
    EXPECT_EQ(events("app_view_session_prompt"),
              (std::vector<Json>{{{"server_ip", "10.0.0.1"},
                                  {"type", "DO"},
                                  {"protocol", "UDP"},
                                  {"prompt-type", "in-session"}}}));
    presenter->press(AlertResponse::stop); // ended from outside: no answer, no rating
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(events("app_rate_session").empty());

    // The bad answer goes first on purpose. The second round then finds the flag still false,
    // which shows that a bad rating doesn't set it; only the good one that follows does.
    for (int response : {AlertResponse::secondButton, AlertResponse::firstButton}) {
        show();
        EXPECT_FALSE(PreservedPreferences().desiredOutcomeAchieved());
        presenter->press(response);
    }
    EXPECT_TRUE(PreservedPreferences().desiredOutcomeAchieved());
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    Json rating{
        {"server_ip", "203.0.113.7"}, {"server_dns", ""}, {"selected_protocol_name", "Automatic"},
        {"dialed_protocol_name", ""}, {"type", "DO"},     {"prompt-type", "popup"},
        {"protocol", "UDP"},          {"rating", "bad"}};
    Json good = rating;
    good["rating"] = "good";
    // Three showings give two ratings, since the one ended from outside sent none.
    EXPECT_EQ(events("app_rate_session"), (std::vector<Json>{rating, good}));
}

TEST_F(PromptAlertsTest, TicketPageGetsTheTicketIdAfterItsQueryItems) {
    PromptAlert().showTicketSubmitted("48213", User());
    presenter->press(AlertResponse::firstButton);
    ASSERT_EQ(workspace->openedURLs.size(), 1u);
    // The opened page and the plain ticket page are both taken apart, so the query items can be
    // compared one by one and not as one long string.
    const auto opened = URLComponents::parse(workspace->openedURLs[0]);
    const auto page = URLComponents::parse(memberArea(AppLink::ticketDetails));
    // Both results are dereferenced below, so the test has to stop here if either address didn't
    // parse.
    ASSERT_TRUE(opened && page);
    // The id is appended last, and the lists are compared in order, so a ticket id placed before
    // the page's own items would fail.
    auto expected = *page->queryItems();
    expected.push_back({"ticketid", "48213"});
    EXPECT_EQ(*opened->queryItems(), expected);
    EXPECT_EQ(opened->percentEncodedPath(), page->percentEncodedPath());
}

TEST_F(PromptAlertsTest, RequestLocationRecordsTheCommentAsPressedAndAlwaysCompletes) {
    int completions = 0;
    PromptAlert().showRequestLocation("Lima", "Streaming, P2P", [&] { ++completions; });
    // The alert holds its accessory as a general view. The cast gives null for any other kind of
    // view, and the assertion below stops the test before the field is used.
    auto field =
        std::dynamic_pointer_cast<TextFieldAccessory>(presenter->last().alert.accessoryView);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholder, t("request.location.alert.comment.field.placeholder"));
    EXPECT_EQ(field->width, 275);
    EXPECT_EQ(field->height, 50);
    // The text is entered after the alert was shown, so the handler has to read the field when the
    // button is pressed and not when the alert is built.
    field->stringValue = "Peru, please";
    presenter->press(AlertResponse::firstButton);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(events("app_submit_request_location_comments"),
              (std::vector<Json>{{{"search_bar_content", "Lima"},
                                  {"search_filter", "Streaming, P2P"},
                                  {"comments", "Peru, please"}}}));

    // Declining and ending from outside still run the completion, which brings the count from 1 to
    // 3, but they add no event, so the one from the first button stays alone.
    for (int response : {AlertResponse::secondButton, AlertResponse::stop}) {
        PromptAlert().showRequestLocation("Lima", "none", [&] { ++completions; });
        presenter->press(response);
    }
    EXPECT_EQ(completions, 3);
    EXPECT_EQ(events("app_submit_request_location_comments").size(), 1u);
}

TEST_F(PromptAlertsTest, RuntimeSupportOpensTheVendorsPageWithoutLinkParameters) {
    PromptAlert().showRuntimeSupport();
    presenter->press(AlertResponse::firstButton);
    // The whole address is compared, unlike the prefix check for the rating pages, so a query item
    // added to it would fail.
    EXPECT_EQ(workspace->openedURLs,
              std::vector<std::string>{"https://support.system.test/kb/dl1998"});
}

TEST_F(PromptAlertsTest, SettingsConfirmations) {
    // Clear preferences: only the first button clears.
    PreservedPreferences().setEnablePing(true);
    // The recorder listens from before the declined alert, so the single notice expected at the
    // end also shows that declining sent none.
    storetest::Recorder refreshed("PreferencesRefreshed");
    SettingsAlert().showClearPreferences(PreservedPreferences(), settingsWindow);
    presenter->press(AlertResponse::secondButton);
    EXPECT_TRUE(PreservedPreferences().enablePing());
    SettingsAlert().showClearPreferences(PreservedPreferences(), settingsWindow);
    presenter->press(AlertResponse::firstButton);
    // Clearing is seen by the ping setting falling back from the true stored above to false.
    EXPECT_FALSE(PreservedPreferences().enablePing());
    EXPECT_EQ(refreshed.received.size(), 1u);

    // Automatic protocol: the completion gets an answer for every result.
    std::vector<bool> answers;
    // Being ended from outside counts as a no here and is reported as false. The desired-outcome
    // alert differs: there the same response gives no answer at all.
    for (int response :
         {AlertResponse::firstButton, AlertResponse::secondButton, AlertResponse::stop}) {
        SettingsAlert().showAutomaticProtocolDisable(
            settingsWindow, [&](bool disable) { answers.push_back(disable); });
        presenter->press(response);
    }
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
}

TEST_F(PromptAlertsTest, ChangeLanguageRelaunchesOnlyOnItsFirstButton) {
    SettingsAlert().showChangeLanguage(settingsWindow);
    presenter->press(AlertResponse::secondButton);
    EXPECT_TRUE(workspace->launches.empty());
    EXPECT_TRUE(application->calls.empty());

    SettingsAlert().showChangeLanguage(settingsWindow);
    presenter->press(AlertResponse::firstButton);
    ASSERT_EQ(workspace->launches.size(), 1u);
    // On Linux this link names the executable of the running process, here the test program, so
    // the relaunch has to start the very program that asked for it.
    EXPECT_EQ(workspace->launches[0].program, std::filesystem::read_symlink("/proc/self/exe"));
    EXPECT_EQ(workspace->launches[0].arguments, std::vector<std::string>{"--relaunch"});
    // The order is part of the check: the force-quit flag has to be set before terminate() is
    // called.
    EXPECT_EQ(application->calls, (std::vector<std::string>{"forceQuit true", "terminate"}));
}

// The tunnel lives in the program, so relaunching ends a live connection: while one is up or being
// set up, the language alert says so, in each language, and Later keeps it.
TEST_F(PromptAlertsTest, WhileConnectedTheLanguageAlertSaysRestartingEndsTheConnection) {
    using zephsdk::ZephVPNState;
    // The phrases are written out and not looked up, so a text in the wrong language fails even
    // though the key is right.
    const std::pair<const char*, const char*> languages[] = {
        {"en", "Restarting now ends your VPN connection"},
        {"de", "Ein Neustart jetzt beendet Ihre VPN-Verbindung"},
        {"fr", "Redémarrer maintenant mettra fin à votre connexion VPN"}};
    for (const auto& [language, saying] : languages) {
        platform::UserDefaults::standard().set("AppleLanguages",
                                               platform::DefaultsArray{std::string(language)});
        for (const auto status :
             {ZephVPNState::connected, ZephVPNState::connecting, ZephVPNState::disconnected}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(static_cast<int>(status)));
            // The alert takes the connection state from the facade when it is shown, so the status
            // is set first.
            madeFacade->status = status;
            SettingsAlert().showChangeLanguage(settingsWindow);
            const std::string& message = presenter->last().alert.informativeText;
            // Connecting counts as live too, so in each language two of the three states need the
            // warning.
            const bool live = status != ZephVPNState::disconnected;
            // This works both ways: the phrase has to be there for a live connection and has to be
            // absent when disconnected.
            EXPECT_EQ(message.find(saying) != std::string::npos, live) << message;
            EXPECT_EQ(message, t(live ? "setting.change.language.alert.message.connected"
                                      : "setting.change.language.alert.message"));
            EXPECT_EQ(presenter->last().window, settingsWindow);
            presenter->press(AlertResponse::secondButton);
        }
    }
    EXPECT_TRUE(workspace->launches.empty());
    EXPECT_TRUE(application->calls.empty());
    EXPECT_TRUE(madeFacade->calls.empty()) << "Later leaves the connection alone";
}

TEST_F(PromptAlertsTest, RelaunchPassesThePathAsOneArgumentWhateverItHolds) {
    testsupport::TempDir folder("velmora-relaunch");
    // The names hold spaces, quotes, backticks, a dollar sign, a semicolon and a backslash, all of
    // which a shell would act on. The launch has to carry the path unchanged as the program, with
    // "--relaunch" as a separate argument.
    for (const std::string name : {"Velmora", "Vel\"mora\" app", "Velmora $(touch pwned)",
                                   "Vel`id`mora; rm -rf x", "Velmora 'quoted' & \\ back"}) {
        SCOPED_TRACE(name);
        const auto program = folder.path() / name / "velmora";
        std::filesystem::create_directories(program.parent_path());
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is made executable.
        std::ofstream(program) << "#!/bin/false\n";
        ::chmod(program.c_str(), 0755);
        // One set of recorders serves all five names, so they are emptied before each relaunch for
        // the counts to hold.
        workspace->launches.clear();
        application->calls.clear();
        // Called directly and not through the alert, because the alert's button relaunches the
        // running program and leaves no choice of path.
        SettingsAlert::relaunch(program);
        ASSERT_EQ(workspace->launches.size(), 1u);
        EXPECT_EQ(workspace->launches[0],
                  (RecordingWorkspace::Launch{program, std::vector<std::string>{"--relaunch"}}));
        EXPECT_EQ(application->calls, (std::vector<std::string>{"forceQuit true", "terminate"}));
    }

    // A program that can't be started: the application stays, and asks again before quitting.
    application->calls.clear();
    // This file was never created. The flag is set and then taken back, and terminate() is missing
    // from the list.
    SettingsAlert::relaunch(folder.path() / "missing");
    EXPECT_EQ(application->calls, (std::vector<std::string>{"forceQuit true", "forceQuit false"}));
}

} // namespace
