#include "app/account/AppDelegate.h"
#include "app/account/UserNotificationCenter.h"
#include "app/cloud/AppError.h"
#include "app/cloud/screens/TroubleshootViewController.h"
#include "app/connection/EngineRefusal.h"
#include "app/connection/KillSwitch.h"
#include "app/connection/KillSwitchFailure.h"
#include "app/core/ContentSize.h"
#include "app/core/Localization.h"
#include "app/core/screens/ElidedLabel.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/core/screens/ThemeColors.h"
#include "app/locations/ZephBPC.h"
#include "app/locations/screens/ExploreTabViewController.h"
#include "app/ui/main/MainWindowValueTransformers.h"
#include "app/ui/main/StatusMenu.h"
#include "app/ui/main/screens/AppMainViewController.h"
#include "app/ui/main/screens/ConnectButtonController.h"
#include "app/ui/main/screens/ConnectionBottomController.h"
#include "app/ui/main/screens/ConnectionComponentsController.h"
#include "app/ui/main/screens/ConnectionDetailController.h"
#include "app/ui/main/screens/ConnectionLocationController.h"
#include "app/ui/main/screens/DashboardFeedbackController.h"
#include "app/ui/main/screens/DashboardViewController.h"
#include "app/ui/main/screens/DashboardWavesViewController.h"
#include "app/ui/main/screens/FeedbackContainerController.h"
#include "app/ui/main/screens/LeftPanelViewController.h"
#include "app/ui/main/screens/LottieView.h"
#include "app/ui/main/screens/MainWindowController.h"
#include "app/ui/main/screens/NotificationBarController.h"
#include "app/ui/main/screens/QtDesktopApplication.h"
#include "app/ui/main/screens/QtStatusBar.h"
#include "app/ui/main/screens/ReferAFriendMessageController.h"
#include "app/ui/main/screens/TabButton.h"
#include "app/ui/main/screens/TabsViewController.h"
#include "app/ui/settings/AutoDialModel.h"
#include "app/ui/settings/KillSwitchFirewall.h"
#include "app/ui/settings/screens/PreferencesViewController.h"
#include "app/ui/settings/screens/PreferencesWindowController.h"
#include "app/ui/settings/screens/SettingsSwitch.h"
#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "frameworks/ZephSDK/ZephCredential.h"
#include "platform/bundle/BuildConfig.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/app/connection/ConnectionTestSupport.h"
#include "tests/support/FakeNotificationService.h"
#include "tests/support/FullDisk.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/ScreenTest.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QDBusConnection>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QToolButton>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The screen tests' application and helpers, reachable from a connection test.
struct Screens : testsupport::ScreenTest {
    using ScreenTest::expectNoScrollBar;
    using ScreenTest::heldAnimation;
    using ScreenTest::keepEnglish;
    using ScreenTest::processEventsFor;
    using ScreenTest::saveAnimationFrame;
    using ScreenTest::saveScreenshot;
    using ScreenTest::saveToolTipScreenshot;
    using ScreenTest::saveWindowScreenshot;
    using ScreenTest::SetUpTestSuite;
    using ScreenTest::startingAppearance;
    using ScreenTest::toolTipAt;
    using ScreenTest::waitForAnimations;
    using ScreenTest::waitUntil;
};

// The settings' helper client over the connection tests' helper: the settings reach the same
// helper as the connection.
class SettingsHelper final : public KillSwitchFirewall {
public:
    explicit SettingsHelper(std::shared_ptr<connectiontest::FakeFirewall> helper)
        : helper_(std::move(helper)) {}
    void helperStatus(StatusCompletion completion) override {
        helper_->helperStatus(
            [completion = std::move(completion)](bool answers) { completion(answers, {}); });
    }
    void installHelper(InstallCompletion completion) override {
        completion(platform::Error("HelperInstaller", 1, "not expected here"));
    }
    void disableFirewall(SwitchOffCompletion completion) override {
        helper_->disableFirewall([completion = std::move(completion)](bool done) {
            completion(done ? SwitchOff::done : SwitchOff::notDone, std::nullopt);
        });
    }
    bool helperShouldAnswer() const override { return true; }

private:
    std::shared_ptr<connectiontest::FakeFirewall> helper_;
};

// The settings' helper client installed over `helper` while it lives.
struct SettingsHelperInstalled {
    explicit SettingsHelperInstalled(std::shared_ptr<connectiontest::FakeFirewall> helper) {
        KillSwitchFirewall::install(std::make_shared<SettingsHelper>(std::move(helper)));
    }
    ~SettingsHelperInstalled() { KillSwitchFirewall::install(nullptr); }
    SettingsHelperInstalled(const SettingsHelperInstalled&) = delete;
    SettingsHelperInstalled& operator=(const SettingsHelperInstalled&) = delete;
};

// The desktop's notification service on a bus of the test's own, and the dashboard's desktop
// notices sent there through the program's notification centre.
struct DesktopNotices {
    explicit DesktopNotices(ConnectionComponentsModel& model) {
        EXPECT_TRUE(service.serveOn(bus.address(), "velmora-dashboard-notification-service"));
        center = std::make_unique<UserNotificationCenter>(
            QDBusConnection::connectToBus(QString::fromStdString(bus.address()), clientName));
        model.notify = [this](const std::string& message, const std::string& identifier) {
            center->showNotification(message, identifier);
        };
    }
    ~DesktopNotices() {
        center.reset();
        QDBusConnection::disconnectFromBus(clientName);
    }
    DesktopNotices(const DesktopNotices&) = delete;
    DesktopNotices& operator=(const DesktopNotices&) = delete;

    static constexpr const char* clientName = "velmora-dashboard-notification-client";
    testsupport::PrivateBus bus;
    testsupport::FakeNotificationService service;
    std::unique_ptr<UserNotificationCenter> center;
};

// The program's desktop application (which window is seen) while it lives.
struct ProgramDesktop {
    ProgramDesktop() { DesktopApplication::install(std::make_shared<QtDesktopApplication>()); }
    ~ProgramDesktop() { DesktopApplication::install(nullptr); }
    ProgramDesktop(const ProgramDesktop&) = delete;
    ProgramDesktop& operator=(const ProgramDesktop&) = delete;
};

class DashboardScreenTest : public connectiontest::ConnectionTest {
protected:
    // Below this distance from the page's bottom edge only the panel's place lies.
    static constexpr int detailPanelBottomRoom = 150;

    static void SetUpTestSuite() { Screens::SetUpTestSuite(); }

