/*
 * Turns the VPN engine's state into the values shown on the connected-location card. State notices
 * registered in viewDidLoad, and viewWillAppear, end in applyState, which sets the observables,
 * starts or stops the clock and, once connected, requests the real location. The reply returns
 * through the main executor to showConnectedLocation, which may also offer to end another session.
 * Closures that can outlive the model hold a copy of alive_ and check it before touching members.
 */
#include "app/ui/main/ConnectionLocationModel.h"

#include "app/account/SwitchAccountModel.h"
#include "app/connection/ConnectionInfo.h"
#include "app/connection/ZephNotificationName.h"
#include "app/core/LocationServer.h"
#include "app/core/MainQueue.h"
#include "app/locations/ZephBPC.h"

#include <cstdio>

namespace {

using namespace std::chrono_literals;
using ServerType = ZephBPC::ServerType;

constexpr const char* preferencesRefreshedNotification = "PreferencesRefreshed";

} // namespace

ConnectionLocationModel::ConnectionLocationModel(std::shared_ptr<ZephDashboardControl> zeph,
                                                 std::shared_ptr<ZephBPC> bpc,
                                                 EventTracker eventTracker,
                                                 platform::NotificationCenter& center)
    : zeph_(std::move(zeph)), bpc_(std::move(bpc)), eventTracker_(std::move(eventTracker)),
      center_(center) {}

// Closures already queued share ownership of the flag, so they can still read false after the
// members are gone and then do nothing.
ConnectionLocationModel::~ConnectionLocationModel() {
    *alive_ = false;
    stopClock();
}

void ConnectionLocationModel::viewDidLoad() {
    observers_ = std::make_unique<MainQueueObservers>(center_);
    observers_->add(notificationName(ZephNotificationName::sdkInitialized),
                    [this](const platform::Notification&) {
                        if (zeph_ &&
                            zeph_->getCurrentVPNStatus() == zephsdk::ZephVPNState::connected)
                            applyState(ZephConnectionState::Connected);
                    });
    observers_->add(notificationName(ZephNotificationName::vpnState),
                    [this](const platform::Notification& notification) {
                        const auto* info = notification.objectAs<ConnectionInfo>();
                        if (!info)
                            return;
                        // Kept from the notice because showConnectedLocation later hands this
                        // address, not the one in the engine's reply, to the session offer.
                        if (info->state == ZephConnectionState::Connected)
                            connectedIp = info->connectedIp.value_or("");
                        applyState(info->state);
                    });
    observers_->add(preferencesRefreshedNotification, [this](const platform::Notification&) {
        buttonFavoriteImage.set(favoriteImageName());
    });
    observers_->add(vpnAccountDidChangeNotification,
                    [this](const platform::Notification&) { applyState(stateOfStatus()); });
}

void ConnectionLocationModel::viewWillAppear() {
    const Look before = look.get();
    applyState(stateOfStatus());
    // Each appearance runs the look's animation, also when the look stays as it was.
    if (look.get() == before)
        look.notify();
}

ZephConnectionState ConnectionLocationModel::stateOfStatus() const {
    const auto status = zeph_ ? zeph_->getCurrentVPNStatus() : zephsdk::ZephVPNState::disconnected;
    if (status == zephsdk::ZephVPNState::connected)
        return ZephConnectionState::Connected;
    if (status == zephsdk::ZephVPNState::connecting)
        return ZephConnectionState::Connecting;
    return ZephConnectionState::Disconnected;
}

// Connected is the one state listed that does not take its location from currentServer: the
// engine's own report is fetched instead. DialFailed resets the card just as Disconnected does,
// and states not listed leave everything unchanged. look is set last, so its observers find the
// other values set here already updated.
void ConnectionLocationModel::applyState(ZephConnectionState state) {
    switch (state) {
    case ZephConnectionState::Connected:
        startConnectedClock();
        buttonFavoriteHidden = false;
        buttonFavoriteImage.set(favoriteImageName());
        getConnectedLocation();
        look = Look::connected;
        break;
    case ZephConnectionState::Connecting:
        buttonFavoriteHidden = true;
        location = currentServer();
        look = Look::connecting;
        break;
    case ZephConnectionState::Disconnected:
    case ZephConnectionState::DialFailed:
        stopClock();
        buttonFavoriteHidden = false;
        location = currentServer();
        ip = std::nullopt;
        buttonFavoriteImage.set(favoriteImageName());
        look = Look::disconnected;
        break;
    default:
        break;
    }
}

// The text is set at once because the timer's ticks are a second apart. Stopping the old timer
// keeps a single one running when Connected is applied repeatedly, as viewWillAppear can do.
void ConnectionLocationModel::startConnectedClock() {
    connectedTime = connectedTimeText();
    stopClock();
    timer_ = MainQueue::executor()->scheduleRepeating(1s, [this, alive = alive_] {
        if (*alive)
            connectedTime = connectedTimeText();
    });
}

void ConnectionLocationModel::stopClock() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

