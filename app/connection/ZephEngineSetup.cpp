#include "app/connection/ZephEngineSetup.h"

#include "app/connection/CollaboratorFactories.h"
#include "app/connection/PublicIpRefreshing.h"
#include "app/connection/ZephBPCLocationResolver.h"
#include "app/connection/ZephManagerAdapter.h"
#include "app/connection/ZephStateListener.h"
#include "app/core/Networking.h"
#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "frameworks/ZephSDK/ZephManager.h"
#include "platform/bundle/RuntimeSettings.h"
#include "platform/notifications/NotificationCenter.h"

#include <mutex>

namespace {

using zephsdk::ZephVPNState;

std::mutex listenerMutex;
std::shared_ptr<Zeph::StateListener> currentListener;

// The engine's status seen by the account-server client.
class EngineStatus final : public VPNStatusProviding {
public:
    explicit EngineStatus(std::shared_ptr<ZephManagerProtocol> manager)
        : manager_(std::move(manager)) {}
    std::int64_t getCurrentVPNStatus() const override {
        return static_cast<std::int64_t>(manager_->getCurrentVPNStatus());
    }

private:
    std::shared_ptr<ZephManagerProtocol> manager_;
};

} // namespace

void ZephEngineSetup::configure(const User& user) {
    auto configuration = std::make_shared<zephcore::ZephConfiguration>();
    configuration->persistVPNDetails = true;
    configuration->secretKey = VelmoraKeys().zephSecretKeyMac();
    // The program's engine finds its locations in the inventory library.
    if (!zephsdk::ZephManager::sharedInstance()) {
        zephsdk::ZephEngineSettings settings;
        settings.resolver = std::make_shared<ZephBPCLocationResolver>();
        zephsdk::ZephManager::setSharedInstanceSettings(std::move(settings));
    }
    auto manager = zephsdk::ZephManager::sharedInstanceWithZephConfiguration(configuration);
    if (!manager)
        return;
    // What the run-time settings script for the simulated engine, once per run: a failure of
    // its first connect (one dial for each of the service's four protocols), a slow dial (the
    // first after those, which succeeds), the address of its dedicated-IP sessions, a drop of its
    // first connection.
    static std::once_flag scripted;
    std::call_once(scripted, [&manager] {
        const platform::RuntimeSettings settings;
        if (const auto code = settings.simulatedDialFailure())
            for (int protocol = 0; protocol < 4; ++protocol)
                manager->testControl().failNextDial(*code);
        if (const auto delay = settings.simulatedDialDelay())
            manager->testControl().scriptDial({std::nullopt, *delay});
        if (auto address = settings.simulatedDedicatedSession())
            manager->testControl().setDedicatedSessionAddress(std::move(address));
        if (const auto after = settings.simulatedDropAfter())
            manager->testControl().dropConnectionAfter(*after);
    });
    configure(user, manager);
    connectNetworking(Networking::shared(), std::make_shared<ZephManagerAdapter>(manager));
}

void ZephEngineSetup::configure(const User& user,
                                const std::shared_ptr<zephsdk::ZephManager>& manager) {
    auto listener = std::make_shared<Zeph::StateListener>(AppPreferences(), makeEventTracker(),
                                                          PreservedPreferences());
    {
        std::lock_guard lock(listenerMutex);
        currentListener = listener;
    }
    manager->setDelegate(listener);
    std::weak_ptr<Zeph::StateListener> weak = listener;
    manager->setStateDidChangedHandler([weak](ZephVPNState state) {
        if (auto alive = weak.lock())
            alive->stateChanged(state);
    });
    manager->setOnPacketsTransmitted(
        [weak](std::optional<std::uint64_t> bytesIn, std::optional<std::uint64_t> bytesOut) {
            if (auto alive = weak.lock())
                alive->packetsTransmitted(bytesIn, bytesOut);
        });

    // The engine forgets the account when the user signs out (the session is cleared).
    listener->signOutObservation = platform::NotificationCenter::defaultCenter().addObserver(
        User::loggedInChangedNotification,
        [engine = std::weak_ptr<zephsdk::ZephManager>(manager)](const platform::Notification& n) {
            const auto* loggedIn = n.objectAs<bool>();
            if (auto alive = engine.lock(); alive && loggedIn && !*loggedIn)
                alive->setZephCredential(nullptr);
        });

    // Signed out, the keychain is not asked: its first answer can take long (the start waits).
    if (!user.loggedIn())
        return;
    const auto username = user.vpnUsername();
    const auto password = username ? user.vpnPassword() : std::nullopt;
    if (username && password) {
        manager->setZephCredential(zephsdk::ZephCredential::initWithUsername(*username, *password));
        return;
    }
    ErrorSender().capture(std::string("Zeph Credentials Nil or Empty"));
}

void ZephEngineSetup::connectNetworking(Networking& networking,
                                        std::shared_ptr<ZephManagerProtocol> manager) {
    networking.setVPNStatusProvider(std::make_shared<EngineStatus>(std::move(manager)));
    networking.setPublicIpRefresh([] {
        if (auto refreshing = PublicIpRefreshing::installed())
            refreshing->fetchPublicIpAddress(AppPreferences(), [](bool) {});
    });
}

std::shared_ptr<Zeph::StateListener> ZephEngineSetup::stateListener() {
    std::lock_guard lock(listenerMutex);
    return currentListener;
}
