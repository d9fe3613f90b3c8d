/*
 * Turns a request for a server into the engine's connect call and reads the engine's state back
 * for the application. A request is announced, then made into engine properties: through an
 * inventory lookup for a country or city, directly for a dedicated IP or smart connect. The paths
 * meet in connectWithProperties, which runs the refusal checks, records the new connection id and
 * last connection, and dials. The engine's two callbacks then either track the accepted attempt or
 * deal with the error and the recorded values. The preferences are the shared state, so old values
 * must be read before new ones are written.
 */
#include "app/connection/Zeph.h"

#include "app/connection/AutomaticReconnect.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/connection/ConnectionAnalytics.h"
#include "app/connection/ConnectionId.h"
#include "app/connection/EngineRefusal.h"
#include "app/connection/KillSwitch.h"
#include "app/connection/ZephEngineSetup.h"
#include "app/connection/ZephLocations.h"
#include "app/connection/ZephManagerAdapter.h"
#include "app/connection/ZephNotificationName.h"
#include "app/connection/ZephStateListener.h"
#include "app/core/Localization.h"
#include "app/core/LocationUpdates.h"
#include "app/core/Networking.h"
#include "app/locations/ZephBPC.h"
#include "frameworks/ZephCore/ZephSmartConnectTag.h"
#include "frameworks/ZephSDK/ZephManager.h"
#include "frameworks/ZephSDK/ZephVPNError.h"
#include "platform/notifications/NotificationCenter.h"

#include <atomic>
#include <mutex>

namespace {

using zephsdk::ZephVPNState;

platform::Error connectionError(std::int64_t code) {
    return platform::Error(Zeph::connectionDomain, code,
                           code == Zeph::sameServerCode ? "Same server, please disconnect first"
                                                        : "Please disconnect first.");
}

platform::Error unknownError() {
    return platform::Error(Zeph::velmoraErrorDomain, Zeph::unknownErrorCode,
                           "The connection could not be started. Please try again.");
}

// The engine's codes that count as no error for a connect.
bool isIgnoredEngineError(const platform::Error& error) {
    // Consulted twice: handleConnectError answers the caller without an error for these codes, and
    // reportConnectError sends no report for them.
    return error.code == static_cast<std::int64_t>(zephsdk::ZephVPNError::connectionInProgress) ||
           error.code == static_cast<std::int64_t>(zephsdk::ZephVPNError::cancelledByUser);
}

std::shared_ptr<zephcore::ZephProtocol> protocolNamed(std::string_view name) {
    auto protocol = std::make_shared<zephcore::ZephProtocol>();
    protocol->protocol = std::string(name);
    return protocol;
}

// Calls the completion at most once, whoever calls it.
Zeph::Completion once(Zeph::Completion completion) {
    // The flag sits behind a shared pointer because copying a std::function copies its target, and
    // each copy, such as those in the two engine callbacks, must see the same flag. The atomic
    // exchange lets just the first caller through even when two threads answer together. An empty
    // completion is accepted and skipped.
    auto called = std::make_shared<std::atomic<bool>>(false);
    return [called, completion = std::move(completion)](std::optional<platform::Error> error) {
        if (!called->exchange(true) && completion)
            completion(std::move(error));
    };
}

void postConnectionRequested(const Zeph::Server& server) {
    // Posted before the pre-connect checks have run, so observers also hear of requests that are
    // refused afterwards.
    platform::NotificationCenter::defaultCenter().post(
        notificationName(ZephNotificationName::connectionRequested), server);
}

} // namespace

// The parameters share the members' names and have been moved from by the time locations_ is
// built, hence `this->` in its arguments. This relies on declaration order: locations_ is the last
// member, so the others are already constructed.
Zeph::Zeph(std::shared_ptr<ZephManagerProtocol> zephManager, ErrorSender errorSender,
           std::shared_ptr<ZephBPC> zephBPC, User user, AppPreferences appPreference,
           EventTracker eventTracker, PreservedPreferences preservedPreferences,
           std::shared_ptr<NetworkingProtocol> networkingManager)
    : zephManager(std::move(zephManager)), errorSender(std::move(errorSender)),
      zephBPC(std::move(zephBPC)), user(std::move(user)), appPreference(std::move(appPreference)),
      eventTracker(std::move(eventTracker)), preservedPreferences(std::move(preservedPreferences)),
      networkingManager(std::move(networkingManager)),
      locations_(std::make_shared<ZephLocations>(this->zephManager, this->errorSender,
                                                 this->zephBPC, this->appPreference,
                                                 this->eventTracker)) {}

