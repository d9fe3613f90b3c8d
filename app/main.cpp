// The tray application. The main executor is installed first, so everything made after it
// (services, screens, timers) runs its main-queue work on the Qt event loop.

#include "ZephBPC/api/ZephBPCManager.h"
#include "app/account/AppDelegate.h"
#include "app/account/ApplicationInstance.h"
#include "app/account/ApplicationTerminating.h"
#include "app/account/PublicIpServiceLookup.h"
#include "app/account/ServiceStartup.h"
#include "app/account/SleepWakeMonitor.h"
#include "app/account/StatusMenuOptionsHandler.h"
#include "app/account/TerminationSignals.h"
#include "app/account/UnplannedExit.h"
#include "app/account/VelmoraService.h"
#include "app/account/screens/AccountSheet.h"
#include "app/account/screens/InitialViewController.h"
#include "app/account/screens/KillDedicatedSession.h"
#include "app/account/screens/ProfileViewController.h"
#include "app/account/screens/QtApplicationDelegate.h"
#include "app/account/screens/ReferFriendViewController.h"
#include "app/cloud/CloudStoreSchema.h"
#include "app/cloud/CloudSyncService.h"
#include "app/cloud/CloudTroubleshootingTexts.h"
#include "app/cloud/CloudValueTransformers.h"
#include "app/cloud/ConnectionRatingSheet.h"
#include "app/cloud/TroubleshootModel.h"
#include "app/cloud/UnseenNotificationCount.h"
#include "app/cloud/screens/ConnectionRatingSheetPresenter.h"
#include "app/cloud/screens/NotificationsController.h"
#include "app/cloud/screens/SetupDevicesController.h"
#include "app/cloud/screens/SupportTicketViewController.h"
#include "app/cloud/screens/SupportViewController.h"
#include "app/cloud/screens/TroubleshootViewController.h"
#include "app/cloud/screens/UpdateView.h"
#include "app/cloud/screens/UpdateViewController.h"
#include "app/connection/AutoDialPrompt.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/connection/KillSwitch.h"
#include "app/connection/KillSwitchOffRetry.h"
#include "app/connection/PublicIpRefreshing.h"
#include "app/connection/TroubleshootingTexts.h"
#include "app/connection/Zeph.h"
#include "app/connection/ZephEngineSetup.h"
#include "app/core/AlertPresenter.h"
#include "app/core/AnalyticsClient.h"
#include "app/core/AppPreferences.h"
#include "app/core/AppearanceProvider.h"
#include "app/core/CoreDataService.h"
#include "app/core/ErrorReportingClient.h"
#include "app/core/ErrorSender.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/Networking.h"
#include "app/core/SheetHost.h"
#include "app/core/User.h"
#include "app/core/Workspace.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/core/screens/QtTranslations.h"
#include "app/core/screens/StartWarmUp.h"
#include "app/core/screens/ThemeStyle.h"
#include "app/locations/ZephBPC.h"
#include "app/locations/screens/ExploreTabViewController.h"
#include "app/locations/screens/SettingsLocationPicker.h"
#include "app/ui/main/AddonDialogPresenting.h"
#include "app/ui/main/DashboardValueTransformers.h"
#include "app/ui/main/DesktopApplication.h"
#include "app/ui/main/DockTile.h"
#include "app/ui/main/KillSwitchReconnectPrompt.h"
#include "app/ui/main/LauncherEntryDockTile.h"
#include "app/ui/main/MainWindowValueTransformers.h"
#include "app/ui/main/StatusBar.h"
#include "app/ui/main/screens/AppMainViewController.h"
#include "app/ui/main/screens/ApplicationMenu.h"
#include "app/ui/main/screens/ConnectionComponentsController.h"
#include "app/ui/main/screens/ConnectionLocationController.h"
#include "app/ui/main/screens/DashboardViewController.h"
#include "app/ui/main/screens/DesktopWorkspace.h"
#include "app/ui/main/screens/MainWindowController.h"
#include "app/ui/main/screens/QtAddonDialogPresenter.h"
#include "app/ui/main/screens/QtDesktopApplication.h"
#include "app/ui/main/screens/QtStatusBar.h"
#include "app/ui/main/screens/TabsViewController.h"
#include "app/ui/settings/AlertSupport.h"
#include "app/ui/settings/CatalogueLocationAlerts.h"
#include "app/ui/settings/SleepInhibitor.h"
#include "app/ui/settings/screens/AlertDialogPresenter.h"
#include "app/ui/settings/screens/GeneralViewController.h"
#include "app/ui/settings/screens/PreferencesViewController.h"
#include "app/ui/settings/screens/PreferencesWindowController.h"
#include "app/ui/settings/screens/QtAppServicePresenter.h"
#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "frameworks/ZephCore/ZephConfiguration.h"
#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "frameworks/ZephSDK/ZephManager.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/RuntimeSettings.h"
#include "platform/dispatch_qt/QtMainExecutor.h"
#include "platform/http/HttpClient.h"
#include "platform/log/Log.h"

