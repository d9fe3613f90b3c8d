// Support: the Help tab (a ticket submitted and confirmed, the FAQ and live-chat pages), Refer a
// Friend (Copy Link puts the link on the clipboard) and Other Devices (a row's link goes to the
// desktop's browser).

#include "tests/e2e/JourneyFixture.h"

namespace {

using e2e::succeeded;

class SupportJourney : public e2e::JourneyFixture {};

TEST_F(SupportJourney, HelpReferAFriendAndOtherDevices) {
    ASSERT_NO_FATAL_FAILURE(startApplication(recordingOpener()));
    ASSERT_TRUE(shows("loginView"));
    ASSERT_NO_FATAL_FAILURE(signIn(demoUser, demoPassword));
    ASSERT_TRUE(shows("appMainView"));

    // Help: the ticket form first; a ticket sent is confirmed with its number.
    ASSERT_TRUE(openTab("Help", "supportTicketViewController"));
    ASSERT_TRUE(shows("submitButton", [](const QJsonObject& c) { return !enabled(c); }));
    ASSERT_TRUE(succeeded(driver.type("Contact support", "The journey cannot find Germany.")));
    ASSERT_TRUE(shows("submitButton", enabled));
    screenshot("01-ticket", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("submitButton")));
    ASSERT_TRUE(shows("alertTitleLabel", text("Request received")));
    ASSERT_TRUE(shows("alertMessageLabel", [](const QJsonObject& c) {
        return c.value("text").toString().contains("1001");
    }));
    screenshot("02-ticket-received", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("OK")));
    ASSERT_TRUE(driver.waitUntilGone("alertDialog", stepTimeout));
    // The form starts again.
    ASSERT_TRUE(shows("submitButton", [](const QJsonObject& c) { return !enabled(c); }));

    // The FAQ: the service's page, loaded in the window.
    ASSERT_TRUE(succeeded(driver.choose("supportTabBar", "FAQ")));
    ASSERT_TRUE(shows("faqViewController"));
    ASSERT_TRUE(shows("Web page", [](const QJsonObject& c) {
        return c.value("title").toString() == "Frequently asked questions";
    }));
    screenshot("03-faq", "mainWindow");

    // Live chat: its page, whose button hands the chat's address to the browser.
    ASSERT_TRUE(succeeded(driver.choose("supportTabBar", "Live Chat")));
    ASSERT_TRUE(shows("liveChatViewController"));
    screenshot("04-live-chat", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("liveChatButton")));
    ASSERT_TRUE(becomes([&] { return !handedToDesktop().filter("/applinks/livechat").isEmpty(); }))
        << handedToDesktop().join(", ").toStdString() << appOutput();

    // Refer a Friend: the counts of the account, and Copy Link puts the link on the clipboard.
    ASSERT_TRUE(openTab("Refer a Friend", "referFriendView"));
    ASSERT_TRUE(shows("invitesAvailableLabel", [](const QJsonObject& c) {
        return c.value("text").toString().toInt() == 5;
    }));
    screenshot("05-refer-a-friend", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("Share invite")));
    ASSERT_TRUE(shows("sharePickerMenu"));
    ASSERT_TRUE(succeeded(driver.trigger("Copy Link")));
    ASSERT_TRUE(shows("linkCopiedLabel"));
    ASSERT_TRUE(driver.waitUntilGone("sharePickerMenu", stepTimeout));
    const QString link = driver.call({{"op", "clipboard"}}).value("text").toString();
    EXPECT_TRUE(link.startsWith("https://")) << link.toStdString();
    screenshot("06-link-copied", "mainWindow");

    // Other Devices: a row's download page goes to the browser.
    ASSERT_TRUE(openTab("Other Devices", "setupDevicesController"));
    ASSERT_TRUE(shows("Android"));
    screenshot("07-other-devices", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("Android")));
    ASSERT_TRUE(becomes([&] { return !handedToDesktop().filter("/setup/android").isEmpty(); }))
        << handedToDesktop().join(", ").toStdString() << appOutput();
}

} // namespace
