/*
 * Turns notifications and stored preferences into the status that the start-up screen shows.
 * create() builds the model and start() sets the refresh going, registers the observers and asks
 * whether the engine is already up. Each observer leads to a handler, which either passes work to
 * one of the held parts or reports through tell(). The stored update offer is read afresh for each
 * decision, so a version reply that changes it counts from the next connection state on.
 */
#include "app/account/InitialModel.h"

#include "app/account/ProfileModel.h"
#include "app/account/SwitchAccountModel.h"
#include "app/connection/ConnectionInfo.h"
#include "app/connection/ZephNotificationName.h"
#include "app/core/ErrorSender.h"
#include "app/core/EventTracker.h"
#include "app/core/MainQueue.h"
#include "platform/bundle/Bundle.h"

using Kind = InitialModel::Status::Kind;

namespace {

constexpr const char* sdkInitializedNotification = "ZephSDKInitialized";

bool isLive(zephsdk::ZephVPNState status) {
    return status == zephsdk::ZephVPNState::connecting ||
           status == zephsdk::ZephVPNState::connected;
}

} // namespace

// The model

InitialModel::InitialModel(Collaborators collaborators)
    : c_(std::move(collaborators)), executor_(c_.networkingManager->executor()),
      refresh_(c_.user, c_.networkingManager),
      dedicatedIp_(std::make_shared<DedicatedIpFetch>(c_.user, c_.preference, c_.networkingManager,
                                                      c_.zephBPC)),
      versionCheck_(
          c_.preference, [this] { return isConnectedOrConnecting(); },
          [this](const Status& status) { tell(status); }),
      autoConnect_(std::make_shared<AutoConnectOnLaunch>(AutoConnectOnLaunch::Collaborators{
          c_.appPreferences, c_.user, c_.zeph, c_.preference, c_.alerts, executor_})) {}

// Construction and start are separate because weak_from_this() is empty until a shared_ptr owns
// the object; observers registered from the constructor would never reach the model. The
// constructor is private, which rules out make_shared here.
std::shared_ptr<InitialModel> InitialModel::create(Collaborators collaborators) {
    std::shared_ptr<InitialModel> model(new InitialModel(std::move(collaborators)));
    model->start();
    return model;
}

void InitialModel::start() {
    refresh_.start();
    registerObservers();
    // The engine may have said so before the observer was there (it does 300 ms after its start,
    // on its own thread); asked after registering, so one of the two always sees it.
    if (c_.zeph && c_.zeph->isInitialized())
        executor_->post([weak = weak_from_this()] {
            // The posted task does not keep the model alive. If the notification arrives as well,
            // the second call does nothing, because AutoConnectOnLaunch runs once.
            if (auto self = weak.lock())
                self->handleZephInitialized();
        });
}