// Connect entry points

void Zeph::connectToServer(Server server, ConnectVia connectVia,
                           SelectedInterfaceScreen selectedInterfaceScreen,
                           ConnectionInitiatedBy connectionInitiatedBy,
                           SelectedInterface selectedInterface, bool forceIKEv2,
                           bool checkAlreadyConnected, Completion completion) {
    // Wrapped here as well as in connectWithProperties, because the lookup and protocol failures
    // answer without reaching that method. The second wrapper only adds another flag, so the
    // completion still runs at most once.
    completion = once(std::move(completion));
    postConnectionRequested(server);
    const LastConnection request{selectedInterface,     connectVia, selectedInterfaceScreen,
                                 connectionInitiatedBy, server,     std::string()};
    switch (server->type) {
    case ZephBPC::ServerType::Country:
    case ZephBPC::ServerType::City:
        lookUp(server, request, checkAlreadyConnected, std::move(completion));
        return;
    case ZephBPC::ServerType::FastestServer:
        // The request was announced above; smart connect dials it.
        smartConnectRequest(request, checkAlreadyConnected, std::move(completion));
        return;
    case ZephBPC::ServerType::DedicatedIp:
        break;
    }
    // With automatic protocol off, another protocol than IKEv2 selected and `forceIKEv2` false,
    // this is null and the request ends with 1111 before a connection id or last connection is
    // stored.
    auto protocol = protocolForConnection(forceIKEv2);
    if (!protocol)
        return completion(platform::Error(velmoraErrorDomain, protocolNotSupportedCode,
                                          "Selected protocol not supported"));
    auto properties = zephsdk::ZephProperties::initWithDedicatedHostName(server->host, protocol);
    if (!properties)
        return completion(unknownError());
    // The kind is DedicatedIp whatever `connectVia` the caller gave: the caller's value stays in
    // the request, while this one selects the target named in an error report. configureProperties
    // is bypassed, so no server filters or fallback protocols are set on this path.
    connectWithProperties(std::move(properties), ConnectVia::DedicatedIp, request,
                          checkAlreadyConnected, std::move(completion));
}

void Zeph::connectToCountry(
    platform::objectstore::Result<std::shared_ptr<zephcore::ZephCountry>> found,
    const LastConnection& request, bool checkAlreadyConnected, Completion completion) {
    if (!found)
        return lookUpFailed(found.error(), completion);
    connectToLocation(zephsdk::ZephProperties::initWithCountry(found.value(), nullptr),
                      ConnectVia::Country, request, checkAlreadyConnected, std::move(completion));
}

void Zeph::connectToCity(platform::objectstore::Result<std::shared_ptr<zephcore::ZephCity>> found,
                         const LastConnection& request, bool checkAlreadyConnected,
                         Completion completion) {
    if (!found)
        return lookUpFailed(found.error(), completion);
    connectToLocation(zephsdk::ZephProperties::initWithCity(found.value(), nullptr),
                      ConnectVia::City, request, checkAlreadyConnected, std::move(completion));
}

void Zeph::connectToLocation(std::shared_ptr<zephsdk::ZephProperties> properties,
                             ConnectVia connectKind, const LastConnection& request,
                             bool checkAlreadyConnected, Completion completion) {
    // Must come before configureProperties, which writes through the pointer without testing it.
    if (!properties)
        return completion(unknownError());
    connectWithProperties(configureProperties(std::move(properties), request), connectKind, request,
                          checkAlreadyConnected, std::move(completion));
}

void Zeph::smartConnect(ConnectVia connectVia, SelectedInterfaceScreen selectedInterfaceScreen,
                        ConnectionInitiatedBy connectionInitiatedBy,
                        SelectedInterface selectedInterface, bool checkAlreadyConnected,
                        Completion completion) {
    // A server object is made even without a stored recommendation, so the request has one to
    // carry. Its FastestServer type means that passing the stored server to connectToServer later
    // leads back to smart connect.
    const auto recommended = appPreference.recommendedServer();
    // The recommended server's id serves as its code.
    auto server = std::make_shared<ZephBPC::Server>(
        recommended ? recommended->id : "", recommended ? recommended->name : "",
        ZephBPC::ServerType::FastestServer, recommended ? recommended->id : "");
    postConnectionRequested(server);
    smartConnectRequest({selectedInterface, connectVia, selectedInterfaceScreen,
                         connectionInitiatedBy, std::move(server), std::string()},
                        checkAlreadyConnected, once(std::move(completion)));
}

