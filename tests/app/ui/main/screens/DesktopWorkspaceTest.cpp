#include "app/ui/main/screens/DesktopWorkspace.h"
#include "app/core/AddressAccessory.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/RecordingAlertPresenter.h"
#include "app/core/URLComponents.h"
#include "app/core/User.h"
#include "app/ui/settings/PromptAlert.h"
#include "platform/dispatch_qt/QtMainExecutor.h"
#include "platform/paths/Paths.h"
#include "platform/posix/UniqueFd.h"
#include "tests/support/ProcessState.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScreenTest.h"
#include "tests/support/TestEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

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

// A stand-in for the desktop's opener, first on the PATH: `script` is its shell text.
class StandInOpener {
public:
    explicit StandInOpener(const std::string& script)
        : path_("PATH", folder_.path().string() + ":/usr/bin:/bin") {
        const auto opener = folder_ / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\n" << script << "\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    }

private:
    testsupport::TempDir folder_;
    ScopedVariable path_;
};

// As Debian's xdg-open says it without a browser, quoting the address (and its token).
constexpr const char* failingOpener =
    "echo \"$1\"; echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3";

// A member-area link ("View ticket") carries the account's user name, uuid and a token. Where no
// browser takes it (no opener at all, or one that fails, saying why), the alert shows; what the
// program prints (the opener's words included) and the alert name the page by its scheme, host
// and path; "Copy Link" gives the whole address.
class DesktopWorkspaceLinkNotOpened : public DesktopWorkspaceTest,
                                      public testing::WithParamInterface<const char*> {};

TEST_P(DesktopWorkspaceLinkNotOpened, AMemberAreaLinkLeavesNoCredentialInTheOutputOrTheAlert) {
    testsupport::TempDir empty;
    ScopedVariable path("PATH", empty.path().string());
    std::optional<StandInOpener> opener; // in place of the empty PATH until it goes
    if (*GetParam())
        opener.emplace(GetParam());
    ScopedVariable browser("BROWSER", "");
    ScopedVariable defaultBrowser("DEFAULT_BROWSER", "");
    const auto presenter = RecordingAlertPresenter::installForTesting();
    MainQueue::install(std::make_shared<platform::QtMainExecutor>());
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
    const bool shown = waitUntil([&] { return presenter->presented.size() == 2; });
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string warned = testing::internal::GetCapturedStderr();
    MainQueue::install(nullptr);

    ASSERT_TRUE(shown) << printed << warned;
    const auto& alert = presenter->last().alert;
    EXPECT_EQ(alert.messageText, Localization::localizedString("open.link.failed.title"));
    const auto accessory = std::dynamic_pointer_cast<AddressAccessory>(alert.accessoryView);
    ASSERT_NE(accessory, nullptr);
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

    EXPECT_TRUE(accessory->address.ends_with("/applinks/ticketdetails")) << accessory->address;
    EXPECT_TRUE(copied.starts_with(accessory->address + "?")) << copied;
    EXPECT_NE(printed.find("Workspace: the desktop could not open " + accessory->address + ": " +
                           (opener ? "xdg-open ended with status 3" : "no xdg-open on the PATH") +
                           "\n"),
              std::string::npos)
        << printed;
    for (const std::string& secret : {username, uuid, token}) {
        EXPECT_EQ(printed.find(secret), std::string::npos) << secret << " in: " << printed;
        EXPECT_EQ(warned.find(secret), std::string::npos) << secret << " in: " << warned;
        EXPECT_EQ(accessory->address.find(secret), std::string::npos) << secret;
    }
    Workspace::install(nullptr);
    AlertPresenter::install(nullptr);
    SheetHost::install(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Opener, DesktopWorkspaceLinkNotOpened, testing::Values("", failingOpener),
                         [](const auto& info) {
                             return std::string(*info.param ? "Failing" : "None");
                         });

// The opener gets the address as its one argument. One that ends well, or still runs at the
// deadline (a browser it runs in its place), has opened it: no alert, and it is left running.
TEST_F(DesktopWorkspaceTest, AnOpenerThatSucceedsOrStillRunsHasOpenedTheAddress) {
    const auto presenter = RecordingAlertPresenter::installForTesting();
    MainQueue::install(std::make_shared<platform::QtMainExecutor>());
    testsupport::TempDir dir;
    const std::string address = "https://www.velmora.test/applinks/faq?lang=en&x=$(id)";
    for (const char* exit : {"exit 0", "exec sleep 30"}) {
        SCOPED_TRACE(exit);
        const auto record = dir / "record";
        StandInOpener opener("echo $$ \"$1\" \"$#\" > '" + record.string() + ".part'; mv '" +
                             record.string() + ".part' '" + record.string() + "'; " + exit);
        DesktopWorkspace workspace(std::chrono::milliseconds(300));
        EXPECT_TRUE(workspace.openURL(address));
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(record); }));
        std::istringstream recorded(testsupport::readFile(record));
        pid_t pid = 0;
        std::string argument, count;
        recorded >> pid >> argument >> count;
        EXPECT_EQ(argument, address);
        EXPECT_EQ(count, "1");
        // Well past the deadline, no alert.
        EXPECT_FALSE(
            waitUntil([&] { return !presenter->presented.empty(); }, std::chrono::seconds(1)));
        if (std::string_view(exit) != "exit 0") {
            EXPECT_EQ(::kill(pid, 0), 0) << "the opener was ended at the deadline";
            ::kill(pid, SIGTERM);
        }
        std::filesystem::remove(record);
    }
    MainQueue::install(nullptr);
    AlertPresenter::install(nullptr);
    SheetHost::install(nullptr);
}

