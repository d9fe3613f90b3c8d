/*
 * Turns the engine's reports into posted connection states, analytics events and stored
 * bookkeeping. A disconnect report takes one of three paths: a cancelled attempt, a deliberate end
 * or a drop, and a drop may dial again. The stored preferences carry data between callbacks: the
 * connect callback saves the server that a later deliberate end adds to the recents. Posts are
 * delivered synchronously, so the order of posts, flag writes and kill-switch calls inside a
 * callback is the order observers experience. The packet totals belong to the process rather than
 * to one listener.
 */
#include "app/connection/ZephStateListener.h"

#include "app/connection/AutomaticReconnect.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/connection/ConnectionAnalytics.h"
#include "app/connection/EngineRefusal.h"
#include "app/connection/KillSwitch.h"
#include "app/connection/PublicIpRefreshing.h"
#include "app/connection/ReconnectRefusal.h"
#include "app/connection/TroubleshootingText.h"
#include "app/connection/ZephEngineSetup.h"
#include "app/connection/ZephNotificationName.h"
#include "app/core/LocationUpdates.h"
#include "app/core/MainQueue.h"
#include "app/core/Networking.h"
#include "app/locations/ZephBPC.h"
#include "frameworks/ZephSDK/ZephManager.h"
#include "frameworks/ZephSDK/ZephVPNError.h"
#include "platform/log/Log.h"
#include "platform/notifications/NotificationCenter.h"

#include <any>
#include <map>

namespace {

using zephsdk::ZephConnectionDetails;
using zephsdk::ZephDisconnectionType;
using Event = EventTracker::Event;

// The process's byte totals of the packets handler, in bits.
std::atomic<std::uint64_t> previousBitsIn{0};
std::atomic<std::uint64_t> previousBitsOut{0};

void postState(const ConnectionInfo& info, std::map<std::string, std::any> userInfo = {}) {
    platform::NotificationCenter::defaultCenter().post(
        notificationName(ZephNotificationName::vpnState), info, std::move(userInfo));
}

// A state without connection data: its texts are empty, not absent.
ConnectionInfo emptyState(ZephConnectionState state, const AppPreferences& appPreference) {
    // The location, address and selected protocol stay at their defaults; just the DNS name and
    // the dialled protocol are set to empty texts.
    ConnectionInfo info;
    info.state = state;
    info.connectionId = appPreference.onGoingConnectionId();
    info.connectionDns = "";
    info.dialedProtocol = "";
    return info;
}

std::map<std::string, std::any> asUserInfo(const EventTracker::Properties& properties) {
    std::map<std::string, std::any> userInfo;
    for (const auto& [key, value] : properties)
        userInfo.emplace(key, value);
    return userInfo;
}

// The dial-error callback returns at once for these two codes, so they produce no state, no
// analytics event and no feedback id.
bool isIgnoredDialError(const platform::Error& error) {
    return error.code == static_cast<std::int64_t>(zephsdk::ZephVPNError::cancelledByUser) ||
           error.code == static_cast<std::int64_t>(zephsdk::ZephVPNError::connectionInProgress);
}

std::optional<std::int64_t> codeOf(const std::optional<platform::Error>& error) {
    return error ? std::optional<std::int64_t>(error->code) : std::nullopt;
}

// The network counts as usable without a reachability watch.
bool networkUsable() {
    const auto networking = SharedCollaborators::current().networking;
    return !networking || networking->isReachable();
}

} // namespace

// The two handlers capture a bare this, so a copy handed to the engine must not be called once the
// listener is gone. In the initialiser list the names inside the parentheses are the parameters,
// not the members.
Zeph::StateListener::StateListener(AppPreferences appPreference, EventTracker eventTracker,
                                   PreservedPreferences preservedPreferences)
    : appPreference(std::move(appPreference)), eventTracker(std::move(eventTracker)),
      preservedPreferences(std::move(preservedPreferences)),
      stateChanged([this](zephsdk::ZephVPNState state) { handleStateChange(state); }),
      packetsTransmitted(
          [this](std::optional<std::uint64_t> bytesIn, std::optional<std::uint64_t> bytesOut) {
              handleTransmittedPackets(bytesIn, bytesOut);
          }) {}

// Engine callbacks

void Zeph::StateListener::zephManagerDidInitialized(zephsdk::ZephManager& manager) {
    // Set before the post because observers run inside it and may already read the flag.
    initialized = true;
    platform::NotificationCenter::defaultCenter().post(
        notificationName(ZephNotificationName::sdkInitialized));
    if (publicIpAddressUpdated)
        return;
    // No lookup is made while a connection is already up; connectionEnded starts it later, since
    // the flag is still false then.
    if (manager.getCurrentVPNStatus() == zephsdk::ZephVPNState::connected)
        return;
    refreshPublicIp();
}