void Zeph::smartConnectRequest(const LastConnection& request, bool checkAlreadyConnected,
                               Completion completion) {
    using Tag = zephcore::ZephSmartConnectTag;
    // The request's recommended server is not part of these properties: they are made from a
    // protocol and two tags, so the server dialled may differ from the one stored.
    auto properties = zephsdk::ZephProperties::initWithProtocol(
        protocolNamed("IPSEC"),
        {static_cast<std::int64_t>(Tag::automatic), static_cast<std::int64_t>(Tag::standard)});
    connectWithProperties(std::move(properties), ConnectVia::SmartConnect, request,
                          checkAlreadyConnected, std::move(completion));
}

std::shared_ptr<zephcore::ZephProtocol> Zeph::protocolForConnection(bool forceIKEv2) const {
    if (preservedPreferences.automaticProtocol() || forceIKEv2 ||
        preservedPreferences.selectedProtocol() == PreservedPreferences::VPNProtocol::IKEv2)
        return protocolNamed(rawValue(PreservedPreferences::VPNProtocol::IKEv2));
    return nullptr;
}

// Works in two steps: protocol options from the preferences, then server filters from either the
// switch-server exclusions or the personalised verdicts, never both. The object is changed in
// place and returned, so the caller's pointer sees the same settings.
std::shared_ptr<zephsdk::ZephProperties>
Zeph::configureProperties(std::shared_ptr<zephsdk::ZephProperties> properties,
                          const LastConnection& request) const {
    if (preservedPreferences.automaticProtocol()) {
        properties->useLastSuccessfulDialedProtocol = true;
    } else {
        const auto name = rawValue(preservedPreferences.selectedProtocol());
        properties->protocol = protocolNamed(name);
        properties->enableProtocolSwitch = preservedPreferences.connectToFallback();
        // With fallback off all three slots name the selected protocol, so moving to the next slot
        // cannot change it: IKEv2 selected gives IKEv2, IKEv2, IKEv2. With fallback on, the second
        // and third slots are left untouched.
        if (!properties->enableProtocolSwitch) {
            properties->secondaryProtocol = protocolNamed(name);
            properties->tertiaryProtocol = protocolNamed(name);
        }
    }

    using Filter = zephsdk::ServerFilter::Filter;
    auto addFilter = [&](const std::string& identifier, Filter filter) {
        // A null result skips this identifier; the remaining filters are still added.
        if (auto made = zephsdk::ServerFilter::initWithNasIdentifier(
                identifier, static_cast<std::int64_t>(filter)))
            properties->serverFilters.push_back(std::move(made));
    };
    // Filters already present are dropped and each stored identifier becomes an exclusion.
    // Returning here keeps a liked server's include filter from being added alongside them.
    if (request.selectedInterface == SelectedInterface::SwitchServer) {
        properties->serverFilters.clear();
        for (const auto& identifier : appPreference.exculdedIdentifiersForSwitchServer())
            addFilter(identifier, Filter::exclude);
        return properties;
    }
    if (!preservedPreferences.enablePersonaliseServer())
        return properties;
    const auto personalised = preservedPreferences.personalizeServer();
    if (!personalised)
        return properties;
    const auto entry = personalised->find(request.server->code);
    if (entry == personalised->end())
        return properties;
    // Verdicts count only for requests made from Recent or Favorite; from another interface the
    // properties go back with no filter added.
    if (request.selectedInterface != SelectedInterface::Recent &&
        request.selectedInterface != SelectedInterface::Favorite)
        return properties;
    // With A liked and B not liked, the filters are include A and exclude B.
    for (const auto& verdict : entry->second)
        addFilter(verdict.identifier, verdict.liked ? Filter::include : Filter::exclude);
    return properties;
}

// Pre-connect checks and the engine's connect

std::optional<platform::Error> Zeph::alreadyConnectedRefusal(const Server& requested) const {
    // Has to run before connectWithProperties stores the request as the last connection;
    // afterwards a request would be compared with itself. If the stored server is named Paris, a
    // request for Paris gives -1002 and one for Oslo gives -1001.
    const auto status = zephManager->getCurrentVPNStatus();
    if (status != ZephVPNState::connected &&
        zephManager->getCurrentVPNStatus() != ZephVPNState::connecting)
        return std::nullopt;
    // The same server is the one of the same name; two absent names are equal.
    const auto last = appPreference.lastConnection();
    const auto nameOf = [](const Server& server) {
        return server ? std::optional(server->name) : std::nullopt;
    };
    // Without a stored last connection there is no name to match, so a request with a server gets
    // -1001.
    const bool same = nameOf(last ? last->server : nullptr) == nameOf(requested);
    return connectionError(same ? sameServerCode : otherServerCode);
}