#include <QApplication>
#include <QDBusConnection>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

void showAndRaise(QWidget& window) {
    window.show();
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return; // nothing to raise without a display
    window.raise();
    window.activateWindow();
}

// The long-lived services, started once before any screen.
ServiceStartup::Services appServices() {
    ServiceStartup::Services services;
    services.reachability = [] {
        Networking::shared().startListening();
        Networking::shared().removeAbandonedDownloads();
    };
    services.errorReporting = [] { startErrorReporting(User()); };
    services.analytics = [] {
        AnalyticsClient::mainInstance()->start(AnalyticsClient::defaultOptions());
    };
    services.vpnEngine = [] {
        ZephEngineSetup::configure(User());
        // The kill switch lets through the server the engine is about to dial.
        if (const auto engine = zephsdk::ZephManager::sharedInstance())
            engine->setWillDialHandler(&KillSwitch::admitServer);
    };
    services.inventoryLibrary = [] {
        auto configuration = std::make_shared<zephcore::ZephConfiguration>();
        configuration->secretKey = VelmoraKeys().zephSecretKeyMac();
        zephbpc::ZephBPCManager::Environment environment;
        environment.mainExecutor = MainQueue::executor();
        // The deployment's inventory addresses; empty ones leave the library's own.
        const auto bundle = platform::Bundle::main();
        if (auto api = bundle->string("Inventory API URL"); !api.empty())
            configuration->baseUrl = api;
        environment.objectStorageBaseUrl = bundle->string("Inventory Storage URL");
        zephbpc::ZephBPCManager::sharedInstanceWith(configuration, environment);
    };
    services.cloudSync = [] { CloudSyncService::shared().startCloudSync(); };
    return services;
}

