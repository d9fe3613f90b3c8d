/*
 * Feeds the observable texts and flags behind the connected panel from three sources: traffic
 * notifications, stored preferences with the last connection, and a port-forwarding request.
 * viewDidLoad must run first, since it registers the observers and sends the first request;
 * viewWillAppear may then run any number of times. A port-forwarding reply goes through
 * portForwardingResult, which classifies it and tracks an event, and then
 * applyPortForwardingResult, which updates the observables. Timer, request and dialog callbacks
 * hold a shared alive flag and test it before touching the model, because they can outlast it.
 */
#include "app/ui/main/ConnectionDetailModel.h"

#include "app/connection/ConnectionInfo.h"
#include "app/connection/DataTransmission.h"
#include "app/connection/FormatByteCount.h"
#include "app/connection/ZephNotificationName.h"
#include "app/core/AppLink.h"
#include "app/core/DecimalText.h"
#include "app/core/Endpoint.h"
#include "app/core/LinkDecoration.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/Networking.h"
#include "app/core/RequestParameters.h"
#include "app/core/Workspace.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/settings/ConnectionAlert.h"

#include <array>
#include <chrono>

namespace {

using Event = EventTracker::Event;
using Kind = ConnectionDetailModel::PortForwardingResult::Kind;
using namespace std::chrono_literals;

// Indexed by the scale that formatByteCount reports, so the order matters: 0 is bps, 3 is Gbps.
constexpr std::array<const char*, 4> units = {"bps", "Kbps", "Mbps", "Gbps"};

EventTracker::Properties addonProperties(const std::string& addon) {
    return {{"selected_interface_screen", "Dashboard"},
            {"selected_interface", "connection_details"},
            {"addon", addon}};
}

// Compares the dialed text with the raw value of each listed protocol. A missing or unlisted
// protocol gives empty text, so a protocol added elsewhere needs an entry here to be displayed.
std::string protocolText(const std::optional<std::string>& dialed) {
    using Protocol = PreservedPreferences::VPNProtocol;
    if (!dialed)
        return "";
    for (const auto& [protocol, text] :
         {std::pair{Protocol::IPSec, "IPSec"}, std::pair{Protocol::IKEv2, "IKEv2"},
          std::pair{Protocol::TCP, "TCP"}, std::pair{Protocol::UDP, "UDP"}})
        if (rawValue(protocol) == *dialed)
            return text;
    return "";
}

} // namespace

// Installs the default request sender, which can be replaced before viewDidLoad uses it. The
// closure holds its own copy of the user and not the model; a missing user name or uuid is passed
// as empty text. The notification center is kept by reference and must outlive the model.
ConnectionDetailModel::ConnectionDetailModel(std::shared_ptr<ZephDashboardControl> zeph,
                                             EventTracker eventTracker,
                                             platform::NotificationCenter& center)
    : zeph_(std::move(zeph)), eventTracker_(std::move(eventTracker)), center_(center) {
    sendPortForwardingRequest = [user =
                                     user_](std::function<void(PortForwardingReply)> completion) {
        RequestParameters own;
        own["username"] = user.vpnUsername().value_or("");
        own["uuid"] = user.uuid().value_or("");
        own["addon_status"] = std::string("port_forwarding");
        auto& networking = Networking::shared();
        networking.request<PortForwardingResponseModel>(
            networking.makeURL(Endpoint::portForwarding,
                               textParameters(mergeParameters(own, ParameterKind::common))),
            Endpoint::portForwarding, platform::HttpMethod::Get, std::nullopt,
            std::move(completion));
    };
}

// The flag is lowered first, so a callback still held by the executor, the network request or the
// add-on dialog returns without using the destroyed model. Invalidating the timers alone would not
// cover a pending reply or an open dialog.
ConnectionDetailModel::~ConnectionDetailModel() {
    *alive_ = false;
    if (numberTimer_)
        numberTimer_->invalidate();
    if (rollUpEnd_)
        rollUpEnd_->invalidate();
}

void ConnectionDetailModel::viewDidLoad() {
    observers_ = std::make_unique<MainQueueObservers>(center_);
    observers_->add(notificationName(ZephNotificationName::transmittedPackets),
                    [this](const platform::Notification& notification) {
                        if (const auto* moved = notification.objectAs<DataTransmission>())
                            dataTransmitted(moved->bitsIn, moved->bitsOut);
                    });
    observers_->add(feedbackShownNotification,
                    [this](const platform::Notification&) { collapseDetails(); });
    // Raised before the request goes out, because applying the reply lowers it; in the other
    // order, a reply delivered at once would leave the loading state on.
    loadingPortForwardingStatus = true;
    requestPortForwardingStatus();
}

