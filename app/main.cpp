// The tray application. The main executor is installed first, so everything made after it
// (services, screens, timers) runs its main-queue work on the Qt event loop.

#include "ZephBPC/api/ZephBPCManager.h"
#include "app/account/AppDelegate.h"
#include "app/account/ApplicationInstance.h"
#include "app/account/SleepWakeMonitor.h"
#include "app/account/VelmoraService.h"
#include "app/account/screens/InitialViewController.h"
#include "app/account/screens/QtAppServicePresenter.h"
#include "app/account/screens/QtApplicationDelegate.h"
#include "app/account/TerminationSignals.h"
#include "app/core/MainQueue.h"
#include "app/ui/main/MainWindowValueTransformers.h"
#include "app/ui/main/screens/DesktopWorkspace.h"
#include "app/ui/main/screens/FirstWindowPlaceholder.h"
#include "app/ui/main/screens/Images.h"
#include "app/ui/main/screens/QtAppearanceProvider.h"
#include "app/ui/settings/AlertSupport.h"
#include "app/ui/settings/screens/AlertDialogPresenter.h"
#include "app/ui/settings/screens/PreferencesWindowController.h"
#include "app/ui/settings/screens/QtSheetHost.h"
#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "frameworks/ZephSDK/ZephManager.h"
#include "platform/bundle/Bundle.h"
#include "platform/dispatch_qt/QtMainExecutor.h"
#include "platform/log/Log.h"

#include <QApplication>
#include <QDBusConnection>
#include <QScreen>
#include <QVBoxLayout>

namespace {

void showAndRaise(QWidget& window) {
    window.show();
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return; // nothing to raise without a display
    window.raise();
    window.activateWindow();
}

// Ends what runs besides the event loop: the inventory library, the VPN engine and every timer
// of the main queue; then the bus name goes, and the installed services with their Qt objects,
// while the application object still exists.
void shutDown(platform::QtMainExecutor& mainExecutor, ApplicationInstance& instance) {
    zephbpc::ZephBPCManager::shutdown();
    zephsdk::ZephManager::shutdownSharedInstance();
    mainExecutor.shutdown();
    instance.stop();
    AlertPresenter::install(nullptr);
    SheetHost::install(nullptr);
    Workspace::install(nullptr);
    AppearanceProvider::install(nullptr);
    MainQueue::install(nullptr);
}

} // namespace

int main(int argc, char** argv) {
    AppDelegate::launchTimestamp = std::chrono::system_clock::now();
    QApplication application(argc, argv);
    auto mainExecutor = std::make_shared<platform::QtMainExecutor>();
    MainQueue::install(mainExecutor);

    const auto bundle = platform::Bundle::main();
    QApplication::setApplicationName(QString::fromStdString(bundle->applicationName()));
    QApplication::setApplicationDisplayName(QString::fromStdString(bundle->applicationName()));
    QApplication::setApplicationVersion(QString::fromStdString(bundle->shortVersion()));
    QApplication::setDesktopFileName(QString::fromStdString(bundle->applicationBundleIdentifier()));
    QApplication::setStyle(QStringLiteral("Fusion"));

    ApplicationInstance instance;
    switch (instance.start(ApplicationInstance::isRelaunch(argc, argv))) {
    case ApplicationInstance::Outcome::Primary:
        break;
    case ApplicationInstance::Outcome::HandedOver:
        return 0;
    case ApplicationInstance::Outcome::Failed:
        return 1;
    }
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, &application,
                     [](int number) {
                         platform::printLine("velmora: quitting on signal " +
                                             std::to_string(number));
                         QApplication::quit();
                     });

    const auto appearance = QtAppearanceProvider::installForApplication();
    const auto sheets = QtSheetHost::installForApplication();
    AlertDialogPresenter::installForApplication(sheets);
    Workspace::install(std::make_shared<DesktopWorkspace>());
    MainWindowValueTransformers::registerAll(ValueTransformerRegistry::shared());
    QApplication::setWindowIcon(Images::icon("AppIcon"));

    // The first window: the start-up screen (sign-in, main screen, update screen).
    QWidget firstWindow;
    firstWindow.setObjectName(QStringLiteral("firstWindow"));
    firstWindow.setWindowTitle(QString::fromStdString(bundle->applicationName()));
    firstWindow.resize(FirstWindowPlaceholder::contentWidth, FirstWindowPlaceholder::contentHeight);
    sheets->addWindow(&firstWindow);
    auto* firstWindowLayout = new QVBoxLayout(&firstWindow);
    firstWindowLayout->setContentsMargins(0, 0, 0, 0);
    auto* initial = new InitialViewController;
    auto* mainScreen = new FirstWindowPlaceholder; // until the main window's screens take over
    QObject::connect(mainScreen, &FirstWindowPlaceholder::settingsRequested,
                     [] { PreferencesWindowController::showPreferences(); });
    initial->setMainScreen(mainScreen);
    firstWindowLayout->addWidget(initial);
    VelmoraService::setPresenter(std::make_shared<QtAppServicePresenter>());

    // The application delegate: launch bookkeeping, the quit question, wake from sleep.
    const auto appDelegate = AppDelegate::create(
        {.makeZeph = [] { return alertsupport::makeFacade(); },
         .disableFirewall =
             [](std::function<void()> done) {
                 zephhelper::FirewallManager::shared().disableFirewall(
                     [done = std::move(done)](bool) { done(); });
             },
         .exitApplication = [] { QApplication::exit(0); }});
    QtApplicationDelegate qtDelegate(appDelegate, &firstWindow);
    QObject::connect(&qtDelegate, &QtApplicationDelegate::firstWindowShown,
                     [] { platform::printLine("velmora: first window shown"); });
    SleepWakeMonitor wakeMonitor(QDBusConnection::systemBus(),
                                 [appDelegate] { appDelegate->macDidWake(); });
    QApplication::setQuitOnLastWindowClosed(false);
    appDelegate->applicationDidFinishLaunching();

    QObject::connect(&instance, &ApplicationInstance::activationRequested, [&firstWindow] {
        platform::printLine("velmora: activated by another start");
        showAndRaise(firstWindow);
    });
    if (QScreen* screen = QGuiApplication::primaryScreen())
        firstWindow.move(screen->availableGeometry().center() - firstWindow.rect().center());
    showAndRaise(firstWindow);
    platform::printLine("velmora: started");

    const int status = QApplication::exec();
    appDelegate->cleanUpOnTerminate();
    VelmoraService::setPresenter(nullptr);
    delete PreferencesWindowController::current();
    shutDown(*mainExecutor, instance);
    platform::printLine("velmora: quit");
    return status;
}