std::optional<platform::Error> Zeph::networkRefusal() const {
    // Without a networking manager the check is skipped rather than treated as no network.
    if (networkingManager && !networkingManager->isReachable())
        return platform::Error(networkDomain, noNetworkCode,
                               Localization::localizedString("no.internet"));
    return std::nullopt;
}

std::optional<platform::Error> Zeph::accountRefusal() const {
    // The status outranks the password flag: an expired account whose password has also changed is
    // refused with 701, not 999.
    switch (user.status()) {
    case User::Status::Expired:
        return platform::Error(userStatusDomain, accountExpiredCode, "Account Expired");
    case User::Status::Disabled:
        return platform::Error(userStatusDomain, accountDisabledCode, "Account Disabled");
    default:
        break;
    }
    if (preservedPreferences.passwordChanged())
        return platform::Error(userStatusDomain, passwordChangedCode, "Password Changed");
    return std::nullopt;
}

void Zeph::connectWithProperties(std::shared_ptr<zephsdk::ZephProperties> properties,
                                 ConnectVia connectKind, const LastConnection& request,
                                 bool checkAlreadyConnected, Completion completion) {
    completion = once(std::move(completion));
    // The refusals return before the bookkeeping starts, so a refused request leaves the timer,
    // the connection id and the last connection as they were.
    if (checkAlreadyConnected)
        if (auto refusal = alreadyConnectedRefusal(request.server))
            return completion(std::move(refusal));
    zephManager->setDoCheckInternetConnectivity(true);
    if (auto refusal = networkRefusal())
        return completion(std::move(refusal));
    if (auto refusal = accountRefusal())
        return completion(std::move(refusal));

    eventTracker.tracker->startTimer(std::string(EventTracker::name(EventTracker::Event::ttc)));
    // Read before the next line overwrites it; handleConnectError needs the old id to put back for
    // the codes that count as no error.
    const auto previousConnectionId = appPreference.onGoingConnectionId();
    appPreference.setOnGoingConnectionId(makeConnectionId());
    std::optional<LastConnection> previousLastConnection;
    // The old value is read in the same block that replaces it. The block captures by reference
    // and must have run by the time perform returns, since the error callback below copies
    // previousLastConnection.
    LocationUpdates::perform([&] {
        previousLastConnection = appPreference.lastConnection();
        appPreference.setLastConnection(request);
    });

    // The callbacks capture by value because the engine may answer after this method has returned:
    // `self` keeps the facade alive and the shared `properties` can still be dereferenced.
    // shared_from_this() requires that a shared_ptr already owns the facade. The bookkeeping comes
    // first so that even an early callback finds the new values stored and can replace them.
    zephManager->connect(
        properties,
        [self = shared_from_this(), properties, completion](std::optional<std::string>) {
            self->trackConnectRequest(*properties, completion);
        },
        [self = shared_from_this(), properties, completion, previousConnectionId, request,
         previousLastConnection, connectKind](std::optional<platform::Error> error) {
            self->handleConnectError(error, previousConnectionId, request, previousLastConnection,
                                     connectKind, *properties, completion);
        });
}

void Zeph::handleConnectError(const std::optional<platform::Error>& error,
                              const std::optional<std::string>& previousConnectionId,
                              const LastConnection& request,
                              const std::optional<LastConnection>& previousLastConnection,
                              ConnectVia connectKind, const zephsdk::ZephProperties& properties,
                              const Completion& completion) {
    if (!error) {
        // The engine said nothing: the caller still gets an answer.
        completion(unknownError());
        return;
    }
    // The connection id goes back to the saved one while the last connection stays the requested
    // one. With id A stored earlier and B made for this request, A is stored again and the caller
    // gets no error.
    if (isIgnoredEngineError(*error)) {
        appPreference.setOnGoingConnectionId(previousConnectionId);
        LocationUpdates::perform([&] { appPreference.setLastConnection(request); });
        completion(std::nullopt);
        return;
    }
    // Restored before the report and the completion, so a caller that reads the last connection
    // while handling its answer finds the earlier one. If there was none, the empty optional is
    // passed on.
    LocationUpdates::perform([&] { appPreference.setLastConnection(previousLastConnection); });
    reportConnectError(*error, connectKind, properties);
    // No caller's table knows these: the dashboard tells them, whoever asked.
    EngineRefusal::tell(*error, "connect");
    completion(*error);
}