void Zeph::StateListener::zephManagerDidConnect(Details details) {
    if (!details)
        return;
    platform::printLine("velmora: connected");
    LocationUpdates::perform([&] {
        // The stored connection is rebuilt with its own values and the identifier the engine has
        // just reported; without a stored one there is nothing to amend. The server is put aside
        // for connectionEnded, and a null one means that nothing is added to the recents.
        const auto last = appPreference.lastConnection();
        if (last)
            appPreference.setLastConnection(LastConnection{
                last->selectedInterface, last->connectVia, last->selectedInterfaceScreen,
                last->connectionInitiatedBy, last->server, details->nasIdentifier});
        appPreference.setServerToAddInRecent(last ? last->server : nullptr);
    });
    // With the setting on, this connection's kill switch: a drop leaves it up.
    KillSwitch::connectionCameUp();
    const ConnectionAnalytics analytics(appPreference, preservedPreferences);
    eventTracker.track(Event::ttc, analytics.timeToConnectProperties(*details));
    const auto connected = analytics.connectedProperties(*details);
    // The same properties are stored and tracked, so what is kept for later matches the event
    // sent.
    appPreference.setAnalyticsConnectedProperties(connected);
    eventTracker.track(Event::connected, connected);
    postConnectedState(*details);
}

void Zeph::StateListener::zephManagerDidConnecting(Details) {}

void Zeph::StateListener::zephManagerDidDisconnect(Details details) {
    if (!details)
        return;
    const ConnectionAnalytics analytics(appPreference, preservedPreferences);
    // Tested before the disconnection type: a cancelled attempt posts its own state and returns,
    // so it never reaches the recents, the automatic reconnect or the disconnected event.
    if (details->isCancelled) {
        const auto properties = analytics.connectedProperties(*details);
        appPreference.setExculdedIdentifiersForSwitchServer({});
        appPreference.setLastFeedbackConnectionId(appPreference.onGoingConnectionId());
        eventTracker.track(Event::cancelled, properties);
        postCancelledState();
        return;
    }
    eventTracker.track(Event::disconnected, analytics.disconnectedProperties(*details));
    // These two types are deliberate ends: the user stopped, or another connection took over. Any
    // other value counts as a drop and may reconnect.
    if (details->disconnectionType == ZephDisconnectionType::user ||
        details->disconnectionType == ZephDisconnectionType::connectionOverConnection)
        connectionEnded(*details);
    else
        connectionDropped(*details);
}

void Zeph::StateListener::connectionEnded(const ZephConnectionDetails& details) {
    // The exclusions survive when one connection replaces another, and are cleared when the user
    // ends the connection.
    if (details.disconnectionType == ZephDisconnectionType::user)
        appPreference.setExculdedIdentifiersForSwitchServer({});
    const auto recent = appPreference.serverToAddInRecent();
    // Dedicated IP servers and servers without an id are kept out of the recents.
    if (recent && recent->type != ZephBPC::ServerType::DedicatedIp && !recent->id.empty())
        addToRecents(recent);
    // Posted before the kill switch is told of the end, so state observers run first; the state
    // itself carries what the kill switch will hold.
    postDisconnectedState(details);
    if (!publicIpAddressUpdated)
        refreshPublicIp();
    KillSwitch::connectionEnded(details.disconnectionType ==
                                ZephDisconnectionType::connectionOverConnection);
}