void InitialModel::registerObservers() {
    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = weak_from_this();
    // Registers one handler on the executor. The closure holds the model weakly, so a notification
    // delivered after the model has gone is ignored and the centre does not extend its life. The
    // helper captures locals by reference and must not outlive this function; the inner closure
    // copies what it needs.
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
        // A notification whose object is not a bool is ignored rather than read as a sign-out.
        if (const bool* loggedIn = n.objectAs<bool>())
            self.handleLoggedInChanged(*loggedIn);
    });
    on(notificationName(ZephNotificationName::vpnState).c_str(),
       [](InitialModel& self, const platform::Notification& n) {
           const auto* info = n.objectAs<ConnectionInfo>();
           if (!info)
               return;
           // The enum's number is what handleStateChange() compares with its own constants, so the
           // two codings must stay equal.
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
    on(VelmoraService::versionCheckApiFailedNotification,
       [](InitialModel& self, const platform::Notification&) {
           self.tell({Kind::UpdateCheckFailed});
       });
    // The dedicated IP is asked for with the account's parameters, so a change of VPN account
    // needs a new fetch.
    on(vpnAccountDidChangeNotification,
       [](InitialModel& self, const platform::Notification&) { self.fetchDedicatedIpDetail(); });
}

// A status told while there is no delegate is dropped, not kept for a later one.
void InitialModel::tell(const Status& status) {
    if (auto delegate = delegate_.lock())
        delegate->initialModelStatusChanged(status);
}

bool InitialModel::isConnectedOrConnecting() const {
    return c_.zeph && isLive(c_.zeph->getCurrentVPNStatus());
}

bool InitialModel::checkDataStoreVersion() {
    const std::int64_t bundleVersion = platform::Bundle::main()->dataStoreVersion();
    if (c_.appPreferences.dataStoreVersion() == bundleVersion)
        return false;
    // The logout comes before the new version is stored, so a run that ends in between logs out
    // again at the next check. Stored 3 and bundle 4: logout, 4 is stored, the answer is true; the
    // next check finds 4 and 4 and answers false.
    VelmoraService::logout(c_.zeph, User(), ErrorSender(), EventTracker());
    c_.appPreferences.setDataStoreVersion(bundleVersion);
    return true;
}

InitialModel::Status InitialModel::startupStatus() {
    const auto stored = c_.appPreferences.updateAvailable();
    // Tested before the sign-in, so a signed-in user with a forced update waiting gets the update
    // status, and no dedicated-IP fetch starts here.
    if (updateStatus(stored.availableVersion, stored.forcedTillVersion) == 1)
        return {Kind::ForceUpdateAvailable, stored.availableVersion, stored.releaseNoteURL};
    if (c_.user.loggedIn()) {
        fetchDedicatedIpDetail();
        return {Kind::LoggedIn};
    }
    return {Kind::LoggedOut};
}

// Sign-in changes

void InitialModel::handleLoggedInChanged(bool loggedIn) {
    if (loggedIn) {
        fetchDedicatedIpDetail();
        auto profile = std::make_shared<ProfileModel>(c_.networkingManager, User(), EventTracker(),
                                                      PreservedPreferences());
        // The completion holds the profile model, which has no other owner, until the reply is in.
        // A failed fetch shows no alert.
        profile->fetchProfile([alerts = c_.alerts, profile](auto result) {
            if (result.ok() && result.value().gracePeriod == 1 && alerts)
                alerts->showGracePeriod(profile->user().paymentGateway(), "Dashboard");
        });
    }
    // Told at once, without waiting for the two requests started above.
    tell({loggedIn ? Kind::LoggedIn : Kind::LoggedOut});
}

// Connection states

InitialModel::Status InitialModel::updateStatusOfStoredOffer(int verdict) const {
    // Verdict 1 gives the forced status and any other value the optional one, so callers must
    // first rule out the verdicts that have nothing to offer.
    const auto stored = c_.appPreferences.updateAvailable();
    return {verdict == 1 ? Kind::ForceUpdateAvailable : Kind::UpdateAvailable,
            stored.availableVersion, stored.releaseNoteURL};
}

// Maps a connection state and the update verdict to a status. With verdict 1, a connect (0)
// reports LoggedIn and a disconnect by the user (3, true) reports the forced update again, while a
// dropped connection (3, false) reports nothing. States other than 0, 3 and 5 change nothing.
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
        // Only a connection begun by auto-connect on launch miniaturises the window; one started
        // by hand leaves it open.
        if (last && last->connectionInitiatedBy == ConnectionInitiatedBy::AutoConnectOnLaunch)
            if (auto delegate = delegate_.lock())
                delegate->miniaturizeWindow();
    } else if (state == dialFailed) {
        // Unlike the disconnect below, a failed dial also reports an optional update; only verdict
        // 2 stays silent.
        if (verdict != 2)
            tell(updateStatusOfStoredOffer(verdict));
    } else if (state == disconnected) {
        if (verdict == 1 && manualDisconnection)
            tell(updateStatusOfStoredOffer(verdict));
    }
}