// The main window's root view with its pages; each page but the dashboard is made when its tab
// is first selected.
QWidget* makeMainScreen(StatusMenuOptionsHandler& statusMenuOptionsHandler,
                        UnseenNotificationCount& unseenMessages, MainWindowController& window) {
    auto* appMain = new AppMainViewController(unseenMessages.count, &makeFacade);
    auto* dashboard = new ConnectionComponentsController(makeZeph(), makeZephBPC());
    auto* troubleshoot = new TroubleshootViewController(TroubleshootModel::create(
        {.networkingManager = nullptr, .makeZeph = &makeFacade, .showProtocolSettings = [] {
             if (auto* preferences = PreferencesWindowController::showPreferences())
                 preferences->tabs()->selectTab(PreferencesViewController::Protocol);
         }}));
    dashboard->setTroubleshootPage(
        troubleshoot, [troubleshoot](const std::optional<EventTracker::Properties>& properties,
                                     std::shared_ptr<const AppError> error) {
            troubleshoot->model().setUtcProperties(properties);
            troubleshoot->model().setError(error ? std::optional<AppError>(*error) : std::nullopt);
        });
    dashboard->locationCard()->model().showKillDedicatedSession =
        [&window](const std::string& serverIp) {
            auto* sheet = new KillDedicatedSession;
            sheet->serverIp = serverIp;
            presentSheet(&window, sheet, {}, [sheet] { sheet->dismissSheet(); });
        };
    auto* pages = appMain->dashboardController();
    pages->setPage(AppMainTab::Dashboard, dashboard);
    pages->setPage(AppMainTab::Locations, []() -> QWidget* {
        return new ExploreTabViewController(
            {makeZeph(),
             makeZephBPC(),
             std::make_shared<EventTracker>(makeEventTracker()),
             PreservedPreferences(),
             {nullptr, nullptr, std::make_shared<CatalogueLocationAlerts>(), nullptr}});
    });
    pages->setPage(AppMainTab::Notifications, []() -> QWidget* {
        return new NotificationsController([] { PreferencesWindowController::showPreferences(); });
    });
    pages->setPage(AppMainTab::Support, []() -> QWidget* {
        return new SupportViewController(new SupportTicketViewController);
    });
    pages->setPage(AppMainTab::Profile, []() -> QWidget* { return new ProfileViewController; });
    pages->setPage(AppMainTab::ReferFriend,
                   []() -> QWidget* { return new ReferFriendViewController; });
    pages->setPage(AppMainTab::SetupOtherDevices,
                   []() -> QWidget* { return new SetupDevicesController; });
    appMain->tabsController()->setApplicationMenu(
        new ApplicationMenu(statusMenuOptionsHandler, window, appMain));
    return appMain;
}

// Names in the log every seam through which a lower layer reaches the program's own parts and
// that nothing installed.
void checkSeams() {
    const std::pair<const char*, bool> seams[] = {
        {"MainQueue",
         std::dynamic_pointer_cast<platform::QtMainExecutor>(MainQueue::executor()) != nullptr},
        {"CoreDataService model", !CoreDataService::model().empty()},
        {"AppearanceProvider", AppearanceProvider::installed() != nullptr},
        {"SheetHost", SheetHost::shared() != nullptr},
        {"AlertPresenter", AlertPresenter::shared() != nullptr},
        {"Workspace", std::dynamic_pointer_cast<DesktopWorkspace>(Workspace::shared()) != nullptr},
        {"StatusBar", std::dynamic_pointer_cast<QtStatusBar>(StatusBar::system()) != nullptr},
        {"DesktopApplication",
         std::dynamic_pointer_cast<QtDesktopApplication>(DesktopApplication::shared()) != nullptr},
        {"DockTile",
         std::dynamic_pointer_cast<LauncherEntryDockTile>(DockTile::shared()) != nullptr},
        {"AutoDialPrompt", AutoDialPrompt::installed() != nullptr},
        {"AddonDialogPresenting", AddonDialogPresenting::shared() != nullptr},
        {"ConnectionRatingSheet", ConnectionRatingSheet::installed() != nullptr},
        {"PublicIpRefreshing", PublicIpRefreshing::installed() != nullptr},
        {"TroubleshootingTexts", TroubleshootingTexts::installed() != nullptr},
        {"ApplicationTerminating",
         std::dynamic_pointer_cast<AppDelegate>(ApplicationTerminating::shared()) != nullptr},
    };
    for (const auto& [name, installed] : seams)
        if (!installed)
            platform::printLine(std::string("velmora: seam not installed: ") + name);
}