    void SetUp() override {
        ConnectionTest::SetUp();
        useBundle(info(), {std::filesystem::path(VELMORA_SOURCE_DIR) / "resources"});
        // The store fixture removed the screen tests' provider.
        appearance = QtAppearanceProvider::installForApplication();
        setAppearance(Screens::startingAppearance());
        // The side panel's rows read their flags and names through these, as in the program.
        MainWindowValueTransformers::registerAll(ValueTransformerRegistry::shared());
        // The recommended location is France, as the inventory answers it.
        appPreferences.setRecommendedServer(
            std::make_shared<ZephBPC::Server>("FR", "France", ZephBPC::ServerType::Country, "FR"));
        inventory->country = locationtest::country("FR", "France");
        startEngine();
        SharedCollaborators::install(SharedCollaborators{
            std::make_shared<ZephManagerAdapter>(engine), inventory, networking});
        zeph = makeZeph();
        page = std::make_unique<ConnectionComponentsController>(zeph, makeZephBPC());
        page->resize(800, 530);
        page->show();
        settle();
    }
    void TearDown() override {
        // A settings window left open would keep this test's stores for the next one.
        if (QPointer<PreferencesWindowController> settings = PreferencesWindowController::current())
            settings->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        page.reset();
        ConnectionTest::TearDown();
        appearance.reset();
    }
    void setAppearance(AppPreferences::AppearanceOption option) {
        AppPreferences().setAppearance(option);
        appearance->refresh();
    }
    // Runs the main executor and the Qt event loop for a moment and until the page's animations
    // have ended.
    void settle() {
        executor->runUntilIdle();
        Screens::processEventsFor(450ms);
        if (page) {
            EXPECT_TRUE(Screens::waitForAnimations(*page));
        }
        executor->runUntilIdle();
    }
    QString text(const char* name) const {
        return page->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    void shoot(const std::string& state) {
        for (auto [option, suffix] : {std::pair{AppPreferences::AppearanceOption::Light, "light"},
                                      std::pair{AppPreferences::AppearanceOption::Dark, "dark"}}) {
            setAppearance(option);
            Screens::processEventsFor(50ms);
            Screens::saveScreenshot(*page, "dashboard-" + state + "-" + suffix);
        }
        setAppearance(AppPreferences::AppearanceOption::Light);
    }
    void click() { page->findChild<QPushButton*>(QStringLiteral("connectButton"))->click(); }
    // Runs the virtual clock a second at a time until the engine has connected (two minutes at
    // most).
    void advanceUntilConnected() {
        for (int second = 0;
             second < 120 && engine->getCurrentVPNStatus() != zephsdk::ZephVPNState::connected;
             ++second)
            executor->advance(1s);
    }
    static std::string describe(const QRect& rect) {
        return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " +
               std::to_string(rect.width()) + "x" + std::to_string(rect.height());
    }
    QRect frame(const QWidget* widget) const {
        return QRect(widget->mapTo(page.get(), QPoint()), widget->size());
    }
    // No two of the dashboard's shown pieces overlap, and the waves (inside the circle) leave the
    // status line and the strip's card clear.
    void expectNothingOverlaps(const std::string& state) { expectNothingOverlaps(*page, state); }
    static void expectNothingOverlaps(ConnectionComponentsController& dashboard,
                                      const std::string& state) {
        SCOPED_TRACE(state);
        const auto frame = [&](const QWidget* widget) {
            return QRect(widget->mapTo(&dashboard, QPoint()), widget->size());
        };
        std::vector<std::pair<std::string, QWidget*>> pieces{
            {"circle", dashboard.connectButton()->circle()},
            {"status line", dashboard.findChild<QLabel*>(QStringLiteral("statusLabel"))},
            {"strip card", dashboard.bottomStrip()->presentedCard()},
            {"location card", dashboard.locationCard()},
            {"star", dashboard.feedback()->feedbackButton()},
            {"detail panel", dashboard.connectionDetailController()},
            {"banner", dashboard.referBanner()->messageLabel()},
            {"side panel button", dashboard.sidePanelButton()},
        };
        std::erase_if(
            pieces, [](const auto& piece) { return !piece.second || !piece.second->isVisible(); });
        for (std::size_t a = 0; a < pieces.size(); ++a)
            for (std::size_t b = a + 1; b < pieces.size(); ++b)
                EXPECT_FALSE(frame(pieces[a].second).intersects(frame(pieces[b].second)))
                    << pieces[a].first << " " << describe(frame(pieces[a].second)) << " overlaps "
                    << pieces[b].first << " " << describe(frame(pieces[b].second));
        const QRect waves = frame(dashboard.waves());
        EXPECT_EQ(waves, frame(dashboard.connectButton()->circle()));
        for (const auto& [name, widget] : pieces) {
            if (name != "circle") {
                EXPECT_FALSE(waves.intersects(frame(widget))) << "the waves overlap the " << name;
            }
        }
        // Every piece of the connection view is inside the page (which scrolls where it must).
        const QRect page = frame(dashboard.pageScrollArea()->widget());
        for (const auto& [name, widget] : pieces)
            EXPECT_TRUE(page.contains(frame(widget))) << name << " is cut off";
    }

    // The main window's root view as the program makes it, in place of the fixture's page; the
    // first-login flag is spent (its landing tab depends on a randomly drawn test group).
    std::unique_ptr<AppMainViewController> rootView() {
        page.reset();
        (void)PreservedPreferences().firstLogin();
        return std::make_unique<AppMainViewController>(
            unseen, [this]() -> std::shared_ptr<ZephControl> { return zeph; });
    }

    // The main window as the program shows it on this screen: the root view with its
    // application menu and the dashboard mounted, fitted to the screen's available area. Where
    // that leaves the dashboard wide (scale 1), the window a 1280 by 720 screen leaves at scale 2,
    // unless the window's default size is asked for.
    struct ProgramWindow {
        std::shared_ptr<QtSheetHost> host = QtSheetHost::installForApplication();
        std::unique_ptr<MainWindowController> window = std::make_unique<MainWindowController>();
        AppMainViewController* main = nullptr;
        ConnectionComponentsController* dashboard = nullptr;
        QMenu menu;
        ~ProgramWindow() {
            window.reset();
            SheetHost::install(nullptr);
        }
    };
    std::unique_ptr<ProgramWindow>
    programWindow(bool defaultSize = false,
                  const std::function<void(ConnectionComponentsController&)>& beforeShown = {}) {
        page.reset();
        (void)PreservedPreferences().firstLogin();
        auto shown = std::make_unique<ProgramWindow>();
        shown->host->addWindow(shown->window.get());
        shown->main = new AppMainViewController(
            unseen, [this]() -> std::shared_ptr<ZephControl> { return zeph; });
        shown->main->tabsController()->setApplicationMenu(&shown->menu);
        shown->dashboard = new ConnectionComponentsController(zeph, makeZephBPC());
        shown->main->dashboardController()->setPage(AppMainTab::Dashboard, shown->dashboard);
        shown->window->setContentViewController(shown->main);
        if (beforeShown)
            beforeShown(*shown->dashboard);
        shown->window->show();
        shown->window->activateWindow(); // focus events reach an active window only
        EXPECT_TRUE(Screens::waitUntil([&] { return shown->window->isActiveWindow(); }));
        settle();
        if (!defaultSize &&
            shown->dashboard->width() >= ConnectionComponentsController::sidePanelFromWidth) {
            MainWindowController::setFirstWindowContentSize({640, 360});
            settle();
        }
        return shown;
    }
    // Whether `widget` shows whole in its window, inside every parent (a scrolled page shows
    // only part of its content).
    static bool wholeInWindow(const QWidget* widget) {
        const QWidget* window = widget->window();
        const QRect whole(widget->mapTo(window, QPoint()), widget->size());
        QRect shown = whole;
        for (const QWidget* parent = widget->parentWidget(); parent && parent != window;
             parent = parent->parentWidget())
            shown &= QRect(parent->mapTo(window, QPoint()), parent->size());
        return shown == whole && window->rect().contains(whole);
    }
    // The tab bar's buttons, the application menu's among them, all in view.
    static void expectTabBarInView(const AppMainViewController& main) {
        std::vector<const QWidget*> buttons{main.tabsController()->menuButton()};
        for (const AppMainTab tab : allAppMainTabs)
            buttons.push_back(main.tabsController()->tabButton(tab));
        for (const QWidget* button : buttons) {
            EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();
            EXPECT_TRUE(wholeInWindow(button))
                << button->objectName().toStdString() << " "
                << describe(QRect(button->mapTo(button->window(), QPoint()), button->size()));
        }
    }
    // Where the window's shown texts are drawn, in its coordinates and cut to what is in view:
    // a label's text by its alignment, a button's title by the button. No two may meet, whatever
    // their parents (a layer drawn over a page included).
    static void expectNoTextOverText(QWidget& window, const std::string& state) {
        SCOPED_TRACE(state);
        std::vector<std::pair<const QWidget*, QRect>> texts;
        for (const QWidget* widget : window.findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(&window) || widget->isWindow())
                continue;
            QRect drawn;
            if (const auto* label = qobject_cast<const QLabel*>(widget)) {
                if (label->text().isEmpty() || !label->pixmap().isNull())
                    continue;
                const QString text =
                    label->textFormat() == Qt::PlainText
                        ? label->text()
                        : QTextDocumentFragment::fromHtml(label->text()).toPlainText();
                const int flags =
                    int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
                drawn = label->fontMetrics().boundingRect(label->contentsRect(), flags, text) &
                        label->contentsRect();
            } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
                if (button->text().isEmpty())
                    continue;
                drawn = button->rect();
            } else {
                continue;
            }
            drawn.translate(widget->mapTo(&window, QPoint()));
            for (const QWidget* parent = widget->parentWidget(); parent && parent != &window;
                 parent = parent->parentWidget())
                drawn &= QRect(parent->mapTo(&window, QPoint()), parent->size());
            if (!drawn.isEmpty())
                texts.emplace_back(widget, drawn);
        }
        for (std::size_t a = 0; a < texts.size(); ++a)
            for (std::size_t b = a + 1; b < texts.size(); ++b)
                EXPECT_FALSE(texts[a].second.intersects(texts[b].second))
                    << texts[a].first->objectName().toStdString() << " "
                    << describe(texts[a].second) << " meets "
                    << texts[b].first->objectName().toStdString() << " "
                    << describe(texts[b].second);
    }
    void connectFromTheButton(ConnectionComponentsController& dashboard) {
        QTest::mouseClick(dashboard.findChild<QPushButton*>(QStringLiteral("connectButton")),
                          Qt::LeftButton);
        runUntilConnectedOnScreen();
    }
    void runUntilConnectedOnScreen() {
        advanceUntilConnected();
        ASSERT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::connected);
        settle();
    }
    static QString localized(const char* key) {
        return QString::fromStdString(Localization::localizedString(key));
    }
    QLabel* barText() const {
        return page->notificationBar()->findChild<QLabel*>(
            QStringLiteral("notificationBarTextLabel"));
    }
    // The settings window, opened on its General tab.
    static QPointer<PreferencesWindowController> generalSettings() {
        QPointer<PreferencesWindowController> settings =
            PreferencesWindowController::showPreferences();
        settings->tabs()->selectTab(PreferencesViewController::General);
        EXPECT_TRUE(
            Screens::waitUntil([&] { return settings->tabs()->resizeAnimation() == nullptr; }));
        return settings;
    }

    std::shared_ptr<QtAppearanceProvider> appearance;
    std::unique_ptr<ConnectionComponentsController> page;
    platform::Observable<std::int64_t> unseen{0};
};

TEST_F(DashboardScreenTest,
       ConnectingFromTheButtonFillsThePanelAndTheCardAndDisconnectingTakesThemDown) {
    EXPECT_EQ(text("statusLabel").toStdString(), Localization::localizedString("vpn.disconnected"));
    EXPECT_EQ(page->connectionDetailController(), nullptr);
    shoot("disconnected");

    click();
    executor->advance(10ms);
    settle();
    EXPECT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::connecting);
    EXPECT_EQ(text("statusLabel").toStdString(), Localization::localizedString("vpn.connecting"));
    // A second click while connecting does nothing.
    click();
    // The strip under the button offers to cancel, grown in by the bottom animation.
    ASSERT_NE(page->bottomStrip()->presentedCard(), nullptr);
    EXPECT_TRUE(Screens::waitUntil([&] {
        QWidget* card = page->bottomStrip()->presentedCard();
        return card && card->isVisible();
    }));
    shoot("connecting");

    advanceUntilConnected();
    ASSERT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::connected);
    ASSERT_TRUE(eventually([&] { return !page->locationCard()->model().loadingLocation.get(); }));
    settle();
    EXPECT_EQ(text("statusLabel").toStdString(), Localization::localizedString("vpn.connected"));
    ASSERT_NE(page->connectionDetailController(), nullptr);
    EXPECT_TRUE(page->connectionDetailController()->isVisible());
    EXPECT_EQ(page->connectionDetailController()->geometry().bottom(), page->rect().bottom());
    const auto& card = page->locationCard()->model();
    ASSERT_NE(card.location.get(), nullptr);
    EXPECT_FALSE(text("locationNameLabel").isEmpty());
    EXPECT_TRUE(text("ipLabel").startsWith(QStringLiteral("VPN IP: ")));
    EXPECT_TRUE(text("connectedTimeLabel").startsWith(QStringLiteral("00:00:")));
    EXPECT_FALSE(text("dataInLabel").isEmpty());
    shoot("connected");

    // The star of an unrated connection opens the rating question; a second click closes it.
    ASSERT_TRUE(page->feedback()->isVisible());
    page->feedback()->model().feedbackButtonClicked();
    settle();
    ASSERT_NE(page->feedback()->ratingView(), nullptr);
    EXPECT_TRUE(page->feedback()->ratingView()->isVisible());
    Screens::saveScreenshot(*page, "dashboard-feedback-light");
    page->feedback()->model().feedbackButtonClicked();
    settle();
    EXPECT_EQ(page->feedback()->ratingView(), nullptr);

    click();
    executor->advance(disconnectTime + 1s);
    settle();
    EXPECT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
    EXPECT_EQ(page->connectionDetailController(), nullptr);
    // The panel is deleted once its animation has taken it down.
    EXPECT_TRUE(Screens::waitUntil(
        [&] { return page->findChild<ConnectionDetailController*>() == nullptr; }));
    EXPECT_TRUE(Screens::waitUntil([&] {
        return !page->findChild<QLabel*>(QStringLiteral("ipLabel"))->isVisible();
    })) << "the IP line fades out";
    EXPECT_FALSE(page->feedback()->isVisible());
    EXPECT_EQ(text("statusLabel").toStdString(), Localization::localizedString("vpn.disconnected"));
}

} // namespace

