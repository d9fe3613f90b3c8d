// Connection: the connection-detail card opened and read, and the add-on dialog.

#include "tests/e2e/JourneyFixture.h"

#include "tests/support/SessionBusTest.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using e2e::succeeded;

using e2e::country;

class ConnectionJourney : public e2e::JourneyFixture {
protected:
    // The side panel's row named `name`, clicked: it connects there.
    void connectFromSidePanel(const QString& name) {
        ASSERT_NO_FATAL_FAILURE(clickSidePanelRow(name));
        ASSERT_TRUE(shows("statusLabel", text("Connected")));
    }

    // Connects from the dashboard; the VPN address the dashboard shows.
    void connectAndReadAddress(QString& vpnIp) {
        ASSERT_TRUE(openTab("Home", "statusLabel"));
        ASSERT_TRUE(succeeded(driver.click("Connect")));
        ASSERT_TRUE(shows("statusLabel", text("Connected")));
        ASSERT_TRUE(becomes([&] {
            const auto ip = driver.control("ipLabel");
            vpnIp = ip ? ip->value("text").toString().remove("VPN IP: ") : QString();
            return !vpnIp.isEmpty();
        }));
    }

    // The rating form open: "Slow speed" and a comment, sent.
    void fillAndSendRatingForm(const std::string& screenshotName) {
        ASSERT_TRUE(shows("connectionRating"));
        ASSERT_TRUE(shows("Slow speed"));
        ASSERT_TRUE(succeeded(driver.click("Slow speed")));
        ASSERT_TRUE(succeeded(driver.type("Tell us more", "Pages took a while.")));
        ASSERT_TRUE(shows("Tell us more", text("Pages took a while.")));
        screenshot(screenshotName, "mainWindow");
        ASSERT_TRUE(succeeded(driver.call(
            {{"op", "click"}, {"name", "submitButton"}, {"within", "connectionRating"}})));
        ASSERT_TRUE(driver.waitUntilGone("connectionRating", stepTimeout));
    }

    // The collector gets the feedback event with the connection's address (the program sends
    // its events in batches, a minute apart).
    void expectFeedbackCollected(const QString& vpnIp) {
        const auto feedback = [&]() -> std::optional<QJsonObject> {
            for (const auto& item : collectedEvents()) {
                const QString record = QString::fromUtf8(
                    QJsonDocument(item.toObject()).toJson(QJsonDocument::Compact));
                if (record.contains("app_feedback_session") && record.contains("Slow speed"))
                    return item.toObject();
            }
            return std::nullopt;
        };
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return feedback().has_value(); },
                                                    std::chrono::seconds(150)))
            << QJsonDocument(collectedEvents()).toJson().toStdString();
        const QString record =
            QString::fromUtf8(QJsonDocument(*feedback()).toJson(QJsonDocument::Compact));
        EXPECT_TRUE(record.contains(vpnIp)) << record.toStdString() << " " << vpnIp.toStdString();
        EXPECT_TRUE(record.contains("Pages took a while.")) << record.toStdString();
        EXPECT_TRUE(record.contains("\"submit\":true")) << record.toStdString();
    }
};