// Starts the roll-up afresh. Both old timers are cancelled first: otherwise a quick reappearance
// would have two tickers writing the same numbers, or the earlier end timer would cut the new
// roll-up short.
void ConnectionDetailModel::viewWillAppear() {
    if (numberTimer_)
        numberTimer_->invalidate();
    if (rollUpEnd_)
        rollUpEnd_->invalidate();
    // Shared with the closure so that the counts persist between ticks and start from zero at each
    // appearance.
    auto counters = std::make_shared<std::pair<double, double>>(0.0, 0.0);
    numberTimer_ = MainQueue::executor()->scheduleRepeating(50ms, [this, counters, alive = alive_] {
        if (!*alive)
            return;
        // Twelve ticks of 50 ms fit in the 600 ms, so the numbers climb to about 2.04 in and 0.84
        // out. The units are left as they stand.
        counters->first += 0.17;
        counters->second += 0.07;
        dataIn.set(numberText(counters->first));
        dataOut.set(numberText(counters->second));
    });
    rollUpEnd_ = MainQueue::executor()->postAfter(600ms, [this, alive = alive_] {
        if (!*alive || !numberTimer_)
            return;
        numberTimer_->invalidate();
        numberTimer_.reset();
    });
}

void ConnectionDetailModel::dataTransmitted(std::uint64_t bitsIn, std::uint64_t bitsOut) {
    const auto in = trafficText(bitsIn);
    const auto out = trafficText(bitsOut);
    dataIn.set(in.first);
    dataOut.set(out.first);
    dataInUnit.set(in.second);
    dataOutUnit.set(out.second);
}

// The number and unit come from the same scaling, so they always belong together. A scale beyond
// the last unit makes at() throw instead of reading past the array.
std::pair<std::string, std::string> ConnectionDetailModel::trafficText(std::uint64_t count) {
    const auto scaled = formatByteCount(count, 0).first;
    return {numberText(scaled.value), units.at(static_cast<std::size_t>(scaled.scale))};
}

std::string ConnectionDetailModel::numberText(double value) {
    const std::string text = decimalText(value, 2);
    return text.empty() ? "0" : text;
}

void ConnectionDetailModel::infoButtonClicked() {
    if (expanded.get())
        collapseDetails();
    else
        expandDetails();
}

// Fills the card from the state at this moment; the values are not refreshed while it stays open.
// A null control, or no last connection or server, falls back to no protocol text, "no" for
// peer-to-peer and the shared IP type.
void ConnectionDetailModel::expandDetails() {
    center_.post(connectionDetailOpenNotification, true);
    eventTracker_.track(Event::viewConnectionDetails);
    dialedProtocol.set(protocolText(zeph_ ? zeph_->connectionInfo().dialedProtocol : std::nullopt));
    const bool iks = preservedPreference_.enableIKS();
    iksStatus.set(Localization::localizedString(iks ? "on" : "off"));
    iksStatusTextColor.set(iks ? "Favorites" : "Error");
    const auto last = appPreferences_.lastConnection();
    const bool p2p = last && last->server && last->server->p2p;
    p2pStatus.set(Localization::localizedString(p2p ? "yes" : "no"));
    p2pStatusTextColor.set(p2p ? "Favorites" : "Error");
    ipType.set(ipTypeText());
    isDedicatedConnection =
        last && last->server && last->server->type == ZephBPC::ServerType::DedicatedIp;
    // Set last, so the card's values are already in place when observers hear that it opens.
    expanded = true;
}

void ConnectionDetailModel::collapseDetails() {
    // A collapsed card collapses again, so the screen still reports the end.
    if (!expanded.get()) {
        expanded.notify();
        return;
    }
    expanded = false;
}

// The closing notice depends on the screen calling this after its animation; collapseDetails
// changes only the observable.
void ConnectionDetailModel::collapseFinished() {
    center_.post(connectionDetailOpenNotification, false);
}

std::string ConnectionDetailModel::ipTypeText() const {
    const auto last = appPreferences_.lastConnection();
    const bool dedicated =
        last && last->server && last->server->type == ZephBPC::ServerType::DedicatedIp;
    return Localization::localizedString(dedicated ? "connection.details.ip.type.dedicated"
                                                   : "connection.details.ip.type.shared");
}

// Matches part of the slug, so any active add-on whose slug contains "port_forwarding" counts.
// Accounts that are not B2C get false whatever their add-ons.
bool ConnectionDetailModel::hasPortForwardingAddon() const {
    if (!preservedPreference_.isB2C())
        return false;
    for (const auto& addon : user_.activeAddons())
        if (addon.slug.find("port_forwarding") != std::string::npos)
            return true;
    return false;
}