// Home with each message bar, in the main window at its default size: at scale 1 (900 by 570)
// the page fits beside the bar, no scroll bar shows and the invite line is whole. In a window a
// small screen leaves (1280 by 720 at scale 2) the page scrolls under the bar, which stays in
// view, also scrolled to the page's end, where the invite line is whole.
TEST_F(DashboardScreenTest, HomeWithAMessageBarFitsTheDefaultWindowAndKeepsTheBarInView) {
    const auto t = [](const char* key) {
        return QString::fromStdString(Localization::localizedString(key));
    };
    // The network monitor's word.
    const auto network = [](bool reachable) {
        platform::NotificationCenter::defaultCenter().post(
            Networking::reachabilityChangedNotification,
            Networking::ReachabilityPayload{{"reachable", reachable}});
    };
    const auto killSwitchFails = [](KillSwitchFailure failure) {
        platform::NotificationCenter::defaultCenter().post(KillSwitchFailure::notificationName,
                                                           failure);
    };
    // The settings database's word about the program's settings.
    const auto settingsSaved = [](bool saved) {
        platform::NotificationCenter::defaultCenter().post(
            saved ? platform::UserDefaults::savingAgainNotification
                  : platform::UserDefaults::notSavingNotification,
            static_cast<const platform::UserDefaults*>(&platform::UserDefaults::standard()));
    };
    const std::filesystem::path theirKeys =
        "/home/margarethe.oberhauser-lindqvist/.config/com.velmora.app.mac";
    const AppError dialFailure = AppError::defaultAppError(5030);
    const AppError timedOut =
        AppError::defaultAppError(ConnectionComponentsModel::timeoutErrorCode);
    // The troubleshooting texts come from the service; without them the built-in English ones.
    Screens::keepEnglish({QString::fromStdString(dialFailure.title.value_or("")),
                          QString::fromStdString(dialFailure.message.value_or("")),
                          QString::fromStdString(dialFailure.primaryCta.value_or("")),
                          QString::fromStdString(timedOut.message.value_or(""))});
    const auto barSays = [](ConnectionComponentsController& dashboard, const QString& text) {
        NotificationBarController* bar = dashboard.notificationBar();
        return bar->isVisible() &&
               bar->findChild<QLabel*>(QStringLiteral("notificationBarTextLabel"))
                   ->text()
                   .contains(text.toHtmlEscaped());
    };
    struct Row {
        const char* name;
        std::function<void(ConnectionComponentsController&)> bring;
        QString text;
        // Once the row is checked, at the default size.
        std::function<void(ConnectionComponentsController&)> then = {};
    };
    // In turn on one window, as one user might meet them; the first before it shows.
    const Row rows[] = {
        {"no-network-at-start", {}, t("no.internet")},
        {"no-network",
         [&](auto&) {
             network(true);
             network(false);
         },
         t("no.internet")},
        {"kill-switch-failed",
         [&](auto&) {
             killSwitchFails({KillSwitchFailure::Operation::disable, std::nullopt});
         },
         t("killswitch.owed.message")},
        // The longest of the bar's kill-switch messages.
        {"kill-switch-owed-refused",
         [&](auto&) {
             killSwitchFails({KillSwitchFailure::Operation::disable, std::nullopt,
                              KillSwitchFailure::Cause::refusesThisVersion});
         },
         t("killswitch.owed.refuses.message")},
        {"cannot-connect",
         [&](ConnectionComponentsController& dashboard) {
             for (int dial = 0; dial < 4; ++dial) // every server the engine tries
                 engine->testControl().failNextDial(5030);
             QTest::mouseClick(dashboard.findChild<QPushButton*>(QStringLiteral("connectButton")),
                               Qt::LeftButton);
         },
         QString::fromStdString(dialFailure.title.value_or(""))},
        // The attempt passes the time-out, then fails: the failure takes the time-out's message
        // down, which does not come back when the failure is closed.
        {"timed-out-then-failed",
         [&](ConnectionComponentsController& dashboard) {
             engine->testControl().scriptDial({5030, ConnectionComponentsModel::waitTime + 5s});
             for (int dial = 1; dial < 4; ++dial)
                 engine->testControl().failNextDial(5030);
             QTest::mouseClick(dashboard.findChild<QPushButton*>(QStringLiteral("connectButton")),
                               Qt::LeftButton);
             const QString timeout = QString::fromStdString(timedOut.message.value_or(""));
             for (int second = 0; second < 31 && !barSays(dashboard, timeout); ++second)
                 executor->advance(1s);
             EXPECT_TRUE(barSays(dashboard, timeout)) << "the time-out's message";
         },
         QString::fromStdString(dialFailure.message.value_or("")),
         [&](ConnectionComponentsController& dashboard) {
             QTest::mouseClick(dashboard.notificationBar()->findChild<QAbstractButton*>(
                                   QStringLiteral("closeButton")),
                               Qt::LeftButton);
             settle();
             EXPECT_FALSE(barSays(dashboard, QString::fromStdString(timedOut.message.value_or(""))))
                 << "the time-out of an attempt that is over";
         }},
        // The longest failure message in some languages.
        {"credentials-required",
         [&](ConnectionComponentsController& dashboard) {
             engine->setZephCredential(nullptr);
             QTest::mouseClick(dashboard.findChild<QPushButton*>(QStringLiteral("connectButton")),
                               Qt::LeftButton);
         },
         t("connection.failed.credentials.message"),
         [&](auto&) {
             engine->setZephCredential(
                 zephsdk::ZephCredential::initWithUsername("vpnuser", "vpn-secret"));
         }},
        // A long path in the longest of the refusals' messages.
        {"keys-of-another-user",
         [&](auto&) {
             platform::NotificationCenter::defaultCenter().post(
                 notificationName(ZephNotificationName::keysUnavailable),
                 EngineRefusal::KeysUnavailable{theirKeys / "VelmoraKeys.json", theirKeys});
         },
         QString::fromStdString(Localization::localizedFormat(
             "connection.failed.keys.another.user %@", {theirKeys.string()}))},
        {"kill-switch-failed-connected",
         [&](ConnectionComponentsController& dashboard) {
             connectFromTheButton(dashboard);
             killSwitchFails({KillSwitchFailure::Operation::enable, false});
         },
         t("killswitch.failed.on.message")},
        {"kill-switch-unknown-connected",
         [&](auto&) {
             killSwitchFails({KillSwitchFailure::Operation::enable, std::nullopt});
         },
         t("killswitch.failed.unknown.message")},
        {"settings-not-saved-connected", [&](auto&) { settingsSaved(false); },
         t("settings.not.saved.message"), [&](auto&) { settingsSaved(true); }},
    };
    auto shown = programWindow(true, [&](auto&) { network(false); });
    ConnectionComponentsController& dashboard = *shown->dashboard;
    NotificationBarController* bar = dashboard.notificationBar();
    QLabel* invite = dashboard.referBanner()->messageLabel();
    QScrollBar* pageScroll = dashboard.pageScrollArea()->verticalScrollBar();
    QScrollBar* areaScroll = shown->main->pageScrollArea()->verticalScrollBar();
    const bool scaled = shown->window->devicePixelRatioF() != 1;
    // The window takes a content size and its page is laid out to it (and the page's own
    // scroll area to the room the page leaves).
    const auto resize = [&](QSize content) {
        MainWindowController::setFirstWindowContentSize({content.width(), content.height()});
        // As large as the screen allows: the window's fixed size.
        const int height = shown->window->maximumHeight();
        EXPECT_TRUE(Screens::waitUntil([&] {
            const QWidget* area = shown->main->pageScrollArea()->viewport();
            const QScrollArea* own = dashboard.pageScrollArea();
            return shown->window->height() == height &&
                   shown->main->height() == shown->window->height() &&
                   dashboard.size() == area->size() &&
                   own->widget()->width() == own->viewport()->width();
        }));
        EXPECT_TRUE(Screens::waitForAnimations(*shown->window));
    };
    QLabel* said = bar->findChild<QLabel*>(QStringLiteral("notificationBarTextLabel"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.bring)
            row.bring(dashboard);
        // A failed attempt takes the engine's time.
        const auto shows = [&] {
            return bar->isVisible() && said->text().contains(row.text.toHtmlEscaped());
        };
        for (int second = 0; second < 60 && !shows(); ++second)
            executor->advance(1s);
        settle();
        ASSERT_TRUE(shows()) << said->text().toStdString();
        // The circle ends what the change of state started (a failed attempt's included).
        EXPECT_TRUE(Screens::waitForAnimations(*shown->window));
        ASSERT_TRUE(invite->isVisible());
        const std::string screen = std::string("dashboard-bar-") + row.name;
        if (!scaled) {
            EXPECT_EQ(shown->window->size(), QSize(mainContentSize.width, mainContentSize.height));
            // The page and the page area; in every language, appearance and scale-1 variant.
            Screens::expectNoScrollBar(*pageScroll, screen);
            Screens::expectNoScrollBar(*areaScroll, screen);
            EXPECT_TRUE(wholeInWindow(bar));
            EXPECT_TRUE(wholeInWindow(invite));
            expectNothingOverlaps(dashboard, row.name);
        }
        Screens::saveWindowScreenshot(*shown->window, screen);

        // The small screen's window: the page scrolls under the bar; the page area does not.
        resize({640, 360});
        EXPECT_TRUE(pageScroll->isVisible());
        Screens::expectNoScrollBar(*areaScroll, screen + "-small-end");
        pageScroll->setValue(pageScroll->maximum());
        EXPECT_TRUE(wholeInWindow(bar)) << "the bar scrolled away";
        EXPECT_TRUE(wholeInWindow(invite));
        Screens::saveWindowScreenshot(*shown->window, screen + "-small-end");
        pageScroll->setValue(0);
        resize({mainContentSize.width, mainContentSize.height});
        if (row.then)
            row.then(dashboard);
    }
}