void Zeph::reportConnectError(const platform::Error& error, ConnectVia connectKind,
                              const zephsdk::ZephProperties& properties) {
    std::string value;
    // The target is read from the field that this kind of properties was built with; an absent
    // name becomes an empty text, so the report keeps the same keys.
    switch (connectKind) {
    case ConnectVia::Country:
        value = properties.country() ? properties.country()->name.value_or("") : "";
        break;
    case ConnectVia::City:
        value = properties.city() ? properties.city()->name.value_or("") : "";
        break;
    case ConnectVia::DedicatedIp:
        value = properties.dedicatedHostName().value_or("");
        break;
    case ConnectVia::SmartConnect:
        // Tags 3 and 7 come out as [3, 7], and an empty list as [].
        value = "[";
        for (std::size_t i = 0; i < properties.smartConnectTags().size(); ++i)
            value += (i ? ", " : "") + std::to_string(properties.smartConnectTags()[i]);
        value += "]";
        break;
    }
    if (isIgnoredEngineError(error))
        return;
    errorSender.capture(
        error, platform::json::Json{
                   {"Type", std::string(rawValue(connectKind))},
                   {"Value", value},
                   {"Protocol",
                    properties.protocol ? properties.protocol->name.value_or("") : std::string()},
               });
}

void Zeph::trackConnectRequest(const zephsdk::ZephProperties& properties,
                               const Completion& completion) {
    eventTracker.track(
        EventTracker::Event::connect,
        ConnectionAnalytics(appPreference, preservedPreferences).connectProperties(properties));
    completion(std::nullopt);
}

// The connection, the recommended and the connected location, on-demand rules

std::optional<std::chrono::system_clock::time_point> Zeph::getConnectedTime() const {
    return zephManager->getConnectedTime();
}

// The state comes from the engine's status and the id from the preferences, so both are filled in
// even when the engine has no connection details. The remaining fields need the details.
Zeph::ConnectionInfo Zeph::connectionInfo() const {
    ConnectionInfo info;
    switch (zephManager->getCurrentVPNStatus()) {
    case ZephVPNState::connected:
        info.state = ZephConnectionState::Connected;
        break;
    case ZephVPNState::connecting:
        info.state = ZephConnectionState::Connecting;
        break;
    default:
        info.state = ZephConnectionState::Disconnected;
        break;
    }
    info.connectionId = appPreference.onGoingConnectionId();
    const auto details = zephManager->zephConnectionDetails();
    if (!details)
        return info;
    info.connectedTo = locationName(*details);
    info.connectedIp = details->serverIp;
    info.cancelled = details->isCancelled;
    info.manualDisconnection = details->isDisconnectedManually;
    info.connectionDns = details->serverAddress;
    // This is the protocol the preferences ask for, while dialedProtocol is the one the connection
    // details name; the two can differ, for example after a fallback.
    info.selectedProtocol =
        ConnectionAnalytics(appPreference, preservedPreferences).selectedProtocolName();
    if (details->protocol)
        info.dialedProtocol = details->protocol->protocol;
    return info;
}

std::optional<std::string> Zeph::locationName(const zephsdk::ZephConnectionDetails& details) {
    // A city counts only if it has a name: Paris with country France gives "Paris, France", Paris
    // alone gives "Paris", and a nameless city falls through to the details' own country, which
    // may be absent too.
    if (details.city && details.city->name) {
        if (details.city->country)
            return *details.city->name + ", " + *details.city->country;
        return details.city->name;
    }
    return details.country;
}

void Zeph::updateRecommendedLocation() {
    locations_->updateRecommendedLocation();
}

void Zeph::getConnectedLocation(ConnectedLocationCompletion completion) {
    locations_->getConnectedLocation(std::move(completion));
}