void ConnectionDetailModel::requestPortForwardingStatus() {
    if (!sendPortForwardingRequest)
        return;
    sendPortForwardingRequest([this, alive = alive_](PortForwardingReply reply) {
        if (*alive)
            applyPortForwardingResult(portForwardingResult(reply));
    });
}

// Tests run in order of precedence: an error, then a status other than active, then all opened,
// all blocked and finally the port list. If both flags were set, all opened would win.
ConnectionDetailModel::PortForwardingResult ConnectionDetailModel::portForwardingResult(
    const platform::objectstore::Result<PortForwardingResponseModel>& reply) {
    if (!reply.ok()) {
        const auto& error = reply.error();
        eventTracker_.track(
            Event::failGetFirewallPolicies,
            EventTracker::Properties{{"reason", error.message}, {"api_error_code", error.code}});
        // Negative codes mean not loaded and the rest mean load failed: -1 gives notLoaded, 404
        // gives loadFailed.
        return {error.code < 0 ? Kind::notLoaded : Kind::loadFailed, {}};
    }
    eventTracker_.track(Event::viewFirewallPolicies);
    const auto& body = reply.value();
    if (body.status != PortForwardingResponseModel::Status::Active)
        return {Kind::loadFailed, {}};
    if (body.allOpened)
        return {Kind::openedAll, {}};
    if (body.allBlocked)
        return {Kind::blockedAll, {}};
    return {Kind::portList, body.enabledPorts};
}

// Ends the loading state for every kind. notLoaded keeps the previous status text and clears the
// updated flag, while loadFailed counts as an update because it has a text of its own.
void ConnectionDetailModel::applyPortForwardingResult(const PortForwardingResult& result) {
    switch (result.kind) {
    case Kind::openedAll:
        portForwardingStatus.set(
            Localization::localizedString("connection.details.port.forwarding.all.opened"));
        break;
    case Kind::blockedAll:
        portForwardingStatus.set(
            Localization::localizedString("connection.details.port.forwarding.all.blocked"));
        break;
    case Kind::loadFailed:
        portForwardingStatus.set(
            Localization::localizedString("connection.details.port.forwarding.failed.to.load"));
        break;
    case Kind::portList:
        portForwardingStatus.set(result.ports);
        break;
    case Kind::notLoaded:
        break;
    }
    portForwardingStatusUpdated = result.kind != Kind::notLoaded;
    loadingPortForwardingStatus = false;
}

void ConnectionDetailModel::retryButton() {
    eventTracker_.track(Event::clickRetryFirewallPolicies);
    loadingPortForwardingStatus = true;
    requestPortForwardingStatus();
}

// A user who already has a dedicated server gets the information alert, and no add-on event is
// tracked.
void ConnectionDetailModel::buyDedicatedIpButtonClicked() {
    if (preservedPreference_.dedicatedServer()) {
        ConnectionAlert().showDedicatedIPInfo();
        return;
    }
    showAddon(AppLink::dedicatedIpAddonDetails, AppLink::addons, "Dedicated IP");
}

// An owner of the add-on goes straight to the member area; others see the details sheet first.
void ConnectionDetailModel::buyPortForwardingButtonClicked() {
    if (hasPortForwardingAddon()) {
        eventTracker_.track(Event::clickAddon, addonProperties("Port Forwarding"));
        openMemberArea(AppLink::portForwarding);
        return;
    }
    showAddon(AppLink::portForwardingAddonDetails, AppLink::getPortForwardingAddon,
              "Port Forwarding");
}

// The details event is tracked even if no sheet can be shown. Only return code 1 tracks the add-on
// click and opens the `afterGet` page; any other code ends here without effect.
void ConnectionDetailModel::showAddon(AppLink details, AppLink afterGet, const std::string& addon) {
    eventTracker_.track(Event::clickAddonDetails, addonProperties(addon));
    const auto address = appendLinkParameters(browserAddress(details));
    if (!address || !showAddonDialog)
        return;
    showAddonDialog(*address, [this, alive = alive_, afterGet, addon](int code) {
        if (!*alive || code != 1)
            return;
        eventTracker_.track(Event::clickAddon, addonProperties(addon));
        openMemberArea(afterGet);
    });
}

void ConnectionDetailModel::openMemberArea(AppLink page) {
    Workspace::shared()->openURL(user_.memberAreaURL(page, user_.vpnUsername(), user_.uuid()));
}
