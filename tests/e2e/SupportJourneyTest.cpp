// Support: the Help tab (a ticket submitted and confirmed, the FAQ and live-chat pages), Refer a
// Friend (Copy Link puts the link on the clipboard) and Other Devices (a row's link goes to the
// desktop's browser). A link the desktop cannot open is offered for copying, and its credential
// stays out of the program's output.

#include "tests/e2e/JourneyFixture.h"

#include <QUrlQuery>

#include <filesystem>
#include <fstream>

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

// Debian's xdg-open without a browser says so on its standard error, quoting the address whole
// (a member-area link's token too), and ends with status 3: the page is not opened, the alert
// offers the link for copying, and nothing of the opener's reaches the program's output.
TEST_F(SupportJourney, AMemberAreaLinkTheDesktopCannotOpenIsOfferedAndNotPrinted) {
    const std::filesystem::path bin = home / "failing-bin";
    std::filesystem::create_directories(bin);
    const std::filesystem::path ran = home / "opener-ran";
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\ntouch '" << ran.string() << "'\nprintf '%s\\n' \"$1\"\n"
               << "printf \"xdg-open: no method available for opening '%s'\\n\" \"$1\" >&2\n"
               << "exit 3\n";
    }
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    QProcessEnvironment failingOpener;
    failingOpener.insert("PATH", QString::fromStdString(bin.string()) + ":" +
                                     QProcessEnvironment::systemEnvironment().value("PATH"));
    // The account page offers the member area in its A/B test's group A.
    storedSettings().set(std::string(demoUser) + ".userTestGroup", std::string("GroupA"));
    ASSERT_NO_FATAL_FAILURE(startSignedIn(failingOpener));
    ASSERT_TRUE(openTab("Account", "usernameLabel"));
    ASSERT_TRUE(shows("memberAreaButton"));

    ASSERT_TRUE(succeeded(driver.click("memberAreaButton")));
    ASSERT_TRUE(shows("alertTitleLabel", text("The page could not be opened"))) << appOutput();
    EXPECT_TRUE(std::filesystem::exists(ran));
    screenshot("01-link-not-opened", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("Copy Link")));
    ASSERT_TRUE(driver.waitUntilGone("alertDialog", stepTimeout));
    const QUrl link(driver.call({{"op", "clipboard"}}).value("text").toString());
    const QString token = QUrlQuery(link).queryItemValue("token");
    ASSERT_EQ(token.size(), 32) << link.toString().toStdString();

    const std::string output = appOutput();
    EXPECT_NE(output.find("xdg-open ended with status 3"), std::string::npos) << output;
    EXPECT_EQ(output.find(token.toStdString()), std::string::npos) << output;
    EXPECT_EQ(output.find("no method available"), std::string::npos) << output;
}

} // namespace