// A location named longer than its room, from the service: the location card, the recent card
// and the side panel's rows end its name with "…" and show it whole, as it reads (a name that is
// markup literally), as the tooltip Qt shows, starting over the name's card or row; a name that
// fits has no tooltip.
TEST_F(DashboardScreenTest, ALongLocationNameEndsWithAnEllipsisAndShowsWholeAsItsTooltip) {
    const std::string country = "United Kingdom of Great Britain and Northern Ireland";
    const std::string village = "<b>Llanfairpwllgwyngyll</b>gogerychwyrndrobwllllantysiliogogogoch";
    Screens::keepEnglish({QString::fromStdString(country)});
    auto kingdom =
        std::make_shared<ZephBPC::Server>("GB", country, ZephBPC::ServerType::Country, "GB");
    auto city = std::make_shared<ZephBPC::Server>("4001", village, ZephBPC::ServerType::City, "GB");
    auto paris =
        std::make_shared<ZephBPC::Server>("2001", "Paris", ZephBPC::ServerType::City, "FR");
    appPreferences.setRecommendedServer(kingdom);
    preservedPreferences.setRecents({city});
    preservedPreferences.setFavorites({paris});
    auto shown = programWindow(true);
    ConnectionComponentsController& dashboard = *shown->dashboard;
    Screens::saveWindowScreenshot(*shown->window, "dashboard-long-location-name");

    const QString wholeCity = QString::fromStdString(village + ", GB");
    QListView* rows = dashboard.leftPanel()->tableView();
    const auto rowShowing = [&](const QString& name) {
        for (int row = 0; row < rows->model()->rowCount(); ++row)
            if (const QModelIndex index = rows->model()->index(row, 0);
                index.data(Qt::AccessibleTextRole).toString() == name)
                return rows->visualRect(index);
        ADD_FAILURE() << "no row " << name.toStdString();
        return QRect();
    };
    struct Place {
        const char* name;
        QWidget* widget;
        QRect over;    // the card's label or the row
        QString whole; // the tooltip's name; empty: none
    };
    const auto labelled = [&](const char* objectName) {
        auto* label = dashboard.findChild<QLabel*>(QString::fromLatin1(objectName));
        EXPECT_NE(label, nullptr) << objectName;
        return label;
    };
    QLabel* card = labelled("locationNameLabel");
    QLabel* recent = labelled("recentNameLabel");
    ASSERT_TRUE(card && recent);
    const auto expectToolTips = [](const std::vector<Place>& places) {
        for (const Place& place : places) {
            SCOPED_TRACE(place.name);
            const auto tip = Screens::toolTipAt(*place.widget, place.over.center(), place.over);
            EXPECT_EQ(tip.drawn.toStdString(), place.whole.toStdString());
            if (!place.whole.isEmpty()) {
                EXPECT_EQ(tip.format, Qt::PlainText);
            }
        }
    };
    expectToolTips({
        {"location card", card, card->rect(), QString::fromStdString(country)},
        {"recent card", recent, recent->rect(), wholeCity},
    });
    Screens::saveToolTipScreenshot(*shown->window, Screens::toolTipAt(*card, card->rect().center()),
                                   "dashboard-long-location-name-tooltip");
    // A narrow page (at scale 2) shows the side panel over it, from its button.
    if (!dashboard.leftPanel()->isVisible()) {
        QTest::mouseClick(dashboard.sidePanelButton(), Qt::LeftButton);
        settle();
        ASSERT_TRUE(dashboard.leftPanel()->isVisible());
    }
    expectToolTips({
        {"recommended row", rows->viewport(), rowShowing(QString::fromStdString(country)),
         QString::fromStdString(country)},
        {"recent row", rows->viewport(), rowShowing(wholeCity), wholeCity},
        {"a row that fits", rows->viewport(), rowShowing(QStringLiteral("Paris, FR")), {}},
    });
    const QRect recommendedRow = rowShowing(QString::fromStdString(country));
    Screens::saveToolTipScreenshot(
        *shown->window,
        Screens::toolTipAt(*rows->viewport(), recommendedRow.center(), recommendedRow),
        "dashboard-long-location-name-row-tooltip");
    // The cards draw the name's start and the ellipsis; text() keeps the whole name.
    for (QLabel* label : {card, recent}) {
        auto* elided = qobject_cast<ElidedLabel*>(label);
        ASSERT_NE(elided, nullptr) << label->objectName().toStdString();
        EXPECT_TRUE(elided->shownText().endsWith(QChar(0x2026)))
            << elided->shownText().toStdString();
        EXPECT_TRUE(elided->isElided());
    }
    EXPECT_EQ(card->text().toStdString(), country);
    EXPECT_EQ(recent->text(), wholeCity);
}

// A page too narrow for the side panel (a small screen at scale 2) gives the connection view the
// room: the connect button and its status show whole, from the page's left edge.
TEST_F(DashboardScreenTest, OnANarrowPageTheSidePanelGivesWay) {
    page->resize(580, 350);
    settle();
    EXPECT_FALSE(page->leftPanel()->isVisible());
    page->resize(580, 350); // the page scrolls under the message bar's place
    settle();
    EXPECT_LE(page->minimumSizeHint().width(), page->width());
    const QRect button = frame(page->connectButton());
    EXPECT_TRUE(page->rect().contains(button)) << describe(button);
    expectNothingOverlaps("narrow");
    Screens::saveScreenshot(*page, "dashboard-narrow");
    page->resize(900 - TabsViewController::barWidth, 570);
    settle();
    EXPECT_TRUE(page->leftPanel()->isVisible());
}

// At the size of the main window's page: each state's pieces have their own room.
// The kill switch could not be switched off after a disconnect: the bar says so, with no
// connection up.
TEST_F(DashboardScreenTest, AKillSwitchThatFailsToSwitchOffAfterADisconnectIsToldOnTheBar) {
    preservedPreferences.setEnableIKS(true);
    click();
    runUntilConnectedOnScreen();

    // The helper cannot switch it off and still reports it up.
    firewall->answer = false;
    firewall->queryAnswer = true;
    click();
    executor->advance(disconnectTime + 1s);
    settle();
    ASSERT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
    EXPECT_EQ(firewall->take(), (connectiontest::Lines{"enable", "disable", "query"}));
    auto* bar = page->notificationBar();
    ASSERT_TRUE(Screens::waitUntil([&] { return bar->isVisible(); }));
    const QString shown =
        bar->findChild<QLabel*>(QStringLiteral("notificationBarTextLabel"))->text();
    EXPECT_TRUE(shown.contains(
        QString::fromStdString(Localization::localizedString("killswitch.failed.off.message"))))
        << shown.toStdString();
    EXPECT_EQ(text("statusLabel").toStdString(), Localization::localizedString("vpn.disconnected"));
    Screens::processEventsFor(1500ms); // the disconnect's animation ends
    shoot("kill-switch-failed");
}

// The helper stops answering while connected; its rules stay loaded. The disconnect cannot switch
// the kill switch off: the bar says that the helper did not answer, and the settings show the
// switch on with a lasting line. Once the helper is back, switching it off in the settings
// succeeds, and that takes the bar's message and the line away; switching on again brings
// neither back.
TEST_F(DashboardScreenTest, AHelperThatStopsAnsweringIsToldUntilTheKillSwitchIsNextSwitched) {
    const SettingsHelperInstalled settingsHelper(firewall);
    const auto t = localized;
    auto* connectButton = page->findChild<QPushButton*>(QStringLiteral("connectButton"));
    auto* bar = page->notificationBar();
    QLabel* barText = this->barText();
    ASSERT_TRUE(connectButton && barText);

    preservedPreferences.setEnableIKS(true);
    QTest::mouseClick(connectButton, Qt::LeftButton);
    advanceUntilConnected();
    ASSERT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::connected);
    settle();
    firewall->silent = true;
    QTest::mouseClick(connectButton, Qt::LeftButton);
    executor->advance(disconnectTime + 1s);
    settle();
    ASSERT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
    ASSERT_TRUE(Screens::waitUntil([&] { return bar->isVisible(); }));
    EXPECT_TRUE(barText->text().contains(t("killswitch.owed.message")))
        << barText->text().toStdString();
    EXPECT_TRUE(preservedPreferences.enableIKS()) << "the rules may still be loaded";
    Screens::processEventsFor(1500ms); // the disconnect's animation ends
    shoot("kill-switch-unknown");

    QPointer<PreferencesWindowController> settings = generalSettings();
    auto* killSwitch = settings->findChild<SettingsSwitch*>(QStringLiteral("killSwitchSwitch"));
    auto* line = settings->findChild<QLabel*>(QStringLiteral("helperStatusLabel"));
    ASSERT_TRUE(killSwitch && line);
    EXPECT_TRUE(killSwitch->isChecked());
    ASSERT_TRUE(Screens::waitUntil([&] { return line->isVisible(); }));
    EXPECT_EQ(line->text(), t("helpertool.not.answering.state"));
    for (auto [option, suffix] : {std::pair{AppPreferences::AppearanceOption::Light, "light"},
                                  std::pair{AppPreferences::AppearanceOption::Dark, "dark"}}) {
        setAppearance(option);
        Screens::processEventsFor(50ms);
        Screens::saveScreenshot(*settings,
                                std::string("settings-general-helper-unknown-") + suffix);
    }
    setAppearance(AppPreferences::AppearanceOption::Light);

    // The helper back: off, then on again.
    firewall->silent = false;
    settings->activateWindow();
    QTest::mouseClick(killSwitch, Qt::LeftButton);
    executor->runUntilIdle();
    settle();
    EXPECT_FALSE(killSwitch->isChecked());
    EXPECT_FALSE(preservedPreferences.enableIKS());
    EXPECT_FALSE(line->isVisible());
    EXPECT_TRUE(Screens::waitUntil([&] { return !bar->isVisible(); }));
    QTest::mouseClick(killSwitch, Qt::LeftButton);
    executor->runUntilIdle();
    settle();
    EXPECT_TRUE(killSwitch->isChecked());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(line->isVisible());
    settings->close();
}

