#include "app/core/AddressAccessory.h"
#include "app/core/Localization.h"
#include "app/core/RecordingAlertPresenter.h"
#include "app/ui/main/screens/DesktopWorkspace.h"
#include "platform/paths/Paths.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScreenTest.h"
#include "tests/support/TestEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstdlib>
#include <fstream>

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

// Without a program to open it, a page is shown in an alert that offers to copy it.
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
    EXPECT_EQ(shown->address, address);
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Copy Link", "OK"}));
    presenter->press(AlertResponse::firstButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), address);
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
