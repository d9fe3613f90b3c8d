#include "app/account/InitialModel.h"

#include "app/account/AccountParameters.h"
#include "app/account/ProfileModel.h"
#include "app/account/SwitchAccountModel.h"
#include "app/connection/ConnectionInfo.h"
#include "app/connection/ZephNotificationName.h"
#include "app/core/ErrorSender.h"
#include "app/core/EventTracker.h"
#include "app/core/MainQueue.h"
#include "app/ui/main/MainWindowValueTransformers.h"
#include "platform/bundle/Bundle.h"
#include "platform/json/Json.h"

#include <cctype>

namespace pjson = platform::json;
using Kind = InitialModel::Status::Kind;

namespace {

constexpr const char* sdkInitializedNotification = "ZephSDKInitialized";

bool isLive(zephsdk::ZephVPNState status) {
    return status == zephsdk::ZephVPNState::connecting ||
           status == zephsdk::ZephVPNState::connected;
}

} // namespace

// The verdict

int compareVersions(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const std::size_t startA = i;
            const std::size_t startB = j;
            while (i < a.size() && isDigit(a[i]))
                ++i;
            while (j < b.size() && isDigit(b[j]))
                ++j;
            auto digitsA = a.substr(startA, i - startA);
            auto digitsB = b.substr(startB, j - startB);
            digitsA.remove_prefix(std::min(digitsA.find_first_not_of('0'), digitsA.size()));
            digitsB.remove_prefix(std::min(digitsB.find_first_not_of('0'), digitsB.size()));
            if (digitsA.size() != digitsB.size())
                return digitsA.size() < digitsB.size() ? -1 : 1;
            if (const int order = digitsA.compare(digitsB); order != 0)
                return order < 0 ? -1 : 1;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

int updateStatus(const std::string& availableVersion, const std::string& forcedTillVersion) {
    const std::string current = platform::Bundle::main()->shortVersion();
    if (compareVersions(availableVersion, current) <= 0)
        return 2;
    return compareVersions(forcedTillVersion, current) >= 0 ? 1 : 0;
}

// The bindings' transformers are pure functions registered by name with the value-transformer
// registry by the subsystems that build them; none of the eighteen names is built here.
void registerValueTransformers() {
    // The main window's; the other subsystems' transformers join the same registry by name.
    MainWindowValueTransformers::registerAll(ValueTransformerRegistry::shared());
}

// The dedicated-IP reply

const std::array<std::string_view, 1>& InitialModel::DedicatedIpResponseModel::codingKeys() {
    static constexpr std::array<std::string_view, 1> keys = {"dedicated_ip_detail"};
    return keys;
}

void from_json(const platform::json::Json& json, InitialModel::DedicatedIpResponseModel& reply) {
    const auto& detail = pjson::require(json, "dedicated_ip_detail");
    reply.dedicatedIPDetail = {pjson::getString(detail, "ip"), pjson::getString(detail, "host"),
                               pjson::getString(detail, "country_iso")};
}

void to_json(platform::json::Json& json, const InitialModel::DedicatedIpResponseModel& reply) {
    json = {{"dedicated_ip_detail",
             {{"ip", reply.dedicatedIPDetail.ip},
              {"host", reply.dedicatedIPDetail.host},
              {"country_iso", reply.dedicatedIPDetail.countryISO}}}};
}

// The model

InitialModel::InitialModel(Collaborators collaborators)
    : c_(std::move(collaborators)), executor_(c_.networkingManager->executor()) {}

std::shared_ptr<InitialModel> InitialModel::create(Collaborators collaborators) {
    std::shared_ptr<InitialModel> model(new InitialModel(std::move(collaborators)));
    model->start();
    return model;
}

InitialModel::~InitialModel() {
    if (refreshTimer_)
        refreshTimer_->invalidate();
}

void InitialModel::start() {
    refresh();
    refreshTimer_ = executor_->scheduleRepeating(refreshInterval, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->refresh();
    });
    registerValueTransformers();
    registerObservers();
    // The engine may have said so before the observer was there (it does 300 ms after its start,
    // on its own thread); asked after registering, so one of the two always sees it.
    if (c_.zeph && c_.zeph->isInitialized())
        executor_->post([weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->handleZephInitialized();
        });
}