// The stored VPN password is gone (a keyring reset, or the log out of another profile that
// shared it), so the engine was set up without credentials and refuses every connect. Whether
// the user connects from the button or from the status menu, whose connect answers no one, the
// red bar says to sign in again and the status line stays as it was. Signed in again, the next
// attempt takes the message down.
TEST_F(DashboardScreenTest, AConnectWithoutTheStoredPasswordSaysOnTheBarToSignInAgain) {
    const auto t = localized;
    auto* connectButton = page->findChild<QPushButton*>(QStringLiteral("connectButton"));
    NotificationBarController* bar = page->notificationBar();
    QLabel* said = barText();
    ASSERT_TRUE(connectButton && said);
    const auto saysSignInAgain = [&] {
        return bar->isVisible() &&
               said->text().contains(t("connection.failed.credentials.title").toHtmlEscaped()) &&
               said->text().contains(t("connection.failed.credentials.message").toHtmlEscaped());
    };
    user.setVpnPassword(std::nullopt);
    engine->setZephCredential(nullptr);

    QTest::mouseClick(connectButton, Qt::LeftButton);
    settle();
    EXPECT_TRUE(Screens::waitUntil(saysSignInAgain)) << said->text().toStdString();
    EXPECT_EQ(bar->model().color.get(), NotificationBarModel::Color::Red);
    EXPECT_EQ(text("statusLabel"), t("vpn.disconnected"));
    EXPECT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
    shoot("credentials-required");

    QTest::mouseClick(bar->findChild<QAbstractButton*>(QStringLiteral("closeButton")),
                      Qt::LeftButton);
    settle();
    ASSERT_FALSE(bar->isVisible());
    StatusMenu statusMenu(AppPreferences(), zeph);
    std::unique_ptr<QMenu> menu(QtStatusItem::makeMenu(statusMenu.menuItems()));
    ASSERT_EQ(menu->actions()[0]->text(), t("status.menu.connect"));
    menu->actions()[0]->trigger();
    settle();
    EXPECT_TRUE(Screens::waitUntil(saysSignInAgain)) << said->text().toStdString();

    user.setVpnPassword("vpn-secret");
    engine->setZephCredential(zephsdk::ZephCredential::initWithUsername("vpnuser", "vpn-secret"));
    QTest::mouseClick(connectButton, Qt::LeftButton);
    executor->advance(10ms);
    settle();
    EXPECT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::connecting);
    EXPECT_TRUE(Screens::waitUntil([&] { return !bar->isVisible(); }));
}