// Ends what runs beside the event loop: the inventory library, the VPN engine, the waits for the
// helper's replies and every timer of the main queue. From then on no completion of theirs runs.
void endWorkers(platform::QtMainExecutor& mainExecutor) {
    // The VPN engine first: its last callbacks (a disconnect at quit) still reach the inventory
    // and the helper.
    zephsdk::ZephManager::shutdownSharedInstance();
    zephbpc::ZephBPCManager::shutdown();
    // Requests the helper takes at once are still sent; nothing waits for it any more, and a
    // switch-off it left unanswered is owed to the next start.
    zephhelper::FirewallManager::shared().stopWaiting();
    KillSwitch::oweUnansweredSwitchOffs();
    mainExecutor.shutdown();
    // The events and reports not yet delivered reach their spools for the next start (and no
    // event is recorded after); a disk that does not answer holds the end for a second at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    const auto left = [deadline] {
        return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now()),
                        std::chrono::milliseconds(0));
    };
    if (!AnalyticsClient::mainInstance()->stop(left()) ||
        !ErrorReportingClient::shared()->finishWriting(left()))
        platform::printLine("velmora: the analytics and error-report spools were not written "
                            "within a second");
}

// The workers, then the installed services with their Qt objects, while the application object
// still exists. The bus name stays until the process ends.
void shutDown(platform::QtMainExecutor& mainExecutor) {
    endWorkers(mainExecutor);
    SleepInhibitor::releaseShared();
    AutoDialPrompt::install(nullptr);
    PublicIpRefreshing::install(nullptr);
    TroubleshootingTexts::install(nullptr);
    AddonDialogPresenting::install(nullptr);
    ConnectionRatingSheet::install(nullptr);
    AlertPresenter::install(nullptr);
    SheetHost::install(nullptr);
    Workspace::install(nullptr);
    StatusBar::install(nullptr);
    DesktopApplication::install(nullptr);
    DockTile::install(nullptr);
    AppearanceProvider::install(nullptr);
    MainQueue::install(nullptr);
}

// VELMORA_END_HOLD: registered before anything uses the bus, so exit() runs it once the bus's
// static connection manager has closed the connection.
std::chrono::seconds endHold{0};
void holdAtEnd() {
    std::this_thread::sleep_for(endHold);
}

} // namespace

