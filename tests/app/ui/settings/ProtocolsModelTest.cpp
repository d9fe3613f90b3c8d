/*
 * Checks the protocol page's model against the stored preferences, in both directions: setters
 * have to store what they are given, and viewWillAppear() has to bring stored values into the
 * model's published ones. Turning the automatic choice off also shows an alert whose answer may
 * turn it on again. The last test covers the text for the time of the last ping, which needs a
 * fixed time zone and language.
 */
#include "app/ui/settings/ProtocolsModel.h"
#include "app/locations/ExploreModel.h"
#include "tests/app/ui/settings/CatalogueTestSupport.h"

#include <QLocale>

#include <cstdlib>
#include <ctime>

namespace {

using alerttest::settingsWindow;

class ProtocolSettings : public alerttest::CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        // After the fixture's fresh defaults: the preferences hold the defaults they were made on.
        model = ProtocolsModel::make(PreservedPreferences(), AppPreferences());
        signIn();
        presenter->windowList = {WindowId{1}, settingsWindow};
        // This loads the preferences into the model, so the tests start from a page already shown.
        // A test that changes a preference directly has to call it again.
        model->viewWillAppear();
    }
    std::shared_ptr<ProtocolsModel> model;
};

} // namespace

TEST_F(ProtocolSettings, AFreshAccountChoosesAutomaticallyWithFallback) {
    EXPECT_TRUE(model->automaticProtocol.get());
    EXPECT_TRUE(model->connectToFallback.get());
    EXPECT_EQ(model->selectedProtocols.get(), "IPSec");
    EXPECT_EQ(model->colorsProtocolsOptionLabel.get(), themeColorName::SecondaryDisabled);
    EXPECT_EQ(ProtocolsModel::protocolsList(), (std::vector<std::string>{"IPSec", "IKEv2"}));
}

TEST_F(ProtocolSettings, TurningAutomaticOffAsksAndDecliningTurnsItOnAgain) {
    storetest::Recorder changes(PreservedPreferences::automaticProtocolChangedNotification);
    model->setAutomaticProtocol(false, settingsWindow);
    ASSERT_EQ(presenter->presented.size(), 1u);
    EXPECT_EQ(presenter->last().window, settingsWindow);
    EXPECT_EQ(presenter->last().alert.messageText, t("automatic.disable.alert.heading"));
    // The new value is stored before the question is answered; declining then stores the old one
    // again. That is why the recorder below receives two changes, false and then true.
    EXPECT_FALSE(PreservedPreferences().automaticProtocol());
    EXPECT_EQ(model->colorsProtocolsOptionLabel.get(), themeColorName::Secondary);

    presenter->press(AlertResponse::secondButton);
    EXPECT_TRUE(model->automaticProtocol.get());
    EXPECT_TRUE(PreservedPreferences().automaticProtocol());
    EXPECT_EQ(model->colorsProtocolsOptionLabel.get(), themeColorName::SecondaryDisabled);
    ASSERT_EQ(changes.received.size(), 2u);
    EXPECT_FALSE(*changes.received[0].objectAs<bool>());
    EXPECT_TRUE(*changes.received[1].objectAs<bool>());

    // Confirmed: it stays off. Ended from outside: as declined.
    model->setAutomaticProtocol(false, settingsWindow);
    presenter->press(AlertResponse::firstButton);
    EXPECT_FALSE(PreservedPreferences().automaticProtocol());
    // Turning it on asks nothing. The alerts so far are one declined, one confirmed and one ended
    // from outside, which makes three.
    model->setAutomaticProtocol(true, settingsWindow);
    model->setAutomaticProtocol(false, settingsWindow);
    presenter->press(-1000);
    EXPECT_TRUE(PreservedPreferences().automaticProtocol());
    EXPECT_EQ(presenter->presented.size(), 3u);

    // Without a window nothing is asked.
    model->setAutomaticProtocol(false, WindowId{});
    // The count stays at three, and the switch-off is stored without a confirmation.
    EXPECT_EQ(presenter->presented.size(), 3u);
    EXPECT_FALSE(PreservedPreferences().automaticProtocol());
}

TEST_F(ProtocolSettings, ProtocolTitlesAndTheirStoredNumbers) {
    using P = PreservedPreferences::VPNProtocol;
    struct Row {
        std::optional<std::string> chosen;
        P stored;
        const char* shown;
    };
    // Titles are matched exactly, so "ikev2" in small letters falls back to IPSec, as no choice
    // does. "UDP" is accepted although the offered list doesn't hold it.
    for (const Row& row : {Row{"IKEv2", P::IKEv2, "IKEv2"}, Row{"IPSec", P::IPSec, "IPSec"},
                           Row{"UDP", P::UDP, "UDP"}, Row{"ikev2", P::IPSec, "IPSec"},
                           Row{std::nullopt, P::IPSec, "IPSec"}}) {
        model->setSelectedProtocols(row.chosen);
        EXPECT_EQ(PreservedPreferences().selectedProtocol(), row.stored) << row.shown;
        EXPECT_EQ(model->selectedProtocols.get(), row.shown);
    }
    // A stored TCP shows although the pop-up does not offer it.
    PreservedPreferences().setSelectedProtocol(P::TCP);
    model->viewWillAppear();
    EXPECT_EQ(model->selectedProtocols.get(), "TCP");
    model->setConnectToFallback(false);
    EXPECT_FALSE(PreservedPreferences().connectToFallback());
}

TEST_F(ProtocolSettings, PingedAtTextUsesTheCalendarYearAndTheTwentyFourHourClock) {
    const char* zone = std::getenv("TZ");
    // The value is copied because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::optional<std::string> savedZone =
        zone ? std::optional<std::string>(zone) : std::nullopt;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    platform::UserDefaults::standard().set("AppleLanguages", platform::DefaultsArray{"en"});

    PreservedPreferences preference;
    EXPECT_EQ(ExploreModel(preference).pingedAtText(), "N/A");
    // 30 December 2024 falls in week 1 of 2025; 15:07 is in the afternoon.
    preference.setPingedAt(std::chrono::system_clock::time_point(std::chrono::seconds(1735571220)));
    // The moment lies 118380 seconds, or 32 hours 53 minutes, before 2025 begins in UTC, which
    // gives 15:07 on 30 December. A week-based year would print 2025, and a twelve-hour clock
    // 03:07.
    EXPECT_EQ(ExploreModel(preference).pingedAtText(), "December 30, 2024 15:07");

    platform::UserDefaults::standard().removeObjectForKey("AppleLanguages");
    // The zone belongs to the whole process, so later tests would otherwise run in UTC. A variable
    // that wasn't set before is removed, not left empty.
    if (savedZone)
        ::setenv("TZ", savedZone->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