// The stored VPN password is gone. The automatic reconnect, after the connection drops, after
// the computer wakes, and the kill switch's offer to reconnect, is refused as a connect is, and
// told so: the red bar says to sign in again, with no failed connection's message under it, and
// nothing dials. The engine holds no credentials at all (and so no last connection, which goes
// with the account), or the account without its password.
TEST_F(DashboardScreenTest, AReconnectWithoutTheStoredPasswordSaysOnTheBarToSignInAgain) {
    const auto t = localized;
    NotificationBarController* bar = page->notificationBar();
    QLabel* said = barText();
    auto* connectButton = page->findChild<QPushButton*>(QStringLiteral("connectButton"));
    ASSERT_TRUE(said && connectButton);
    const auto delegate =
        AppDelegate::create({.makeZeph = [this]() -> std::shared_ptr<ZephControl> { return zeph; },
                             .executor = executor});
    preservedPreferences.setAutoReconnectOnConnectionDrop(true);
    preservedPreferences.setAutoConnectFromSleep(true);
    const auto noCredentials = [&] {
        user.setVpnPassword(std::nullopt);
        engine->setZephCredential(nullptr);
    };
    const auto noPassword = [&] {
        user.setVpnPassword(std::nullopt);
        engine->setZephCredential(zephsdk::ZephCredential::initWithUsername("vpnuser", ""));
    };
    const auto disconnect = [&] {
        QTest::mouseClick(connectButton, Qt::LeftButton);
        executor->advance(disconnectTime + 1s);
        settle();
        ASSERT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
    };
    struct Row {
        const char* name;
        bool drops;                      // the connection drops five seconds after it came up
        std::function<void()> reconnect; // from the connection up
    };
    const Row rows[] = {
        {"after a drop", true,
         [&] {
             noCredentials();
             executor->advance(5s);
         }},
        {"after wake", false,
         [&] {
             ASSERT_NO_FATAL_FAILURE(disconnect());
             noPassword();
             delegate->macDidWake();
         }},
        // As its countdown's end and its Reconnect Now do.
        {"the kill switch's offer", false,
         [&] {
             ASSERT_NO_FATAL_FAILURE(disconnect());
             noCredentials();
             AutoDialModel::reconnect(*zeph);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.drops)
            engine->testControl().dropConnectionAfter(5s);
        QTest::mouseClick(connectButton, Qt::LeftButton);
        runUntilConnectedOnScreen();
        ASSERT_NO_FATAL_FAILURE(row.reconnect());
        executor->runUntilIdle();
        settle();
        EXPECT_TRUE(Screens::waitUntil([&] {
            return bar->isVisible() &&
                   said->text().contains(
                       t("connection.failed.credentials.message").toHtmlEscaped());
        })) << said->text().toStdString();
        EXPECT_EQ(bar->model().color.get(), NotificationBarModel::Color::Red);
        EXPECT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
        EXPECT_EQ(text("statusLabel"), t("vpn.disconnected"));
        // Closed, no failed connection's message shows under it.
        QTest::mouseClick(bar->findChild<QAbstractButton*>(QStringLiteral("closeButton")),
                          Qt::LeftButton);
        settle();
        EXPECT_FALSE(bar->isVisible()) << said->text().toStdString();

        user.setVpnPassword("vpn-secret");
        engine->setZephCredential(
            zephsdk::ZephCredential::initWithUsername("vpnuser", "vpn-secret"));
    }
}

// The tray's Connect while the main window is hidden and the stored VPN password is gone: the
// bar's message is not seen then, so a desktop notice tells it too, as the connection's notices
// are told (of their identifier, while VPN notifications are allowed). Shown, the bar alone tells
// it; the window opened again shows the bar's message.
TEST_F(DashboardScreenTest,
       TheTraysConnectWithoutThePasswordIsToldOnTheDesktopWhileTheWindowIsHidden) {
    const auto t = localized;
    const ProgramDesktop desktop;
    auto shown = programWindow();
    DesktopNotices notices(shown->dashboard->model());
    NotificationBarController* bar = shown->dashboard->notificationBar();
    user.setVpnPassword(std::nullopt);
    engine->setZephCredential(nullptr);
    StatusMenu statusMenu(AppPreferences(), zeph);
    const std::string told = Localization::localizedString("connection.failed.credentials.title") +
                             " " +
                             Localization::localizedString("connection.failed.credentials.message");
    struct Row {
        const char* name;
        bool windowShown;
        bool notificationsAllowed;
    };
    // The row told on the desktop last: what the service got by then is all that was sent.
    const Row rows[] = {
        {"window shown", true, true},
        {"window hidden, notifications off", false, false},
        {"window hidden", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        shown->window->setVisible(row.windowShown);
        PreservedPreferences().setAllowVPNNotifications(row.notificationsAllowed);
        std::unique_ptr<QMenu> menu(QtStatusItem::makeMenu(statusMenu.menuItems()));
        ASSERT_EQ(menu->actions()[0]->text(), t("status.menu.connect"));
        menu->actions()[0]->trigger();
        settle();
        ASSERT_TRUE(Screens::waitUntil([&] {
            const auto message = bar->model().message.get();
            return message && message->plain() == told;
        }));
        EXPECT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
    }
    ASSERT_TRUE(Screens::waitUntil([&] { return !notices.service.notices.empty(); }));
    Screens::processEventsFor(200ms);
    ASSERT_EQ(notices.service.notices.size(), 1u);
    EXPECT_EQ(notices.service.notices[0].summary, "Velmora");
    EXPECT_EQ(notices.service.notices[0].body.toStdString(), told);
    EXPECT_TRUE(Screens::waitUntil([&] {
        return notices.center->notificationId(UserNotificationCenter::connectionIdentifier) != 0;
    })) << "a connection's notice";

    shown->window->show();
    settle();
    EXPECT_TRUE(bar->isVisible());
}

// The engine set up without its secret key, as after a start whose keys file was not usable; the
// inventory library, without it too, finds no location.
class DashboardWithoutTheKeys : public DashboardScreenTest {
protected:
    void SetUp() override {
        engineSecretKey.reset();
        DashboardScreenTest::SetUp();
        inventory->country = nullptr;
    }
    void TearDown() override {
        DashboardScreenTest::TearDown();
        VelmoraKeys::setKeysFile({});
    }
};

// Connect, from the button (the recommended location, which the inventory cannot find) and from
// the tray with the window hidden (smart connect, which the engine refuses), says on the bar (and
// in a desktop notice, while hidden) that no connection can be made: until the keys' file or
// folder, which belongs to another user (as a run with sudo -E leaves it), is the user's own
// again; otherwise until a start reads the keys file.
TEST_F(DashboardWithoutTheKeys, AConnectSaysOnTheBarWhatItWaitsFor) {
    const auto t = localized;
    const ProgramDesktop desktop;
    auto shown = programWindow();
    DesktopNotices notices(shown->dashboard->model());
    NotificationBarController* bar = shown->dashboard->notificationBar();
    auto* connectButton =
        shown->dashboard->findChild<QPushButton*>(QStringLiteral("connectButton"));
    StatusMenu statusMenu(AppPreferences(), zeph);
    PreservedPreferences().setAllowVPNNotifications(true);
    const auto barSays = [&](const std::string& said) {
        return Screens::waitUntil([&] {
            const auto message = bar->model().message.get();
            return bar->isVisible() && message && message->plain() == said;
        });
    };
    const std::string title = Localization::localizedString("connection.failed.keys.title");

    // The keys file holds no key: a start reads it again.
    const std::string unreadable = Localization::localizedFormat(
        "connection.failed.keys.unreadable %@", {VelmoraKeys::keysFile().string()});
    QTest::mouseClick(connectButton, Qt::LeftButton);
    settle();
    EXPECT_TRUE(barSays(title + " " + unreadable)) << bar->model().message.get()->plain();
    EXPECT_EQ(bar->model().color.get(), NotificationBarModel::Color::Red);
    EXPECT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
    EXPECT_EQ(shown->dashboard->findChild<QLabel*>(QStringLiteral("statusLabel"))->text(),
              t("vpn.disconnected"));
    Screens::saveWindowScreenshot(*shown->window, "dashboard-keys-unreadable");

    shown->window->hide();
    appPreferences.setRecommendedServer(nullptr);
    std::unique_ptr<QMenu> menu(QtStatusItem::makeMenu(statusMenu.menuItems()));
    menu->actions()[0]->trigger();
    settle();
    ASSERT_TRUE(Screens::waitUntil([&] { return !notices.service.notices.empty(); }));
    EXPECT_EQ(notices.service.notices.back().body.toStdString(), title + " " + unreadable);
    shown->window->show();
    settle();

    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    // The keys' folder belongs to another user.
    const auto theirs = home.path() / "theirs";
    std::filesystem::create_directories(theirs);
    std::ofstream(theirs / "VelmoraKeys.json") << R"({"zephSecretKeyMac": "sdk-secret"})";
    ASSERT_EQ(::chmod((theirs / "VelmoraKeys.json").c_str(), 0600), 0);
    ASSERT_EQ(::chown((theirs / "VelmoraKeys.json").c_str(), 54321, 54321), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 54321, 54321), 0);
    VelmoraKeys::setKeysFile(theirs / "VelmoraKeys.json");
    QTest::mouseClick(connectButton, Qt::LeftButton);
    settle();
    EXPECT_TRUE(barSays(
        title + " " +
        Localization::localizedFormat("connection.failed.keys.another.user %@", {theirs.string()})))
        << bar->model().message.get()->plain();
    EXPECT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
    Screens::saveWindowScreenshot(*shown->window, "dashboard-keys-of-another-user");
}

// The dashboard with the program's settings on a small disk of their own, which the test fills
// (mounted on this thread, where the settings are written, before the fixture writes any).
class DashboardOnASmallDisk : public DashboardScreenTest {
protected:
    void SetUp() override {
        disk = std::make_unique<testsupport::FullDisk>(
            home.path() / "config" / platform::buildconfig::applicationBundleIdentifier);
        DashboardScreenTest::SetUp();
    }
    void TearDown() override {
        disk->makeRoom();
        DashboardScreenTest::TearDown();
        disk.reset();
    }

    std::unique_ptr<testsupport::FullDisk> disk;
};

// The settings cannot be saved (a full disk): the bar's notice stays through a connection and its
// end, whose resets take down only the page's own messages, until a write finds room again. A
// kill switch failure that the notice covers goes with the kill switch's next success, and the
// notice stays; closed, nothing is left on the bar.
TEST_F(DashboardOnASmallDisk, TheSettingsNoticeStaysUntilClosedOrSavedWhateverElseComesAndGoes) {
    if (!disk->mounted())
        GTEST_SKIP() << disk->whyNot();
    const SettingsHelperInstalled settingsHelper(firewall);
    const auto t = localized;
    auto* connectButton = page->findChild<QPushButton*>(QStringLiteral("connectButton"));
    auto* bar = page->notificationBar();
    QLabel* barText = this->barText();
    ASSERT_TRUE(connectButton && barText);
    const auto barSays = [&](const char* key) {
        return bar->isVisible() && barText->text().contains(t(key));
    };
    const auto connectAndDisconnect = [&] {
        QTest::mouseClick(connectButton, Qt::LeftButton);
        runUntilConnectedOnScreen();
        QTest::mouseClick(connectButton, Qt::LeftButton);
        executor->advance(disconnectTime + 1s);
        settle();
        ASSERT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
    };

    QPointer<PreferencesWindowController> settings = generalSettings();
    auto* reconnect = settings->findChild<QAbstractButton*>(QStringLiteral("autoReconnectSwitch"));
    auto* killSwitch = settings->findChild<SettingsSwitch*>(QStringLiteral("killSwitchSwitch"));
    ASSERT_TRUE(reconnect && killSwitch);
    const auto changeASetting = [&] {
        settings->activateWindow();
        QTest::mouseClick(reconnect, Qt::LeftButton);
        settle();
    };

    disk->fill();
    changeASetting();
    ASSERT_TRUE(Screens::waitUntil([&] { return barSays("settings.not.saved.title"); }));
    ASSERT_NO_FATAL_FAILURE(connectAndDisconnect());
    EXPECT_TRUE(barSays("settings.not.saved.title")) << barText->text().toStdString();

    // Room again: the next write saves what waited, and the notice goes.
    disk->makeRoom();
    changeASetting();
    EXPECT_TRUE(Screens::waitUntil([&] { return !bar->isVisible(); }));

    // The helper cannot switch the kill switch off after a connection, and its rules stay
    // loaded; the disconnect's reset leaves the failure.
    preservedPreferences.setEnableIKS(true);
    firewall->answer = false;
    firewall->queryAnswer = true;
    ASSERT_NO_FATAL_FAILURE(connectAndDisconnect());
    ASSERT_TRUE(Screens::waitUntil([&] { return barSays("killswitch.failed.title"); }))
        << barText->text().toStdString();
    EXPECT_TRUE(preservedPreferences.enableIKS()) << "the switch shows the rules still loaded";

    // The disk full again: the notice covers the failure. The kill switch switched off from the
    // settings takes the failure away and leaves the notice.
    disk->fill();
    changeASetting();
    ASSERT_TRUE(Screens::waitUntil([&] { return barSays("settings.not.saved.title"); }));
    firewall->answer = true;
    firewall->queryAnswer.reset();
    settings->activateWindow();
    QTest::mouseClick(killSwitch, Qt::LeftButton);
    executor->runUntilIdle();
    settle();
    EXPECT_FALSE(killSwitch->isChecked());
    EXPECT_FALSE(KillSwitch::outstandingFailure());
    EXPECT_TRUE(barSays("settings.not.saved.title")) << barText->text().toStdString();
    Screens::processEventsFor(1500ms); // the disconnect's animation ends
    shoot("settings-not-saved");

    // Closed: the failure went with the success, so nothing shows again.
    QTest::mouseClick(bar->findChild<QAbstractButton*>(QStringLiteral("closeButton")),
                      Qt::LeftButton);
    settle();
    EXPECT_FALSE(bar->isVisible());

    settings->close();
}

TEST_F(DashboardScreenTest, NothingOverlapsInAnyStateAndHiddenAnimationsDoNotRun) {
    page->resize(900 - TabsViewController::barWidth, 570);
    settle();
    LottieView* waves = page->waves()->animationView();
    LottieView* state = page->connectButton()->animationView();
    expectNothingOverlaps("disconnected");
    EXPECT_FALSE(waves->isAnimating()); // invisible, at opacity 0
    EXPECT_TRUE(state->isAnimating());
    // The circle's animation paints the page's colour under it, unless the waves show behind it.
    EXPECT_EQ(state->backdrop(), ThemeColors::color(themeColorName::Surface));

    click();
    executor->advance(10ms);
    settle();
    ASSERT_TRUE(Screens::waitUntil([&] {
        QWidget* card = page->bottomStrip()->presentedCard();
        return card && card->isVisible();
    }));
    ASSERT_TRUE(Screens::waitUntil([&] { return waves->isAnimating(); }));
    Screens::processEventsFor(600ms); // the waves fade in
    EXPECT_TRUE(Screens::waitForAnimations(*page));
    EXPECT_FALSE(state->backdrop().isValid());
    expectNothingOverlaps("connecting");
    Screens::saveScreenshot(*page, "dashboard-layout-connecting");
    // Another page hides the dashboard: nothing of it animates.
    page->hide();
    EXPECT_FALSE(waves->isAnimating());
    EXPECT_FALSE(state->isAnimating());
    page->show();
    EXPECT_TRUE(Screens::waitUntil([&] { return waves->isAnimating() && state->isAnimating(); }));

    advanceUntilConnected();
    ASSERT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::connected);
    executor->runUntilIdle();
    // The panel slides in; the banner shows again, above the panel's place.
    ASSERT_NE(page->connectionDetailController(), nullptr);
    QLabel* banner = page->referBanner()->messageLabel();
    EXPECT_TRUE(banner->isVisible());
    settle();
    expectNothingOverlaps("connected");
    EXPECT_LT(frame(banner).bottom(), frame(page->connectionDetailController()).top());
    Screens::saveScreenshot(*page, "dashboard-layout-connected");

    // The information card expanded over the dashboard hides the banner, which lets clicks
    // through to it; collapsed again, the banner is back.
    ConnectionDetailModel& detail = page->connectionDetailController()->model();
    detail.infoButtonClicked();
    settle();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_TRUE(page->referBanner()->testAttribute(Qt::WA_TransparentForMouseEvents));
    detail.infoButtonClicked();
    EXPECT_TRUE(Screens::waitUntil([&] { return banner->isVisible(); }));
    EXPECT_FALSE(page->referBanner()->testAttribute(Qt::WA_TransparentForMouseEvents));
    settle();
    expectNothingOverlaps("connected, the card collapsed again");
    EXPECT_TRUE(Screens::waitUntil([&] { return !waves->isAnimating(); })); // faded out
    EXPECT_EQ(state->backdrop(), ThemeColors::color(themeColorName::Surface));

    // The rating question pops up out of the star over the connection view: its bottom-right
    // corner at the star's centre, stacked under the star, inside the page.
    page->feedback()->model().feedbackButtonClicked();
    QWidget* rating = page->feedback()->ratingView();
    ASSERT_NE(rating, nullptr);
    QWidget* star = page->feedback()->feedbackButton();
    EXPECT_EQ(frame(rating).bottomRight(), frame(star).center());
    const auto& layer = page->feedback()->children();
    EXPECT_LT(layer.indexOf(rating), layer.indexOf(star));
    EXPECT_TRUE(page->rect().contains(frame(rating)));
    QAbstractAnimation* opening = Screens::heldAnimation(*rating, QStringLiteral("open"));
    ASSERT_NE(opening, nullptr);
    opening->setCurrentTime(120);
    Screens::saveAnimationFrame(*page, "dashboard-feedback-opening");
    opening->setCurrentTime(opening->duration());
    QAbstractAnimation* nudge = Screens::heldAnimation(*rating, QStringLiteral("nudge"));
    ASSERT_NE(nudge, nullptr);
    nudge->setCurrentTime(nudge->duration());
    // The question and the star take clicks; elsewhere the layer lets them through.
    const auto clickReaches = [&](QWidget* widget) {
        QWidget* hit = page->childAt(frame(widget).center());
        return hit == widget || widget->isAncestorOf(hit);
    };
    EXPECT_TRUE(clickReaches(rating));
    EXPECT_TRUE(clickReaches(star));
    EXPECT_TRUE(clickReaches(page->connectButton()->circle()));
    settle();
    expectNothingOverlaps("rating question");
    Screens::saveScreenshot(*page, "dashboard-layout-feedback");
    page->feedback()->model().feedbackButtonClicked();
    settle();

    click();
    executor->advance(disconnectTime + 1s);
    settle();
    EXPECT_TRUE(Screens::waitUntil([&] { return banner->isVisible(); }));
    // Once the panel has gone, the banner is back at the bottom.
    EXPECT_TRUE(Screens::waitUntil(
        [&] { return frame(banner).bottom() > page->height() - detailPanelBottomRoom; }));
    expectNothingOverlaps("disconnected again");

    // The troubleshooting page, as the program mounts it, ends above the banner, which stays.
    auto* troubleshooting = new TroubleshootViewController(TroubleshootModel::create(
        {.networkingManager = networking, .makeZeph = {}, .showProtocolSettings = {}}));
    page->setTroubleshootPage(troubleshooting, {});
    page->stateModel().selectedPage = 1;
    settle();
    EXPECT_TRUE(banner->isVisible());
    ASSERT_TRUE(troubleshooting->isVisible());
    EXPECT_FALSE(frame(troubleshooting).intersects(frame(banner)));
    Screens::saveScreenshot(*page, "dashboard-layout-troubleshooting");
    page->stateModel().selectedPage = 0;
    EXPECT_TRUE(banner->isVisible());
}

