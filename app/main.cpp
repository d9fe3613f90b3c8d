// The tray application. The main executor is installed first, so everything made after it
// (services, screens, timers) runs its main-queue work on the Qt event loop.

#include "ZephBPC/api/ZephBPCManager.h"
#include "app/account/ApplicationInstance.h"
#include "app/account/TerminationSignals.h"
#include "app/cloud/UnseenNotificationCount.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/connection/Zeph.h"
#include "app/core/MainQueue.h"
#include "app/core/User.h"
#include "app/ui/main/LauncherEntryDockTile.h"
#include "app/ui/main/MainWindowValueTransformers.h"
#include "app/ui/main/screens/AppMainViewController.h"
#include "app/ui/main/screens/DesktopWorkspace.h"
#include "app/ui/main/screens/FirstWindowPlaceholder.h"
#include "app/ui/main/screens/Images.h"
#include "app/ui/main/screens/MainWindowController.h"
#include "app/ui/main/screens/QtAppearanceProvider.h"
#include "app/ui/main/screens/QtDesktopApplication.h"
#include "app/ui/main/screens/QtStatusBar.h"
#include "app/locations/screens/SettingsLocationPicker.h"
#include "app/ui/settings/AlertSupport.h"
#include "app/ui/settings/screens/GeneralViewController.h"
#include "app/ui/settings/SleepInhibitor.h"
#include "app/ui/settings/screens/AlertDialogPresenter.h"
#include "app/ui/settings/screens/PreferencesWindowController.h"
#include "app/ui/settings/screens/QtSheetHost.h"
#include "frameworks/ZephSDK/ZephManager.h"
#include "platform/bundle/Bundle.h"
#include "platform/dispatch_qt/QtMainExecutor.h"
#include "platform/log/Log.h"

#include <QApplication>
#include <QDBusConnection>
#include <QScreen>

#include <memory>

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
    SleepInhibitor::releaseShared();
    instance.stop();
    AlertPresenter::install(nullptr);
    SheetHost::install(nullptr);
    Workspace::install(nullptr);
    StatusBar::install(nullptr);
    DesktopApplication::install(nullptr);
    DockTile::install(nullptr);
    AppearanceProvider::install(nullptr);
    MainQueue::install(nullptr);
}

} // namespace

int main(int argc, char** argv) {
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
                         QApplication::exit(0); // unlike quit(), no window can refuse
                     });

    const auto appearance = QtAppearanceProvider::installForApplication();
    const auto sheets = QtSheetHost::installForApplication();
    AlertDialogPresenter::installForApplication(sheets);
    Workspace::install(std::make_shared<DesktopWorkspace>());
    MainWindowValueTransformers::registerAll(ValueTransformerRegistry::shared());
    // The alerts and the tray reach the engine through the connection subsystem's facade.
    const auto makeFacade = []() -> std::shared_ptr<ZephControl> { return makeZeph(); };
    alertsupport::install({makeFacade, {}});
    GeneralViewController::setLocationPicker([](QWidget* window, auto choose) {
        openSettingsLocationPicker(window, makeZephBPC(), std::move(choose));
    });
    QApplication::setWindowIcon(Images::icon("AppIcon"));
    SleepInhibitor::followSetting(PreservedPreferences());

    StatusBar::install(std::make_shared<QtStatusBar>());
    DesktopApplication::install(std::make_shared<QtDesktopApplication>());
    DockTile::install(std::make_shared<LauncherEntryDockTile>(
        QDBusConnection::sessionBus(), bundle->applicationBundleIdentifier()));

    // Until the start-up and account screens take over: the main window for a signed-in user,
    // else the placeholder.
    UnseenNotificationCount unseenMessages;
    std::unique_ptr<QWidget> firstWindow;
    if (User().loggedIn()) {
        auto window = std::make_unique<MainWindowController>();
        sheets->addWindow(window.get());
        QObject::connect(window.get(), &MainWindowController::firstShown,
                         [] { platform::printLine("velmora: first window shown"); });
        window->setContentViewController(new AppMainViewController(unseenMessages.count, makeFacade));
        firstWindow = std::move(window);
    } else {
        auto placeholder = std::make_unique<FirstWindowPlaceholder>();
        sheets->addWindow(placeholder.get());
        QObject::connect(placeholder.get(), &FirstWindowPlaceholder::firstShown,
                         [] { platform::printLine("velmora: first window shown"); });
        QObject::connect(placeholder.get(), &FirstWindowPlaceholder::settingsRequested,
                         [] { PreferencesWindowController::showPreferences(); });
        if (QScreen* screen = QGuiApplication::primaryScreen())
            placeholder->move(screen->availableGeometry().center() -
                              placeholder->rect().center());
        firstWindow = std::move(placeholder);
    }
    QObject::connect(&instance, &ApplicationInstance::activationRequested, [] {
        platform::printLine("velmora: activated by another start");
        const auto desktop = DesktopApplication::shared();
        if (desktop->firstWindowIsMiniaturized())
            desktop->deminiaturizeFirstWindow();
        desktop->activate();
    });
    showAndRaise(*firstWindow);
    platform::printLine("velmora: started");

    const int status = QApplication::exec();
    delete PreferencesWindowController::current();
    firstWindow.reset();
    shutDown(*mainExecutor, instance);
    platform::printLine("velmora: quit");
    return status;
}