// A file goes to the opener as its one argument; without an opener it is not handed over.
TEST_F(DesktopWorkspaceTest, AFileGoesToTheOpener) {
    testsupport::TempDir dir;
    const auto package = dir / "velmora 9.0.deb";
    std::ofstream(package) << "package";
    const auto accept = [](const std::filesystem::path&) { return true; };
    DesktopWorkspace workspace;
    {
        testsupport::TempDir empty;
        ScopedVariable path("PATH", empty.path().string());
        EXPECT_FALSE(workspace.openVerifiedFile(package, accept));
    }
    const auto record = dir / "record";
    StandInOpener opener("printf '%s|%s' \"$#\" \"$1\" > '" + record.string() + ".part'; mv '" +
                         record.string() + ".part' '" + record.string() + "'");
    EXPECT_TRUE(workspace.openVerifiedFile(package, accept));
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(record); }));
    EXPECT_EQ(testsupport::readFile(record), "1|" + package.string());
}

// The program gets its arguments as they are: nothing in them is run by a shell. It gets the
// program's standard streams and no other descriptor of it.
TEST_F(DesktopWorkspaceTest, StartsAProgramWithItsArgumentsAsTheyAreAndOnlyItsStandardStreams) {
    testsupport::TempDir dir;
    const auto literal = dir / "a; touch injected $(touch substituted)";
    DesktopWorkspace workspace;
    ASSERT_TRUE(workspace.launchApplication("/usr/bin/touch", {literal.string()}));
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(literal); }));
    EXPECT_FALSE(std::filesystem::exists("injected"));
    EXPECT_FALSE(std::filesystem::exists("substituted"));
    EXPECT_FALSE(std::filesystem::exists(dir / "injected"));
    EXPECT_FALSE(workspace.openURL("file:///etc/hostname"));

    // Looked at while it runs: only the standard streams (a shell's own redirection would
    // hold one aside).
    const platform::UniqueFd inheritable(::open("/dev/null", O_RDONLY));
    ASSERT_TRUE(inheritable);
    const auto pidFile = dir / "pid";
    ASSERT_TRUE(workspace.launchApplication(
        "/bin/sh", {"-c", "echo $$ > '" + pidFile.string() + ".part'; mv '" + pidFile.string() +
                              ".part' '" + pidFile.string() + "'; exec sleep 30"}));
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(pidFile); }));
    const pid_t pid = std::stoi(testsupport::readFile(pidFile));
    const auto process = std::filesystem::path("/proc") / std::to_string(pid);
    // Once it sleeps in sleep itself: the shell has put its redirection back, and the loader
    // that starts sleep has closed its own files.
    ASSERT_TRUE(waitUntil([&] {
        std::error_code error;
        return std::filesystem::read_symlink(process / "exe", error).filename() == "sleep" &&
               testsupport::processStatField(pid, 0) == "S";
    }));
    std::vector<std::string> held;
    for (const auto& entry : std::filesystem::directory_iterator(process / "fd"))
        held.push_back(entry.path().filename().string());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<std::string>{"0", "1", "2"}));
    ::kill(pid, SIGTERM);
}

} // namespace