TEST_F(DashboardScreenTest, ThePanelsSitBesideBehindAndUnderTheConnectButton) {
    const auto frame = [&](QWidget* widget) {
        return QRect(widget->mapTo(page.get(), QPoint()), widget->size());
    };
    QWidget* button = page->connectButton();
    const QRect side = frame(page->leftPanel());
    EXPECT_TRUE(page->leftPanel()->isVisible());
    EXPECT_EQ(side.left(), 0);
    EXPECT_EQ(side.height(), page->height());
    EXPECT_GT(frame(button).left(), side.right());

    const QRect strip = frame(page->bottomStrip());
    EXPECT_GE(strip.top(), frame(button).bottom());
    EXPECT_LE(strip.bottom(), frame(page->locationCard()).top());

    // The waves ring the connect button's circle from behind the pages.
    QWidget* pages = button->parentWidget()->parentWidget();
    EXPECT_EQ(frame(page->waves()), frame(page->connectButton()->circle()));
    const auto& siblings = page->waves()->parentWidget()->children();
    EXPECT_LT(siblings.indexOf(page->waves()), siblings.indexOf(pages));

    const QRect banner = frame(page->referBanner());
    EXPECT_GT(banner.left(), side.right());
    EXPECT_LE(banner.bottom(), page->rect().bottom());
    EXPECT_GT(banner.top(), frame(page->locationCard()).bottom());
}

TEST_F(DashboardScreenTest, TheMainWindowShowsTheDashboardAndTheLocationsAsTheProgramMountsThem) {
    auto mainView = rootView();
    AppMainViewController& main = *mainView;
    auto* dashboard = new ConnectionComponentsController(zeph, makeZephBPC());
    auto* locations =
        new ExploreTabViewController({zeph,
                                      makeZephBPC(),
                                      std::make_shared<EventTracker>(makeEventTracker()),
                                      PreservedPreferences(),
                                      {}});
    main.dashboardController()->setPage(AppMainTab::Dashboard, dashboard);
    main.dashboardController()->setPage(AppMainTab::Locations, locations);
    main.resize(1000, 640);
    main.show();
    settle();
    EXPECT_TRUE(dashboard->leftPanel()->isVisible());
    EXPECT_FALSE(locations->isVisible());
    Screens::saveScreenshot(main, "main-window-dashboard");

    main.model().tabs().selectTab(AppMainTab::Locations);
    // The cross-fade runs on Qt's clock, which a loaded machine can hold past the settling time.
    ASSERT_TRUE(Screens::waitUntil([&] { return !main.dashboardController()->isTransitioning(); }));
    settle();
    EXPECT_TRUE(locations->isVisible());
    EXPECT_FALSE(dashboard->isVisible());
    Screens::saveScreenshot(main, "main-window-locations");

    // A window narrowed by a small screen at scale 2: the tab bar shows its images alone and the
    // side panel gives way, so the connect button and its status show whole.
    main.model().tabs().selectTab(AppMainTab::Dashboard);
    ASSERT_TRUE(Screens::waitUntil([&] { return !main.dashboardController()->isTransitioning(); }));
    main.resize(620, std::max(350, main.minimumSizeHint().height()));
    settle();
    EXPECT_TRUE(main.tabsController()->isCompact());
    EXPECT_FALSE(dashboard->leftPanel()->isVisible());
    EXPECT_LE(main.minimumSizeHint().width(), main.width());
    const QRect button(dashboard->connectButton()->mapTo(&main, QPoint()),
                       dashboard->connectButton()->size());
    EXPECT_TRUE(main.rect().contains(button)) << describe(button);
    Screens::saveScreenshot(main, "main-window-narrow");
    main.resize(1000, 640);
    settle();
    EXPECT_FALSE(main.tabsController()->isCompact());
}

// The banner is seen, and the location card's look runs again, each time the dashboard page comes
// into view: its tab chosen, the window shown from hidden. Hiding and showing the banner inside
// the page (a connection, the troubleshooting page) and un-minimising the window are no new
// showings.
TEST_F(DashboardScreenTest, TheBannerIsSeenOnceEachTimeTheDashboardPageComesIntoView) {
    auto mainView = rootView();
    AppMainViewController& main = *mainView;
    auto* dashboard = new ConnectionComponentsController(zeph, makeZephBPC());
    main.dashboardController()->setPage(AppMainTab::Dashboard, dashboard);
    // The showings since now (the fixture's own page was shown before).
    const auto count = [this] {
        std::lock_guard lock(tracking->mutex);
        return std::count_if(tracking->sent.begin(), tracking->sent.end(), [](const auto& sent) {
            return sent.event == "app_view_notification";
        });
    };
    const auto before = count();
    const auto seen = [&] { return count() - before; };
    main.resize(1000, 640);
    main.show();
    settle();
    EXPECT_EQ(seen(), 1);

    QTest::mouseClick(main.tabsController()->tabButton(AppMainTab::Locations), Qt::LeftButton);
    settle();
    EXPECT_EQ(seen(), 1);
    QTest::mouseClick(main.tabsController()->tabButton(AppMainTab::Dashboard), Qt::LeftButton);
    // The location card runs its look's animation again as the page comes into view.
    if (QAbstractAnimation* look = Screens::heldAnimation(*dashboard->locationCard()))
        look->setCurrentTime(look->duration());
    settle();
    EXPECT_EQ(seen(), 2) << "its tab chosen";

    dashboard->findChild<QPushButton*>(QStringLiteral("connectButton"))->click();
    advanceUntilConnected();
    settle();
    dashboard->stateModel().selectedPage = 1;
    settle();
    dashboard->stateModel().selectedPage = 0;
    settle();
    EXPECT_TRUE(dashboard->referBanner()->messageLabel()->isVisible());
    EXPECT_EQ(seen(), 2) << "shown again inside the page";

    main.showMinimized();
    settle();
    main.showNormal();
    settle();
    EXPECT_EQ(seen(), 2) << "un-minimised";

    main.hide();
    settle();
    main.show();
    settle();
    EXPECT_EQ(seen(), 3) << "shown from hidden";
}

namespace {

// The middle of where a rich-text label draws `part` of its text, in the label's coordinates.
QPoint pointOnText(const QLabel& label, const QString& part) {
    QTextDocument document;
    document.setDefaultFont(label.font());
    document.setDocumentMargin(0);
    QTextOption option(label.alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    document.setHtml(label.text());
    const QRect box = label.contentsRect();
    document.setTextWidth(box.width());
    const QSizeF size = document.size(); // laid out
    const int at = document.toPlainText().indexOf(part);
    if (at < 0)
        return {};
    const QTextBlock block = document.findBlock(at);
    const QTextLine line = block.layout()->lineForTextPosition(at - block.position());
    if (!line.isValid())
        return {};
    const qreal from = line.cursorToX(at - block.position());
    const qreal to = line.cursorToX(at - block.position() + static_cast<int>(part.size()));
    const qreal top = box.y() + (box.height() - size.height()) / 2;
    return QPointF(box.x() + (from + to) / 2, top + line.y() + line.height() / 2).toPoint();
}

} // namespace

// The invite line opens the refer-a-friend tab and records the click, clicked on its sentence or
// on its link, disconnected or connected.
TEST_F(DashboardScreenTest, ClickingTheInviteLineOpensTheReferAFriendTab) {
    auto mainView = rootView();
    AppMainViewController& main = *mainView;
    auto* dashboard = new ConnectionComponentsController(zeph, makeZephBPC());
    main.dashboardController()->setPage(AppMainTab::Dashboard, dashboard);
    main.resize(1000, 640);
    main.show();
    settle();
    const auto clicks = [this] {
        std::lock_guard lock(tracking->mutex);
        std::vector<EventTracking::Properties> found;
        for (const auto& sent : tracking->sent)
            if (sent.event == "app_click_notification")
                found.push_back(sent.properties);
        return found;
    };
    QLabel* line = dashboard->referBanner()->messageLabel();
    const QString link = QString::fromStdString(
        Localization::localizedString("dashboard.refer.a.friend.button.text"));
    const QString sentence =
        QString::fromStdString(Localization::localizedString("dashboard.refer.a.friend.message"));
    const auto clickOn = [&](const QString& part, const std::string& how) {
        SCOPED_TRACE(how);
        main.model().tabs().selectTab(AppMainTab::Dashboard);
        ASSERT_TRUE(
            Screens::waitUntil([&] { return !main.dashboardController()->isTransitioning(); }));
        settle();
        ASSERT_TRUE(line->isVisible());
        const QPoint where = pointOnText(*line, part);
        ASSERT_TRUE(line->rect().contains(where)) << where.x() << "," << where.y();
        const auto before = clicks().size();
        QTest::mouseClick(line, Qt::LeftButton, {}, where);
        settle();
        EXPECT_EQ(main.model().tabs().currentlySelectedTab.get(), AppMainTab::ReferFriend);
        ASSERT_TRUE(Screens::waitUntil(
            [&] { return main.dashboardController()->selectedTabViewItemIndex() == 5; }));
        const auto sent = clicks();
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().value("type", std::string()), "banner");
        EXPECT_EQ(sent.back().value("cta_primary_destination", std::string()), "refer-a-friend");
        EXPECT_EQ(sent.back().value("body", std::string()), (sentence + " " + link).toStdString());
    };
    clickOn(sentence.left(8), "the sentence, disconnected");
    clickOn(link, "the link, disconnected");