TEST_F(ConnectionJourney, DetailCardAndAddonDialog) {
    // The account without add-ons: its buttons offer them.
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_TRUE(shows("loginView"));
    ASSERT_NO_FATAL_FAILURE(signIn(secondUser, secondPassword));
    ASSERT_TRUE(shows("appMainView"));
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    ASSERT_NO_FATAL_FAILURE(connectFromSidePanel("Sweden"));

    // The detail card, opened from its arrow, says how the connection is made.
    ASSERT_TRUE(shows("infoButton"));
    ASSERT_TRUE(succeeded(driver.click("infoButton")));
    ASSERT_TRUE(shows("connectionInfoCard"));
    ASSERT_TRUE(shows("infoButton", text("▾")));
    ASSERT_TRUE(shows("protocolLabel",
                      [](const QJsonObject& c) { return !c.value("text").toString().isEmpty(); }));
    ASSERT_TRUE(shows("killSwitchLabel",
                      [](const QJsonObject& c) { return !c.value("text").toString().isEmpty(); }));
    ASSERT_TRUE(shows("ipTypeLabel", text("Shared")));
    screenshot("01-connection-details", "mainWindow");

    // The dedicated IP add-on: its page in a dialog, put off.
    ASSERT_TRUE(succeeded(driver.click("buyDedicatedIpButton")));
    ASSERT_TRUE(shows("addonDialog"));
    ASSERT_TRUE(becomes([&] {
        const auto page =
            driver.call({{"op", "describe"}, {"name", "Web page"}, {"within", "addonDialog"}})
                .value("visible")
                .toArray();
        return page.size() == 1 && !page.first().toObject().value("title").toString().isEmpty() &&
               !page.first().toObject().value("title").toString().startsWith("http");
    }));
    screenshot("02-addon-dialog", "mainWindow");
    ASSERT_TRUE(succeeded(
        driver.call({{"op", "click"}, {"name", "cancelButton"}, {"within", "addonDialog"}})));
    ASSERT_TRUE(driver.waitUntilGone("addonDialog", stepTimeout));
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
}

} // namespace

namespace {

// A failed connect shows the troubleshooting text the cloud holds for its error.
TEST_F(ConnectionJourney, FailedConnectShowsTroubleshooting) {
    const std::string code = "5099";
    ASSERT_NO_FATAL_FAILURE(putCloudDocument(
        "troubleshoot_mac/zeph-" + code,
        "{\"domain\": " + cloudText("zeph") + ", \"code\": {\"integer\": " + code +
            "}, \"title\": " + cloudText("The journey's server said no") +
            ", \"message\": " + cloudText("Pick another location; this one refused the journey.") +
            ", \"primary_cta\": " + cloudText("Troubleshoot") + ", \"secondary_cta\": " +
            cloudText("Contact Support") + ", \"action\": " + cloudText("troubleshoot") +
            ", \"url\": " + cloudText("https://www.velmora.com/applinks/error-support") + "}"));
    QProcessEnvironment failing;
    failing.insert("VELMORA_SIMULATED_DIAL_FAILURE", QString::fromStdString(code));
    ASSERT_NO_FATAL_FAILURE(startApplication(failing));
    ASSERT_TRUE(shows("loginView"));
    ASSERT_NO_FATAL_FAILURE(signIn(demoUser, demoPassword));
    ASSERT_TRUE(shows("appMainView"));
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    ASSERT_TRUE(succeeded(driver.click("Connect")));
    // The bar over the dashboard says what the cloud holds for the error.
    ASSERT_TRUE(shows("notificationBarTextLabel", [](const QJsonObject& c) {
        const QString shown = c.value("text").toString();
        return shown.contains("The journey&#x27;s server said no") ||
               shown.contains("The journey's server said no");
    }));
    ASSERT_TRUE(shows("notificationBarTextLabel", [](const QJsonObject& c) {
        return c.value("text").toString().contains(
            "Pick another location; this one refused the journey.");
    }));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    screenshot("01-connect-failed", "mainWindow");
    // Its Troubleshoot button opens the troubleshooting page.
    ASSERT_TRUE(shows("primaryButton", text("Troubleshoot")));
    ASSERT_TRUE(succeeded(driver.click("primaryButton")));
    ASSERT_TRUE(shows("troubleshootViewController"));
    screenshot("02-troubleshooting", "mainWindow");
}

} // namespace