// Connected can be applied many times for one connection, so a request goes out only if this id
// has not been loaded, none is under way and there is an engine. The flag is raised before the
// call and blocks a second request until the reply lowers it.
void ConnectionLocationModel::getConnectedLocation() {
    const auto id = appPreference_.onGoingConnectionId();
    if (locationLoadedForId == id || loadingLocation.get() || !zeph_)
        return;
    location = nullptr;
    loadingLocation = true;
    zeph_->getConnectedLocation(
        [this, alive = alive_](platform::objectstore::Result<ConnectedInfo> reply) {
            MainQueue::executor()->post([this, alive, reply = std::move(reply)] {
                if (*alive)
                    showConnectedLocation(reply);
            });
        });
}

// The flag is lowered first, even for a failed reply, or no later request could start. The id is
// remembered only when country code, name and address are all present, so after a failed or
// partial answer the next Connected state can ask again.
void ConnectionLocationModel::showConnectedLocation(
    const platform::objectstore::Result<ConnectedInfo>& reply) {
    loadingLocation = false;
    if (!reply.ok())
        return;
    const auto& info = reply.value();
    if (!info.isoCode || !info.locationName || !info.ip)
        return;
    locationLoadedForId = appPreference_.onGoingConnectionId();
    location = std::make_shared<ZephBPC::Server>(*info.isoCode, *info.locationName,
                                                 ServerType::Country, *info.isoCode);
    ip = "VPN IP: " + *info.ip;
    if (connectedIpMatchesDedicatedIp(*info.ip))
        return;
    eventTracker_.track(EventTracker::Event::viewKillDedicatedipSessionPopup,
                        EventTracker::Properties{{"user_name", user_.vpnUsername().value_or("")}});
    if (showKillDedicatedSession)
        showKillDedicatedSession(connectedIp);
}

std::shared_ptr<ZephBPC::Server> ConnectionLocationModel::currentServer() const {
    const auto status = zeph_ ? zeph_->getCurrentVPNStatus() : zephsdk::ZephVPNState::disconnected;
    if (status == zephsdk::ZephVPNState::connecting || status == zephsdk::ZephVPNState::connected) {
        const auto last = appPreference_.lastConnection();
        return last ? last->server : nullptr;
    }
    return appPreference_.recommendedServer();
}

std::string ConnectionLocationModel::favoriteImageName() const {
    const auto server = currentServer();
    return server && bpc_ && bpc_->isFavorite(*server) ? "LocationsFavoriteFilled"
                                                       : "LocationsFavoriteUnfilledHovered";
}

// Using one reading of the clock for both ends makes a missing start time give exactly 00:00:00.
std::optional<std::string> ConnectionLocationModel::connectedTimeText() const {
    const auto now = std::chrono::system_clock::now();
    const auto start = (zeph_ ? zeph_->getConnectedTime() : std::nullopt).value_or(now);
    return positionalTime(std::chrono::duration_cast<std::chrono::seconds>(now - start));
}

// A start time ahead of the system clock would give a negative span, which is raised to zero.
// Hours are not wrapped at a day: 3725 seconds give 3725 / 3600 = 1, 62 % 60 = 2 and a rest of 5,
// so "01:02:05", while 360000 seconds give "100:00:00".
std::string ConnectionLocationModel::positionalTime(std::chrono::seconds elapsed) {
    const long long total = std::max<long long>(0, elapsed.count());
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
    return buffer;
}

void ConnectionLocationModel::toggleFavorite() {
    const auto server = currentServer();
    if (!server || !bpc_)
        return;
    if (server->favorite) {
        bpc_->removeFavorite(server);
        return;
    }
    const bool connected =
        zeph_ && zeph_->getCurrentVPNStatus() == zephsdk::ZephVPNState::connected;
    bpc_->addFavorite(server, connected ? ZephBPC::FavoriteVia::Connected
                                        : ZephBPC::FavoriteVia::Disconnected);
}

// The image is computed after the toggle, since it asks bpc_ whether the server is a favourite
// now.
void ConnectionLocationModel::favoriteButtonClicked() {
    toggleFavorite();
    buttonFavoriteImage.set(favoriteImageName());
}

// True means there is nothing to offer, so a connection not made via the dedicated IP also passes.
// For one that was, a missing stored server counts as a mismatch.
bool ConnectionLocationModel::connectedIpMatchesDedicatedIp(const std::string& ipText) const {
    const auto last = appPreference_.lastConnection();
    if (!last || last->connectVia != ConnectVia::DedicatedIp)
        return true;
    const auto dedicated = preservedPreference_.dedicatedServer();
    return dedicated && dedicated->ip == ipText;
}

// The pointer form of any_cast gives null on a type mismatch instead of throwing, so an empty any,
// another type or a null shared pointer ends as no value. A City named Paris with code FR becomes
// "Paris, FR".
std::optional<std::string> ConnectionLocationModel::serverDisplayName(const std::any& value) {
    const ZephBPC::Server* server = nullptr;
    if (const auto* plain = std::any_cast<ZephBPC::Server>(&value))
        server = plain;
    else if (const auto* shared = std::any_cast<std::shared_ptr<ZephBPC::Server>>(&value))
        server = shared->get();
    if (!server)
        return std::nullopt;
    if (server->type == ServerType::City)
        return server->name + ", " + server->code;
    return server->name;
}