void Zeph::StateListener::connectionDropped(const ZephConnectionDetails& details) {
    // Asked before the posts below, whose observers run synchronously and could change the answer.
    // The value decides whether the blocking event is tracked.
    const bool killSwitch = KillSwitch::holdsAfterEnd(details.disconnectionType);
    // Holds a value just when the setting is on, the network is usable and a facade could be made.
    // Three outcomes follow: empty means no reconnect, a value with a refusal means a notice and
    // no dial, and a value without a refusal means a dial.
    std::optional<AutomaticReconnect> reconnect;
    if (preservedPreferences.autoReconnectOnConnectionDrop() && networkUsable())
        if (auto facade = makeZeph())
            reconnect.emplace(std::move(facade));
    // A reconnect goes through the same refusals as a connect request.
    const auto refusal = reconnect ? reconnect->refusal() : std::nullopt;
    // Disconnected goes out before a refusal notice, so observers of the notice have already seen
    // the connection end.
    postDisconnectedState(details);
    if (refusal)
        postReconnectRefused(*refusal);
    // The reason follows auto-reconnect and the network alone; a refusal of our own account
    // checks reaches the user through its own notice.
    if (killSwitch)
        eventTracker.track(
            Event::blockInternetIks,
            EventTracker::Properties{{"reason", reconnect ? "VPN issue" : "Internet issue"}});
    if (!reconnect || refusal)
        return; // the firewall stays on while the connection is down
    platform::printLine("velmora: the connection dropped; reconnecting");
    reconnect->reconnect();
    LocationUpdates::perform([&] {
        // Marks the attempt as an automatic reconnect while keeping the user's earlier choice. The
        // identifier is left empty until zephManagerDidConnect writes the new one. Without a
        // stored connection, the record falls back to Recommended, Country, Dashboard and a blank
        // server.
        const auto last = appPreference.lastConnection();
        appPreference.setLastConnection(LastConnection{
            last ? last->selectedInterface : SelectedInterface::Recommended,
            last ? last->connectVia : ConnectVia::Country,
            last ? last->selectedInterfaceScreen : SelectedInterfaceScreen::Dashboard,
            ConnectionInitiatedBy::AutoReconnect,
            last ? last->server
                 : std::make_shared<ZephBPC::Server>("", "", ZephBPC::ServerType::Country, ""),
            std::string()});
    });
}

void Zeph::StateListener::zephManagerOnUnableToAccessInternet(zephsdk::ZephManager&,
                                                              Details details) {
    // With the network itself down, missing internet access says nothing about the VPN, so the
    // report is dropped.
    if (!networkUsable() || !details)
        return;
    eventTracker.track(Event::utb, ConnectionAnalytics(appPreference, preservedPreferences)
                                       .unableToBrowseProperties(*details));
    postUnableToAccessInternetState(*details);
}

void Zeph::StateListener::zephManagerOnRedialing(Details details,
                                                 std::optional<platform::Error> error) {
    if (!details)
        return;
    // One set of properties serves as both the notification's user info and the tracked event, so
    // the two agree.
    const auto properties = ConnectionAnalytics(appPreference, preservedPreferences)
                                .redialingProperties(*details, error);
    postRedialingState(troubleshootingText(codeOf(error)), properties);
    eventTracker.track(Event::utc, properties);
}

void Zeph::StateListener::zephManagerDialErrorReceived(std::optional<platform::Error> error,
                                                       Details details) {
    // A missing error is not ignored: it goes on to DialFailed with no code for the
    // troubleshooting text.
    if (error && isIgnoredDialError(*error))
        return;
    appPreference.setLastFeedbackConnectionId(appPreference.onGoingConnectionId());
    // Details may be null here, unlike in the connect, disconnect and redialing callbacks, so they
    // are passed as a raw pointer instead of ending the callback.
    const auto properties = ConnectionAnalytics(appPreference, preservedPreferences)
                                .dialErrorProperties(details.get(), error);
    // A reconnect refused for want of credentials or of the secret key is told as a connect
    // refused so is, not as a failed dial: no dial was made, and dialling again cannot help.
    if (!error || !EngineRefusal::tell(*error, "reconnect"))
        postDialFailedState(troubleshootingText(codeOf(error)), properties);
    // Tracked even when EngineRefusal has told the failure in place of a DialFailed state.
    eventTracker.track(Event::utc, properties);
}

// Handlers

void Zeph::StateListener::handleStateChange(zephsdk::ZephVPNState state) {
    // The other states are not posted from here; Connected, Disconnected and the failures come
    // from the delegate callbacks, which bring the details or the error with them.
    if (state == zephsdk::ZephVPNState::connecting || state == zephsdk::ZephVPNState::reconnecting)
        postConnectingState();
    // Whether a connection holds the kill switch may have changed, or a change of location ended.
    KillSwitch::connectionChanged(state);
}

void Zeph::StateListener::handleTransmittedPackets(std::optional<std::uint64_t> bytesIn,
                                                   std::optional<std::uint64_t> bytesOut) {
    // The engine reports running totals in bytes, and a missing total counts as 0. From fresh
    // totals, a report of 1000 in and 500 out stores 8000 and 4000 bits and posts 0 and 0. A next
    // report of 1500 and 400 gives 12000 and 3200, so it posts 4000 in and 0 out.
    const std::uint64_t bitsIn = bytesIn.value_or(0) * 8;
    const std::uint64_t bitsOut = bytesOut.value_or(0) * 8;
    const std::uint64_t lastIn = previousBitsIn.exchange(bitsIn);
    const std::uint64_t lastOut = previousBitsOut.exchange(bitsOut);
    DataTransmission moved;
    if (lastIn != 0 && lastOut != 0) {
        // The totals are unsigned, so subtracting after a total went down would wrap to a huge
        // number; the comparison yields 0 instead.
        moved.bitsIn = bitsIn > lastIn ? bitsIn - lastIn : 0;
        moved.bitsOut = bitsOut > lastOut ? bitsOut - lastOut : 0;
    }
    platform::NotificationCenter::defaultCenter().post(
        notificationName(ZephNotificationName::transmittedPackets), moved);
}