namespace {

// A connect slower than the 30-second time-out: while the attempt goes on, the bar says so with
// the text devservice's cloud holds for the time-out (no failure's "Cannot Connect"); Keep
// Waiting closes it and the attempt comes up.
TEST_F(ConnectionJourney, ASlowConnectSaysItIsTakingLongerThanUsual) {
    QProcessEnvironment slow;
    slow.insert("VELMORA_SIMULATED_DIAL_DELAY", "55");
    ASSERT_NO_FATAL_FAILURE(startSignedIn(slow));
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    ASSERT_TRUE(succeeded(driver.click("Connect")));
    ASSERT_TRUE(shows("statusLabel", text("Connecting…")));
    const auto barText = [&] {
        const auto bar = driver.control("notificationBarTextLabel");
        return bar ? bar->value("text").toString() : QString();
    };
    ASSERT_TRUE(shows(
        "notificationBarTextLabel",
        [](const QJsonObject& c) {
            return c.value("text").toString().contains("Still Connecting");
        },
        std::chrono::seconds(50)));
    EXPECT_TRUE(barText().contains("This is taking longer than usual.")) << barText().toStdString();
    EXPECT_FALSE(barText().contains("Cannot Connect")) << barText().toStdString();
    EXPECT_FALSE(barText().contains("408")) << barText().toStdString();
    ASSERT_TRUE(shows("statusLabel", text("Connecting…")));
    ASSERT_TRUE(shows("primaryButton", text("Troubleshoot")));
    ASSERT_TRUE(shows("secondaryButton", text("Keep Waiting")));
    screenshot("01-taking-longer", "mainWindow");

    ASSERT_TRUE(succeeded(driver.click("secondaryButton")));
    ASSERT_TRUE(driver.waitUntilGone("notificationBarTextLabel", stepTimeout));
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
}

// The rating form, reached from the dashboard's star while connected and submitted: the
// feedback event reaches devservice's collector with the connection's details.
TEST_F(ConnectionJourney, RatingFormSubmittedReachesTheCollector) {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    QString vpnIp;
    ASSERT_NO_FATAL_FAILURE(connectAndReadAddress(vpnIp));

    // The star asks how the connection is; thumbs down opens the form.
    ASSERT_TRUE(succeeded(driver.click("Rate your connection")));
    ASSERT_TRUE(shows("thumbsDownButton"));
    screenshot("01-rate-connection", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("thumbsDownButton")));
    ASSERT_NO_FATAL_FAILURE(fillAndSendRatingForm("02-rating-form"));
    // A slow server: the program offers another one; the journey stays.
    ASSERT_TRUE(shows("alertTitleLabel", text("Try another server?")));
    screenshot("03-rating-sent", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("Stay")));
    ASSERT_TRUE(driver.waitUntilGone("alertDialog", stepTimeout));
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    ASSERT_NO_FATAL_FAILURE(expectFeedbackCollected(vpnIp));
}

// After a disconnect by hand the program asks whether it helped (the draw fixed to ask); "Not
// really" opens the rating form, whose event carries the connection that just ended.
TEST_F(ConnectionJourney, RatingFormAfterADisconnectByHand) {
    askAfterDisconnect = true;
    QProcessEnvironment asking;
    asking.insert("VELMORA_FEEDBACK_DRAW", "1");
    ASSERT_NO_FATAL_FAILURE(startSignedIn(asking));
    QString vpnIp;
    ASSERT_NO_FATAL_FAILURE(connectAndReadAddress(vpnIp));

    ASSERT_TRUE(succeeded(driver.click("Disconnect")));
    ASSERT_TRUE(shows("Not really"));
    screenshot("01-did-it-help", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("Not really")));
    ASSERT_NO_FATAL_FAILURE(fillAndSendRatingForm("02-rating-form-after-disconnect"));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    screenshot("03-rating-sent-after-disconnect", "mainWindow");
    ASSERT_NO_FATAL_FAILURE(expectFeedbackCollected(vpnIp));
}
} // namespace

namespace {

// A dedicated-IP connection that comes up with another address (another session holds the
// dedicated one): the card offers to end that session.
TEST_F(ConnectionJourney, DedicatedIpHeldByAnotherSessionOffersToEndIt) {
    QProcessEnvironment elsewhere;
    elsewhere.insert("VELMORA_SIMULATED_DEDICATED_SESSION", "198.51.100.77");
    ASSERT_NO_FATAL_FAILURE(startSignedIn(elsewhere));
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    ASSERT_NO_FATAL_FAILURE(connectFromSidePanel("198.51.100.20"));
    ASSERT_TRUE(shows("killDedicatedSessionView"));
    ASSERT_TRUE(shows("ipLabel", text("VPN IP: 198.51.100.77")));
    screenshot("01-kill-dedicated-session", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("dismissButton")));
    ASSERT_TRUE(driver.waitUntilGone("killDedicatedSessionView", stepTimeout));
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
}

} // namespace