    main.model().tabs().selectTab(AppMainTab::Dashboard);
    settle();
    connectFromTheButton(*dashboard);
    ASSERT_NE(dashboard->connectionDetailController(), nullptr);
    clickOn(link, "the link, connected");
    clickOn(sentence.left(8), "the sentence, connected");
}

// On a small screen at scale 2 the page is too narrow for the side panel beside it: a button at
// its top left shows the panel over the page with every row, for the mouse and the keyboard; Esc,
// a click beside it and a chosen location close it, and its dedicated-IP row connects to the
// dedicated IP.
TEST_F(DashboardScreenTest, OnASmallScreenTheSidePanelShowsOverThePageAndConnectsToTheDedicatedIp) {
    auto dedicated = std::make_shared<ZephBPC::Server>("dip-nl", "Amsterdam",
                                                       ZephBPC::ServerType::DedicatedIp, "NL");
    dedicated->host = "dedicated.vpn.test";
    dedicated->ip = "203.0.113.24";
    preservedPreferences.setDedicatedServer(dedicated);
    auto shown = programWindow();
    ConnectionComponentsController& dashboard = *shown->dashboard;
    ASSERT_LT(dashboard.width(), ConnectionComponentsController::sidePanelFromWidth);
    expectTabBarInView(*shown->main);
    LeftPanelViewController* panel = dashboard.leftPanel();
    QListView* rows = panel->tableView();
    MoButton* button = dashboard.sidePanelButton();
    EXPECT_FALSE(panel->isVisible());
    ASSERT_TRUE(button->isVisible());
    EXPECT_TRUE(wholeInWindow(button));
    expectNothingOverlaps(dashboard, "narrow, disconnected");
    // The button belongs to the connection view, not the troubleshooting page.
    dashboard.stateModel().selectedPage = 1;
    EXPECT_FALSE(button->isVisible());
    dashboard.stateModel().selectedPage = 0;
    ASSERT_TRUE(button->isVisible());

    // Open, the panel lies over the page's left side, from its top to its bottom in view, with
    // the keyboard in its rows; the page under it waits.
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    ASSERT_TRUE(dashboard.isSidePanelShownOver());
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(rows->hasFocus());
    EXPECT_EQ(rows->model()->rowCount(), 8) << "dedicated IP, recommended, recent, favourites";
    EXPECT_TRUE(rows->currentIndex().flags().testFlag(Qt::ItemIsSelectable))
        << "the keyboard starts on a location";
    const QRect over(panel->mapTo(shown->window.get(), QPoint()), panel->size());
    const QRect page = shown->main->pageScrollArea()->viewport()->geometry().translated(
        shown->main->pageScrollArea()->mapTo(shown->window.get(), QPoint()));
    EXPECT_EQ(over.left(), page.left());
    EXPECT_EQ(over.top(), page.top());
    EXPECT_EQ(over.bottom(), page.bottom());
    EXPECT_FALSE(dashboard.connectButton()->isEnabled());
    expectTabBarInView(*shown->main);
    for (auto [option, suffix] : {std::pair{AppPreferences::AppearanceOption::Light, "light"},
                                  std::pair{AppPreferences::AppearanceOption::Dark, "dark"}}) {
        setAppearance(option);
        Screens::processEventsFor(50ms);
        Screens::saveWindowScreenshot(*shown->window,
                                      std::string("dashboard-small-screen-side-panel-") + suffix);
    }
    setAppearance(Screens::startingAppearance());

    // Esc closes it and gives the keyboard back to the button, where Space opens it again.
    QTest::keyClick(rows, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(dashboard.isSidePanelShownOver());
    EXPECT_TRUE(dashboard.connectButton()->isEnabled());
    EXPECT_TRUE(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Space);
    settle();
    ASSERT_TRUE(dashboard.isSidePanelShownOver());

    // The keyboard leaving its rows (Tab) closes it too.
    QTest::keyClick(rows, Qt::Key_Tab);
    settle();
    EXPECT_FALSE(dashboard.isSidePanelShownOver());
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    ASSERT_TRUE(dashboard.isSidePanelShownOver());

    // A click on the page beside it only closes it.
    const QPoint beside(over.right() + 40, over.center().y());
    QWidget* hit = shown->window->childAt(beside);
    ASSERT_NE(hit, nullptr);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(shown->window.get(), beside));
    settle();
    EXPECT_FALSE(dashboard.isSidePanelShownOver());
    EXPECT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);

    // The dedicated IP's row connects to it, and the panel goes.
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    ASSERT_TRUE(dashboard.isSidePanelShownOver());
    const QModelIndex row = rows->model()->index(1, 0);
    ASSERT_TRUE(row.flags().testFlag(Qt::ItemIsSelectable)) << "a location under its title";
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(row).center());
    settle();
    EXPECT_FALSE(dashboard.isSidePanelShownOver());
    runUntilConnectedOnScreen();
    const auto last = appPreferences.lastConnection();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->connectVia, ConnectVia::DedicatedIp);
    EXPECT_EQ(last->selectedInterface, SelectedInterface::DedicatedIp);
    ASSERT_NE(last->server, nullptr);
    EXPECT_EQ(last->server->id, "dip-nl");
}

// Every state of the dashboard reads on a small screen at scale 2: no text is drawn over another,
// at the top of the page or scrolled to its end, and the tab bar stays in view. Connected, the
// detail panel up, the location card's second line and the invite line show whole above it.
TEST_F(DashboardScreenTest, OnASmallScreenNoStateDrawsOverText) {
    auto shown = programWindow();
    ConnectionComponentsController& dashboard = *shown->dashboard;
    QScrollBar* scroll = dashboard.pageScrollArea()->verticalScrollBar();
    const auto everyWay = [&](const std::string& state, bool screenshots) {
        for (const bool end : {false, true}) {
            scroll->setValue(end ? scroll->maximum() : 0);
            settle();
            // The card's cross-fades included: texts that fade into one place meet meanwhile.
            EXPECT_TRUE(Screens::waitForAnimations(dashboard));
            const std::string name = state + (end ? "-end" : "");
            expectTabBarInView(*shown->main);
            expectNoTextOverText(*shown->window, name);
            if (!screenshots)
                continue;
            for (auto [option, suffix] :
                 {std::pair{AppPreferences::AppearanceOption::Light, "light"},
                  std::pair{AppPreferences::AppearanceOption::Dark, "dark"}}) {
                setAppearance(option);
                Screens::processEventsFor(50ms);
                Screens::saveWindowScreenshot(*shown->window,
                                              "dashboard-small-screen-" + name + "-" + suffix);
            }
            setAppearance(Screens::startingAppearance());
        }
        scroll->setValue(0);
    };
    everyWay("disconnected", false);

    QTest::mouseClick(dashboard.findChild<QPushButton*>(QStringLiteral("connectButton")),
                      Qt::LeftButton);
    executor->advance(10ms);
    settle();
    ASSERT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::connecting);
    everyWay("connecting", false);

    runUntilConnectedOnScreen();
    ASSERT_TRUE(
        eventually([&] { return !dashboard.locationCard()->model().loadingLocation.get(); }));
    settle();
    ConnectionDetailController* panel = dashboard.connectionDetailController();
    ASSERT_NE(panel, nullptr);
    expectNothingOverlaps(dashboard, "connected");
    everyWay("connected", true);
    // The rating question out of the star reads too.
    QTest::mouseClick(dashboard.feedback()->feedbackButton(), Qt::LeftButton);
    settle();
    ASSERT_NE(dashboard.feedback()->ratingView(), nullptr);
    expectNoTextOverText(*shown->window, "rating question");
    QTest::mouseClick(dashboard.feedback()->feedbackButton(), Qt::LeftButton);
    settle();
    // Scrolled to its end: the card's IP line and clock, the invite line and the traffic figures.
    scroll->setValue(scroll->maximum());
    settle();
    for (const char* name : {"ipLabel", "connectedTimeLabel", "referAFriendMessageLabel",
                             "dataInLabel", "dataOutLabel"}) {
        const auto* shownText = dashboard.findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(shownText, nullptr) << name;
        EXPECT_TRUE(shownText->isVisible()) << name;
        EXPECT_TRUE(wholeInWindow(shownText)) << name;
    }

    // Disconnected again, the page needs less room and scrolls less.
    QTest::mouseClick(dashboard.findChild<QPushButton*>(QStringLiteral("connectButton")),
                      Qt::LeftButton);
    executor->advance(disconnectTime + 1s);
    settle();
    ASSERT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
    const QWidget* scrolled = dashboard.pageScrollArea()->widget();
    const int viewport = dashboard.pageScrollArea()->viewport()->height();
    EXPECT_TRUE(Screens::waitUntil([&] {
        return scrolled->height() == std::max(viewport, scrolled->minimumHeight());
    })) << scrolled->height()
        << " for " << scrolled->minimumHeight();
    EXPECT_TRUE(Screens::waitForAnimations(dashboard));
    expectNoTextOverText(*shown->window, "disconnected again");
}