void Zeph::StateListener::resetPacketTotalsForTesting() {
    previousBitsIn = 0;
    previousBitsOut = 0;
}

// Post operations

void Zeph::StateListener::postConnectingState() {
    // Being static, this has no listener to ask, so it reads the connection id through a fresh
    // AppPreferences.
    postState(emptyState(ZephConnectionState::Connecting, AppPreferences()));
}

ConnectionInfo Zeph::StateListener::detailsState(ZephConnectionState state,
                                                 const ZephConnectionDetails& details) const {
    ConnectionInfo info;
    info.state = state;
    info.connectedTo = details.country;
    info.connectedIp = details.serverIp;
    info.connectionId = appPreference.onGoingConnectionId();
    info.connectionDns = details.serverAddress;
    info.selectedProtocol =
        ConnectionAnalytics(appPreference, preservedPreferences).selectedProtocolName();
    // The protocol object and the name inside it may each be missing; either case gives an empty
    // text.
    info.dialedProtocol =
        details.protocol ? details.protocol->protocol.value_or("") : std::string();
    return info;
}

void Zeph::StateListener::postConnectedState(const ZephConnectionDetails& details) {
    postState(detailsState(ZephConnectionState::Connected, details));
}

void Zeph::StateListener::postDisconnectedState(const ZephConnectionDetails& details) {
    // After a manual end the recommended location is asked for anew before the state goes out; if
    // no facade can be made, just that step is skipped.
    if (details.isDisconnectedManually)
        if (auto facade = makeZeph())
            facade->updateRecommendedLocation();
    auto info = detailsState(ZephConnectionState::Disconnected, details);
    info.manualDisconnection = details.isDisconnectedManually;
    info.killSwitchHolds = KillSwitch::holdsAfterEnd(details.disconnectionType);
    postState(info);
}

void Zeph::StateListener::postUnableToAccessInternetState(const ZephConnectionDetails& details) {
    postState(detailsState(ZephConnectionState::UnableToAccessInternet, details));
}

void Zeph::StateListener::postCancelledState() {
    // There is no separate state for a cancelled attempt: observers get Disconnected and must look
    // at the cancelled flag to tell it from a real end.
    auto info = emptyState(ZephConnectionState::Disconnected, appPreference);
    info.cancelled = true;
    postState(info);
}

void Zeph::StateListener::postRedialingState(std::shared_ptr<const AppError> appError,
                                             const EventTracker::Properties& properties) {
    auto info = emptyState(ZephConnectionState::Redialing, appPreference);
    info.error = std::move(appError);
    postState(info, asUserInfo(properties));
}

void Zeph::StateListener::postDialFailedState(std::shared_ptr<const AppError> appError,
                                              const EventTracker::Properties& properties) {
    auto info = emptyState(ZephConnectionState::DialFailed, appPreference);
    info.error = std::move(appError);
    postState(info, asUserInfo(properties));
}

void Zeph::StateListener::postReconnectRefused(const platform::Error& refusal) {
    platform::printLine("velmora: the automatic reconnect was refused: " + refusal.message);
    // Takes the kill switch's present answer, not a forecast by disconnection type, since the end
    // has already been posted.
    platform::NotificationCenter::defaultCenter().post(
        notificationName(ZephNotificationName::reconnectRefused),
        ReconnectRefusal{refusal, KillSwitch::holds()});
}

// Recents and the public IP

void Zeph::StateListener::addToRecents(const Server& server) {
    makeZephBPC()->addToRecents(server);
}

// The listener must be owned by a shared pointer, or the weak pointer is empty and the answer is
// lost. A weak one is used so that a pending lookup does not keep the listener alive.
void Zeph::StateListener::refreshPublicIp() {
    // The lookup runs on the main executor; its answer is kept here for the engine's thread.
    MainQueue::executor()->post([weak = weak_from_this()] {
        auto refreshing = PublicIpRefreshing::installed();
        if (!refreshing)
            return;
        refreshing->fetchPublicIpAddress(AppPreferences(), [weak](bool success) {
            // A failed lookup writes false, so the next deliberate end tries again; with no
            // refresher installed the flag keeps its value.
            if (auto listener = weak.lock())
                listener->publicIpAddressUpdated = success;
        });
    });
}