void InitialModel::registerObservers() {
    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = weak_from_this();
    auto on = [&](const char* name,
                  std::function<void(InitialModel&, const platform::Notification&)> handler) {
        observers_.push_back(center.addObserver(
            name,
            [weak, handler = std::move(handler)](const platform::Notification& notification) {
                if (auto self = weak.lock())
                    handler(*self, notification);
            },
            executor_.get()));
    };
    on(sdkInitializedNotification,
       [](InitialModel& self, const platform::Notification&) { self.handleZephInitialized(); });
    on(User::loggedInChangedNotification, [](InitialModel& self, const platform::Notification& n) {
        if (const bool* loggedIn = n.objectAs<bool>())
            self.handleLoggedInChanged(*loggedIn);
    });
    on(notificationName(ZephNotificationName::vpnState).c_str(),
       [](InitialModel& self, const platform::Notification& n) {
           const auto* info = n.objectAs<ConnectionInfo>();
           if (!info)
               return;
           self.handleStateChange(static_cast<std::int64_t>(info->state),
                                  info->manualDisconnection);
           // A logout's disconnect has arrived. Queued behind the other observers' copies of
           // this state, so they still see the logout.
           if (info->state == ZephConnectionState::Disconnected)
               self.executor_->post([] { VelmoraService::finishLoggingOut(); });
       });
    on(VelmoraService::versionCheckApiRespondedNotification,
       [](InitialModel& self, const platform::Notification& n) {
           if (const auto* payload = n.objectAs<VelmoraService::VersionCheckPayload>())
               self.handleUpdateApiResponse(*payload);
       });
    on(vpnAccountDidChangeNotification,
       [](InitialModel& self, const platform::Notification&) { self.fetchDedicatedIpDetail(); });
}

void InitialModel::tell(const Status& status) {
    if (auto delegate = delegate_.lock())
        delegate->initialModelStatusChanged(status);
}

bool InitialModel::isConnectedOrConnecting() const {
    return c_.zeph && isLive(c_.zeph->getCurrentVPNStatus());
}

void InitialModel::refresh() {
    VelmoraService::checkForUpdate(true, AppPreferences(), *c_.networkingManager);
    if (c_.user.loggedIn())
        std::make_shared<ProfileModel>(c_.networkingManager, User(), EventTracker(),
                                       PreservedPreferences())
            ->fetchProfile([](auto) {});
}

bool InitialModel::checkDataStoreVersion() {
    const std::int64_t bundleVersion = platform::Bundle::main()->dataStoreVersion();
    if (c_.appPreferences.dataStoreVersion() == bundleVersion)
        return false;
    VelmoraService::logout(c_.zeph, User(), ErrorSender(), EventTracker());
    c_.appPreferences.setDataStoreVersion(bundleVersion);
    return true;
}

InitialModel::Status InitialModel::startupStatus() {
    const auto stored = c_.appPreferences.updateAvailable();
    if (updateStatus(stored.availableVersion, stored.forcedTillVersion) == 1)
        return {Kind::ForceUpdateAvailable, stored.availableVersion, stored.releaseNoteURL};
    if (c_.user.loggedIn()) {
        fetchDedicatedIpDetail();
        return {Kind::LoggedIn};
    }
    return {Kind::LoggedOut};
}

// Dedicated IP

void InitialModel::fetchDedicatedIpDetail() {
    c_.networkingManager->request<DedicatedIpResponseModel>(
        c_.networkingManager->makeURL(Endpoint::dedicatedIpDetail,
                                      textParameters(accountParameters(c_.user))),
        Endpoint::dedicatedIpDetail, platform::HttpMethod::Get, std::nullopt,
        [self = shared_from_this()](platform::objectstore::Result<DedicatedIpResponseModel> r) {
            self->handleDedicatedIpReply(std::move(r));
        });
}

void InitialModel::handleDedicatedIpReply(
    platform::objectstore::Result<DedicatedIpResponseModel> result) {
    if (!result.ok()) {
        c_.preference.setDedicatedIpApiError(result.error());
        return;
    }
    const auto& detail = result.value().dedicatedIPDetail;
    auto server = std::make_shared<ZephBPC::Server>(
        detail.countryISO, detail.host, ZephBPC::ServerType::DedicatedIp, detail.countryISO);
    server->ip = detail.ip;
    server->host = detail.host;
    if (!c_.zephBPC) {
        storeDedicatedServer(server, std::nullopt);
        return;
    }
    c_.zephBPC->getCountryName(
        server, [self = shared_from_this(), server](std::optional<std::string> name) {
            self->storeDedicatedServer(server, std::move(name));
        });
}

void InitialModel::storeDedicatedServer(std::shared_ptr<ZephBPC::Server> server,
                                        std::optional<std::string> countryName) {
    server->name = countryName && !countryName->empty() ? *countryName : server->host;
    c_.preference.setDedicatedServer(server);
    c_.preference.setDedicatedIpApiError(std::nullopt);
}

// Engine ready: auto-connect on launch