void Zeph::updateOnDemandConfiguration() {
    // A new object is filled from the current preferences and handed over before the engine is
    // asked to update its on-demand status. Both callbacks are empty, so the outcome is not passed
    // on to the caller.
    auto configuration = std::make_shared<zephsdk::ZephOnDemandConfiguration>();
    configuration->onDemandRulesEnabled = preservedPreferences.onDemandRulesEnabled();
    configuration->connectOnDemandMatchDomains = preservedPreferences.connectOnDemandMatchDomains();
    zephManager->setOnDemandConfiguration(std::move(configuration));
    zephManager->updateOnDemandVpnStatus([](std::optional<std::string>) {},
                                         [](std::optional<platform::Error>) {});
}

// Logout

void Zeph::clearCredential() {
    zephManager->setZephCredential(nullptr);
}

// ZephControl

zephsdk::ZephVPNState Zeph::getCurrentVPNStatus() const {
    return zephManager->getCurrentVPNStatus();
}

bool Zeph::isInitialized() const {
    // A missing listener counts as not initialised. The flag is read from the listener that
    // ZephEngineSetup supplies, not from this facade.
    const auto listener = ZephEngineSetup::stateListener();
    return listener && listener->initialized;
}

void Zeph::setZephCredential(std::shared_ptr<zephsdk::ZephCredential> credential) {
    zephManager->setZephCredential(std::move(credential));
}

void Zeph::disconnectVPN() {
    zephManager->disconnectVPN();
}

void Zeph::cancelVPN() {
    zephManager->cancelVPN();
}

void Zeph::reconnectVPN() {
    zephManager->reconnectVPN();
}

bool Zeph::hasLastConnection() const {
    return zephManager->hasLastConnection();
}

void Zeph::setDoCheckInternetConnectivity(bool check) {
    zephManager->setDoCheckInternetConnectivity(check);
}

std::optional<platform::Error> Zeph::reconnectAutomatically() {
    // AutomaticReconnect takes the facade as a shared_ptr, so one must already own it; otherwise
    // shared_from_this() throws std::bad_weak_ptr.
    return AutomaticReconnect(shared_from_this()).reconnectAutomatically();
}

void Zeph::disableKillSwitch() {
    KillSwitch::release(errorSender);
}

void Zeph::connectToServer(std::shared_ptr<ZephBPC::Server> server,
                           SelectedInterface selectedInterface, ConnectVia connectVia,
                           SelectedInterfaceScreen screen, ConnectionInitiatedBy initiatedBy,
                           bool checkAlreadyConnected, ConnectCompletion completion) {
    // Passes the same request on with the arguments reordered. `forceIKEv2` is fixed to false, so
    // a dedicated IP asked for this way depends on the user's protocol setting.
    connectToServer(std::move(server), connectVia, screen, initiatedBy, selectedInterface, false,
                    checkAlreadyConnected, std::move(completion));
}

void Zeph::smartConnect(SelectedInterface selectedInterface, ConnectVia connectVia,
                        SelectedInterfaceScreen screen, ConnectionInitiatedBy initiatedBy,
                        bool checkAlreadyConnected, ConnectCompletion completion) {
    smartConnect(connectVia, screen, initiatedBy, selectedInterface, checkAlreadyConnected,
                 std::move(completion));
}

// The inventory bridge

void Zeph::lookUp(const Server& server, const LastConnection& request, bool checkAlreadyConnected,
                  Completion completion) {
    // Without the inventory bridge no country or city can be resolved. The failure still goes
    // through lookUpFailed, which may answer with the engine's own refusal instead.
    if (!zephBPC)
        return lookUpFailed(unknownError(), completion);
    auto self = shared_from_this();
    // connectToServer sends only cities and countries here, so whatever is not a city is looked up
    // as a country. The callbacks hold `self`, which keeps the facade alive until the inventory
    // answers.
    if (server->type == ZephBPC::ServerType::City)
        return zephBPC->getCity(
            *server, [self, request, checkAlreadyConnected, completion](auto found) {
                self->connectToCity(std::move(found), request, checkAlreadyConnected, completion);
            });
    zephBPC->getCountry(*server, [self, request, checkAlreadyConnected, completion](auto found) {
        self->connectToCountry(std::move(found), request, checkAlreadyConnected, completion);
    });
}

void Zeph::lookUpFailed(platform::Error error, const Completion& completion) const {
    const auto refusal = zephManager->setUpRefusal();
    if (refusal && EngineRefusal::kind(*refusal) == EngineRefusal::Kind::keysUnavailable) {
        // Told before the completion runs, in the same order as in handleConnectError.
        EngineRefusal::tell(*refusal, "connect");
        return completion(*refusal);
    }
    completion(std::move(error));
}