int main(int argc, char** argv) {
    // Listen events of up to 32 MiB are read on the HTTP client's thread and freed on others.
    // Once such a block has been freed, glibc would raise its threshold for mapping large blocks
    // and serve the next from a thread's arena, which keeps what is freed: every block of 1 MiB
    // or more is a mapping of its own instead, given back when freed.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    AppDelegate::launchTimestamp = std::chrono::system_clock::now();
    // A service address set in the environment that would leave this computer in the clear (or
    // is no address at all) ends the program before anything is sent.
    if (const auto problem = platform::RuntimeSettings().addressProblem()) {
        platform::printLine(*problem);
        return 2;
    }
    if (const auto hold = platform::RuntimeSettings().endHold()) {
        platform::printLine("velmora: the process lives on " + std::to_string(hold->count()) +
                            " s at its end once its bus connection has closed (VELMORA_END_HOLD)");
        endHold = *hold;
        std::atexit(holdAtEnd);
    }
    // Off the path to the first window: the HTTP client's set-up until the window is shown (the
    // requests the start makes wait as long); the libraries that set up slowly, beside it, once
    // the application object has changed the environment as it does.
    platform::HttpClient::holdSetUp(std::chrono::seconds(2));
    // The inventory library's requests go through this client too (HostServices).
    if (const auto caFile = platform::RuntimeSettings().extraCaFile()) {
        platform::printLine("velmora: trusting the certificates of " + caFile->string() +
                            " besides the system's (VELMORA_EXTRA_CA_FILE)");
        platform::HttpClient::shared().setExtraCaFile(*caFile);
    }
    QApplication application(argc, argv);
    StartWarmUp warmUp(application);
    PlainText::installDefault(application);
    auto mainExecutor = std::make_shared<platform::QtMainExecutor>();
    MainQueue::install(mainExecutor);
    CoreDataService::installModel(CloudStoreSchema::migrations());

    const auto bundle = platform::Bundle::main();
    QApplication::setApplicationName(QString::fromStdString(bundle->applicationName()));
    QApplication::setApplicationDisplayName(QString::fromStdString(bundle->applicationName()));
    QApplication::setApplicationVersion(QString::fromStdString(bundle->shortVersion()));
    QApplication::setDesktopFileName(QString::fromStdString(bundle->applicationBundleIdentifier()));
    QApplication::setStyle(new ThemeStyle);

    ApplicationInstance instance;
    switch (instance.start(ApplicationInstance::isRelaunch(argc, argv))) {
    case ApplicationInstance::Outcome::Primary:
        break;
    case ApplicationInstance::Outcome::HandedOver:
        return 0;
    case ApplicationInstance::Outcome::Failed:
        return 1;
    }
    // Qt's own texts (shortcuts in menus, standard buttons) in the language of the program's.
    QtTranslations::install(application, Localization::shownLanguage());
    // The keyring answers on a thread of its own: the secrets the start needs are read ahead.
    User().prefetchSecrets();
    AppPreferences().prefetchAccessTokens();
    // Once made, the application delegate quits on a signal as after "yes" (a logout sends TERM
    // while connected: the tunnel and the kill switch go first).
    std::shared_ptr<AppDelegate> appDelegate;
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, &application,
                     [&instance, &appDelegate](int number) {
                         platform::printLine("velmora: quitting on signal " +
                                             std::to_string(number));
                         if (appDelegate)
                             return appDelegate->quitOnSignal();
                         instance.quitting();
                         QApplication::exit(0); // unlike quit(), no window can refuse
                     });

    const auto appearance = QtAppearanceProvider::installForApplication();
    const auto sheets = QtSheetHost::installForApplication();
    AlertDialogPresenter::installForApplication(sheets);
    Workspace::install(std::make_shared<DesktopWorkspace>());
    MainWindowValueTransformers::registerAll(ValueTransformerRegistry::shared());
    CloudValueTransformers::registerAll(ValueTransformerRegistry::shared());
    DashboardValueTransformers::registerAll(ValueTransformerRegistry::shared());
    // Off whatever the setting, and no longer engaged for the connection that dropped.
    alertsupport::install({[] {
        if (const auto zeph = makeZeph())
            zeph->disableKillSwitch();
        else
            KillSwitch::disable();
    }});
    GeneralViewController::setLocationPicker([](QWidget* window, auto choose) {
        openSettingsLocationPicker(window, makeZephBPC(), std::move(choose));
    });
    AutoDialPrompt::install(std::make_shared<KillSwitchReconnectPrompt>());
    PublicIpRefreshing::install(std::make_shared<PublicIpServiceLookup>());
    TroubleshootingTexts::install(std::make_shared<CloudTroubleshootingTexts>());
    AddonDialogPresenting::install(std::make_shared<QtAddonDialogPresenter>());
    ConnectionRatingSheet::install(std::make_shared<ConnectionRatingSheetPresenter>());
    QApplication::setWindowIcon(Images::icon("AppIcon"));
    SleepInhibitor::followSetting(PreservedPreferences());
    // A switch-off of the kill switch that an earlier run owes, or its kill switch left loaded:
    // asked once the first window is shown (making the helper's client is off its path), or a
    // little later when no window shows.
    const auto resumeKillSwitch = [once = std::make_shared<std::once_flag>()] {
        std::call_once(*once, [] { KillSwitchOffRetry::resume(MainQueue::executor()); });
    };
    MainQueue::executor()->postAfter(std::chrono::seconds(2), resumeKillSwitch);

    StatusBar::install(std::make_shared<QtStatusBar>());
    const auto desktop = std::make_shared<QtDesktopApplication>();
    DesktopApplication::install(desktop);
    DockTile::install(std::make_shared<LauncherEntryDockTile>(
        QDBusConnection::sessionBus(), bundle->applicationBundleIdentifier()));

    // The services, then the main window, whose content is the start-up screen (sign-in, the
    // main window's root view, the update screen), and the application delegate.
    ServiceStartup::start(appServices());
    StatusMenuOptionsHandler statusMenuOptionsHandler;
    VelmoraService::setPresenter(std::make_shared<QtAppServicePresenter>());
    // Counted with the main screen, which shows it (the messages' store opens then).
    std::optional<UnseenNotificationCount> unseenMessages;
    warmUp.wait();
    auto firstWindow = std::make_unique<MainWindowController>();
    sheets->addWindow(firstWindow.get());
    QObject::connect(firstWindow.get(), &MainWindowController::firstShown, [resumeKillSwitch] {
        platform::printLine("velmora: first window shown");
        platform::HttpClient::releaseSetUp();
        MainQueue::executor()->post(resumeKillSwitch);
    });
    auto* initial = new InitialViewController;
    initial->setMainScreen([&statusMenuOptionsHandler, &unseenMessages, &window = *firstWindow] {
        if (!unseenMessages)
            unseenMessages.emplace();
        return makeMainScreen(statusMenuOptionsHandler, *unseenMessages, window);
    });
    statusMenuOptionsHandler.setUpdateViewLoader(&UpdateView::load);
    auto* update = new UpdateViewController;
    initial->setUpdateScreen(update, update);
    firstWindow->setContentViewController(initial);

    appDelegate =
        AppDelegate::create({.makeZeph = &makeFacade,
                             .disableFirewall = AppDelegate::disableInstalledFirewall,
                             .exitApplication = [] { QApplication::exit(0); },
                             .quitting =
                                 [&instance] {
                                     // Messages given and not stored yet are stored before the
                                     // store's last save.
                                     CloudSyncService::shared().finishMessages();
                                     instance.quitting();
                                 },
                             .setActivationPolicy =
                                 [](bool regular) {
                                     DesktopApplication::shared()->setActivationPolicy(
                                         regular ? DesktopApplication::ActivationPolicy::Regular
                                                 : DesktopApplication::ActivationPolicy::Accessory);
                                 },
                             .releaseSleepAssertion = [] { SleepInhibitor::releaseShared(); }});
    desktop->setTerminationHandler([appDelegate] { appDelegate->requestTermination(); });
    QtApplicationDelegate qtDelegate(appDelegate);
    SleepWakeMonitor wakeMonitor(QDBusConnection::systemBus(),
                                 [appDelegate] { appDelegate->macDidWake(); });
    ApplicationTerminating::install(appDelegate);
    appDelegate->applicationDidFinishLaunching();

    QObject::connect(&instance, &ApplicationInstance::activationRequested, [] {
        platform::printLine("velmora: activated by another start");
        const auto desktop = DesktopApplication::shared();
        if (desktop->firstWindowIsMiniaturized())
            desktop->deminiaturizeFirstWindow();
        desktop->activate();
    });
    checkSeams();
    showAndRaise(*firstWindow);
    platform::printLine("velmora: started");

    // A display that goes away ends the process from inside the event loop (Qt's X11 platform
    // calls exit()): the quit as on a signal, and what runs beside the event loop ends before the
    // static objects go.
    UnplannedExit::arm([&appDelegate, &mainExecutor] {
        platform::printLine("velmora: the process is ending inside the event loop; quitting as on "
                            "a signal");
        appDelegate->quitWithoutEventLoop();
        endWorkers(*mainExecutor);
        platform::printLine("velmora: quit");
    });
    const int status = QApplication::exec();
    UnplannedExit::disarm();
    instance.quitting();
    appDelegate->cleanUpOnTerminate();
    ApplicationTerminating::install(nullptr);
    desktop->setTerminationHandler({});
    VelmoraService::setPresenter(nullptr);
    delete PreferencesWindowController::current();
    firstWindow.reset();
    shutDown(*mainExecutor);
    platform::printLine("velmora: quit");
    return status;
}