void InitialModel::handleZephInitialized() {
    if (!c_.zeph || zephInitializedHandled_)
        return;
    zephInitializedHandled_ = true;
    const auto stored = c_.appPreferences.updateAvailable();
    const int verdict = updateStatus(stored.availableVersion, stored.forcedTillVersion);
    const auto status = c_.zeph->getCurrentVPNStatus();
    if (!isLive(status))
        c_.zeph->updateRecommendedLocation();
    const bool reconnect = c_.preference.reconnectOnLaunch();
    if (isLive(status) || verdict == 1 || !reconnect)
        return;

    std::shared_ptr<ZephBPC::Server> server;
    SelectedInterface selected = SelectedInterface::Recommended;
    switch (c_.preference.autoConnectVia()) {
    case PreservedPreferences::AutoConnectVia::AutoSelect:
        server = c_.appPreferences.recommendedServer();
        break;
    case PreservedPreferences::AutoConnectVia::LastConnected: {
        const auto recents = c_.preference.recents();
        if (recents.empty())
            return;
        server = recents.front();
        selected = SelectedInterface::Recent;
        break;
    }
    case PreservedPreferences::AutoConnectVia::Location:
        server = c_.preference.autoConnectServer();
        if (!server)
            return;
        selected = SelectedInterface::List;
        break;
    }
    auto completion = [self = shared_from_this()](std::optional<platform::Error> error) {
        self->executor_->post([self, error] { self->handleConnectError(error); });
    };
    if (!server) {
        c_.zeph->smartConnect(SelectedInterface::SmartConnect, ConnectVia::SmartConnect,
                              SelectedInterfaceScreen::None,
                              ConnectionInitiatedBy::AutoConnectOnLaunch, true, completion);
        return;
    }
    c_.zeph->connectToServer(server, selected, connectVia(server->type),
                             SelectedInterfaceScreen::None,
                             ConnectionInitiatedBy::AutoConnectOnLaunch, true, completion);
}

void InitialModel::handleConnectError(const std::optional<platform::Error>& error) {
    if (!error || !c_.alerts)
        return;
    if (error->code == 701)
        c_.alerts->showAccountExpired(c_.user, c_.preference, AccountAlert::Source::connect,
                                      EventTracker());
    else if (error->code == 533)
        c_.alerts->showAccountDisabled(c_.preference);
}

// Sign-in changes

void InitialModel::handleLoggedInChanged(bool loggedIn) {
    if (loggedIn) {
        fetchDedicatedIpDetail();
        auto profile = std::make_shared<ProfileModel>(c_.networkingManager, User(), EventTracker(),
                                                      PreservedPreferences());
        profile->fetchProfile([alerts = c_.alerts, profile](auto result) {
            if (result.ok() && result.value().gracePeriod == 1 && alerts)
                alerts->showGracePeriod(profile->user().paymentGateway(), "Dashboard");
        });
    }
    tell({loggedIn ? Kind::LoggedIn : Kind::LoggedOut});
}

// Version replies

void InitialModel::trackUpdateStatus(const std::string& availableVersion, bool forced) {
    EventTracker::Properties properties;
    properties["current"] = platform::Bundle::main()->shortVersion();
    properties["available"] = availableVersion;
    properties["forced"] = forced;
    properties["auto_update"] = PreservedPreferences().automaticallyCheckForUpdate();
    EventTracker().track(EventTracker::Event::updateAvailable, properties);
}

void InitialModel::handleUpdateApiResponse(const VelmoraService::VersionCheckPayload& payload) {
    const auto& version = payload.version;
    switch (updateStatus(version.storeVersion, version.forcedTillVersion)) {
    case 0:
        trackUpdateStatus(version.storeVersion, false);
        if (c_.preference.automaticallyCheckForUpdate() || !payload.silent)
            tell({Kind::UpdateAvailable, version.storeVersion, version.releaseNoteURL});
        break;
    case 1:
        trackUpdateStatus(version.storeVersion, true);
        if (!isConnectedOrConnecting())
            tell({Kind::ForceUpdateAvailable, version.storeVersion, version.releaseNoteURL});
        else if (!payload.silent)
            tell({Kind::ForceUpdateAvailableAndConnected});
        break;
    default:
        if (!payload.silent)
            tell({Kind::AppUptoDate});
        break;
    }
}

// Connection states

InitialModel::Status InitialModel::updateStatusOfStoredOffer(int verdict) const {
    const auto stored = c_.appPreferences.updateAvailable();
    return {verdict == 1 ? Kind::ForceUpdateAvailable : Kind::UpdateAvailable,
            stored.availableVersion, stored.releaseNoteURL};
}

void InitialModel::handleStateChange(std::int64_t state, bool manualDisconnection) {
    constexpr std::int64_t connected = 0;
    constexpr std::int64_t disconnected = 3;
    constexpr std::int64_t dialFailed = 5;
    const auto stored = c_.appPreferences.updateAvailable();
    const int verdict = updateStatus(stored.availableVersion, stored.forcedTillVersion);
    if (state == connected) {
        if (verdict == 1)
            tell({Kind::LoggedIn});
        const auto last = c_.appPreferences.lastConnection();
        if (last && last->connectionInitiatedBy == ConnectionInitiatedBy::AutoConnectOnLaunch)
            if (auto delegate = delegate_.lock())
                delegate->miniaturizeWindow();
    } else if (state == dialFailed) {
        if (verdict != 2)
            tell(updateStatusOfStoredOffer(verdict));
    } else if (state == disconnected) {
        if (verdict == 1 && manualDisconnection)
            tell(updateStatusOfStoredOffer(verdict));
    }
}
