#include "app/ui/main/screens/DesktopWorkspace.h"
#include "app/core/AddressAccessory.h"
#include "app/core/Localization.h"
#include "app/core/RecordingAlertPresenter.h"
#include "app/core/URLComponents.h"
#include "app/core/User.h"
#include "app/ui/settings/PromptAlert.h"
#include "platform/paths/Paths.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScreenTest.h"
#include "tests/support/TestEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstdlib>
#include <fstream>
#include <map>

namespace {

using DesktopWorkspaceTest = testsupport::ScreenTest;

using ScopedVariable = testsupport::ScopedEnvironmentVariable;

// E-mail is offered where an application the desktop would start handles mailto: links.
TEST_F(DesktopWorkspaceTest, CanSendMailWhereAnApplicationHandlesMailtoLinks) {
    testsupport::TempDir system;
    ScopedVariable dirs("XDG_DATA_DIRS", system.path().string());
    const auto folder = platform::Paths::dataHome() / "applications";
    std::filesystem::create_directories(folder);
    DesktopWorkspace workspace;
    EXPECT_FALSE(workspace.canSendMail());
    const auto write = [&](const std::string& text) {
        std::ofstream(folder / "org.example.Mail.desktop") << text;
    };
    write("[Desktop Entry]\nType=Application\nExec=mail %u\nHidden=true\n"
          "MimeType=x-scheme-handler/mailto;\n");
    EXPECT_FALSE(workspace.canSendMail()); // hidden
    write("[Desktop Entry]\nType=Application\nExec=mail %u\n"
          "MimeType=text/plain;x-scheme-handler/mailto;\n");
    EXPECT_TRUE(workspace.canSendMail());
    std::filesystem::remove(folder / "org.example.Mail.desktop");

    EXPECT_FALSE(workspace.openMailLink("https://www.velmora.test/"));
    EXPECT_FALSE(workspace.openMailLink("mailto:?body=a\r\nBcc: x@example.com"));
}

// Without a program to open it, a page is named in an alert that offers to copy it whole.
TEST_F(DesktopWorkspaceTest, AnAddressTheDesktopCannotOpenIsOfferedForCopying) {
    testsupport::TempDir empty;
    ScopedVariable path("PATH", empty.path().string());
    ScopedVariable browser("BROWSER", "");
    const auto presenter = RecordingAlertPresenter::installForTesting();
    DesktopWorkspace workspace;
    const std::string address = "https://www.velmora.test/applinks/trustpilot?theme=light";
    EXPECT_FALSE(workspace.openURL(address));
    ASSERT_EQ(presenter->presented.size(), 1u);
    const auto& alert = presenter->last().alert;
    EXPECT_EQ(alert.messageText, Localization::localizedString("open.link.failed.title"));
    const auto shown = std::dynamic_pointer_cast<AddressAccessory>(alert.accessoryView);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->address, "https://www.velmora.test/applinks/trustpilot");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Copy Link", "OK"}));
    presenter->press(AlertResponse::firstButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), address);
    AlertPresenter::install(nullptr);
    SheetHost::install(nullptr);
}

// A member-area link ("View ticket") carries the account's user name, uuid and a token. Where no
// browser takes it, what the program prints (Qt's warning too) and the alert name the page by
// its scheme, host and path; "Copy Link" gives the whole address.
TEST_F(DesktopWorkspaceTest, AMemberAreaLinkNotOpenedLeavesNoCredentialInTheOutputOrTheAlert) {
    testsupport::TempDir empty;
    ScopedVariable path("PATH", empty.path().string());
    ScopedVariable browser("BROWSER", "");
    ScopedVariable defaultBrowser("DEFAULT_BROWSER", "");
    const auto presenter = RecordingAlertPresenter::installForTesting();
    Workspace::install(std::make_shared<DesktopWorkspace>());
    const std::string username = "vpn-alice-7731";
    const std::string uuid = "5d1e0c9a-3b7f-4a2e-8c64-0f9b2d7e1a35";
    User().setVpnUsername(username);
    User().setUuid(uuid);

    PromptAlert().showTicketSubmitted("48213", User());
    ASSERT_EQ(presenter->presented.size(), 1u);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    presenter->press(AlertResponse::firstButton); // "View ticket"
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string warned = testing::internal::GetCapturedStderr();

    ASSERT_EQ(presenter->presented.size(), 2u);
    const auto& alert = presenter->last().alert;
    EXPECT_EQ(alert.messageText, Localization::localizedString("open.link.failed.title"));
    const auto shown = std::dynamic_pointer_cast<AddressAccessory>(alert.accessoryView);
    ASSERT_NE(shown, nullptr);
    presenter->press(AlertResponse::firstButton); // "Copy Link"
    const std::string copied = QGuiApplication::clipboard()->text().toStdString();
    const auto link = URLComponents::parse(copied);
    const auto query = link ? link->queryItems() : std::nullopt;
    ASSERT_TRUE(query);
    std::map<std::string, std::string> items;
    for (const auto& item : *query)
        items[item.name] = item.value.value_or("");
    EXPECT_EQ(items["sUsername"], username);
    EXPECT_EQ(items["uuid"], uuid);
    EXPECT_EQ(items["ticketid"], "48213");
    const std::string token = items["token"];
    ASSERT_EQ(token.size(), 32u);

    EXPECT_TRUE(shown->address.ends_with("/applinks/ticketdetails")) << shown->address;
    EXPECT_TRUE(copied.starts_with(shown->address + "?")) << copied;
    EXPECT_NE(printed.find("Workspace: the desktop could not open " + shown->address + "\n"),
              std::string::npos)
        << printed;
    // Qt's own warning (its wording depends on the platform plugin) names the page too.
    EXPECT_NE(warned.find("'" + shown->address + "'"), std::string::npos) << warned;
    for (const std::string& secret : {username, uuid, token}) {
        EXPECT_EQ(printed.find(secret), std::string::npos) << secret << " in: " << printed;
        EXPECT_EQ(warned.find(secret), std::string::npos) << secret << " in: " << warned;
        EXPECT_EQ(shown->address.find(secret), std::string::npos) << secret;
    }
    Workspace::install(nullptr);
    AlertPresenter::install(nullptr);
    SheetHost::install(nullptr);
}

// The program gets its arguments as they are: nothing in them is run by a shell.
TEST_F(DesktopWorkspaceTest, StartsAProgramWithItsArgumentsAsTheyAre) {
    testsupport::TempDir dir;
    const auto literal = dir / "a; touch injected $(touch substituted)";
    DesktopWorkspace workspace;
    ASSERT_TRUE(workspace.launchApplication("/usr/bin/touch", {literal.string()}));
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(literal); }));
    EXPECT_FALSE(std::filesystem::exists("injected"));
    EXPECT_FALSE(std::filesystem::exists("substituted"));
    EXPECT_FALSE(std::filesystem::exists(dir / "injected"));
    EXPECT_FALSE(workspace.openURL("file:///etc/hostname"));
}

} // namespace
