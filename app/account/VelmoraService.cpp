/*
 * Runs the update check, hands the IP lookup on and takes a login apart at logout. A check's reply
 * goes through handleVersionCheckReply, which posts the result and then stores the offer. A logout
 * runs from logout, through the question if the engine is live, to logoutAlertResponse, which
 * starts the disconnect, and ends in clearSession; with nothing live it goes to clearSession
 * directly. The logging-out flag and its generation counter are shared by the whole process,
 * because the disconnect is reported after these calls have returned.
 */
#include "app/account/VelmoraService.h"

#include "app/account/UserNotificationCenter.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/URLComponents.h"
#include "platform/json/Json.h"
#include "platform/notifications/NotificationCenter.h"

#include <mutex>
#include <utility>

namespace pjson = platform::json;

namespace {

std::mutex presenterMutex;
std::shared_ptr<AppServicePresenting> installedPresenter;

// Hands out a copy of the pointer, so the caller uses the presenter without holding the lock, and
// a presenter replaced meanwhile lives until that use ends.
std::shared_ptr<AppServicePresenting> presenter() {
    std::lock_guard lock(presenterMutex);
    return installedPresenter;
}

} // namespace

const std::array<std::string_view, 3>& VelmoraService::VersionCheckModel::codingKeys() {
    static constexpr std::array<std::string_view, 3> keys = {"live_version", "forced_version",
                                                             "release_notes_url"};
    return keys;
}

void from_json(const platform::json::Json& json, VelmoraService::VersionCheckModel& model) {
    model.storeVersion = pjson::getString(json, "live_version");
    model.forcedTillVersion = pjson::getString(json, "forced_version");
    model.releaseNoteURL = pjson::getString(json, "release_notes_url");
    // An address that does not parse rejects the whole model, both versions included.
    if (!URLComponents::parse(model.releaseNoteURL))
        throw pjson::DecodeError("release_notes_url", "not a URL");
}

// A null value takes the presenter away again.
void VelmoraService::setPresenter(std::shared_ptr<AppServicePresenting> value) {
    std::lock_guard lock(presenterMutex);
    installedPresenter = std::move(value);
}

// Update check

void VelmoraService::checkForUpdate(bool silent, AppPreferences appPreferences,
                                    Networking& networking) {
    // A visible check is answered once: by its reply or by its deadline, whichever comes first.
    auto answered = std::make_shared<bool>(false);
    if (!silent)
        MainQueue::executor()->postAfter(visibleCheckDeadline, [answered] {
            // The exchange reads and sets the flag in one step: if the reply has already set it,
            // the deadline has nothing left to report.
            if (std::exchange(*answered, true))
                return;
            platform::NotificationCenter::defaultCenter().post(versionCheckApiFailedNotification);
        });
    networking.request<VersionCheckModel>(
        networking.makeURL(Endpoint::checkUpdate), Endpoint::checkUpdate,
        platform::HttpMethod::Post, commonParameters(),
        [silent, answered, appPreferences = std::move(appPreferences)](
            platform::objectstore::Result<VersionCheckModel> result) {
            // For a visible check, a reply after 12 seconds finds the flag unset and is handled as
            // visible. One after 25 seconds finds it set by the deadline and goes on as silent, so
            // no second failure is posted, but a successful offer is still stored.
            const bool late = std::exchange(*answered, true);
            handleVersionCheckReply(std::move(result), silent || late, appPreferences);
        });
}

void VelmoraService::handleVersionCheckReply(
    platform::objectstore::Result<VersionCheckModel> result, bool silent,
    const AppPreferences& appPreferences) {
    if (!result.ok()) {
        if (!silent)
            platform::NotificationCenter::defaultCenter().post(versionCheckApiFailedNotification);
        return;
    }
    const VersionCheckModel& version = result.value();
    // At this point the preferences still hold the earlier offer, so an observer has to take the
    // new one from the payload.
    platform::NotificationCenter::defaultCenter().post(versionCheckApiRespondedNotification,
                                                       VersionCheckPayload{silent, version});
    appPreferences.setUpdateAvailable(
        {version.storeVersion, version.forcedTillVersion, version.releaseNoteURL});
}

// Public IP

void VelmoraService::fetchPublicIpAddress(AppPreferences appPreferences,
                                          PublicIpAddressLookup::Completion completion) {
    PublicIpAddressLookup::shared().fetch(std::move(appPreferences), std::move(completion));
}

// Logout

void VelmoraService::closePreferencesWindows() {
    if (auto ui = presenter())
        ui->closePreferencesWindows();
}

void VelmoraService::logout(const std::shared_ptr<ZephControl>& zeph, User user,
                            ErrorSender errorSender, EventTracker eventTracker) {
    closePreferencesWindows();
    // Without a facade (no engine yet) nothing can be live.
    const auto status = zeph ? zeph->getCurrentVPNStatus() : zephsdk::ZephVPNState::disconnected;
    if (status != zephsdk::ZephVPNState::connecting && status != zephsdk::ZephVPNState::connected) {
        clearSession(zeph, user, errorSender, eventTracker);
        return;
    }
    auto ui = presenter();
    if (!ui) {
        logoutAlertResponse(1000, zeph, user, errorSender, eventTracker);
        return;
    }
    const LogoutQuestion question{
        Localization::localizedString("logout.connected.alert.title"),
        Localization::localizedString("logout.connected.alert.message"),
        Localization::localizedString("logout.connected.alert.primary.button"),
        Localization::localizedString("logout.connected.alert.secondary.button")};
    // The callback keeps its own copies, so it does not depend on this call's parameters still
    // existing when the answer comes.
    ui->askLogout(question, [zeph, user, errorSender, eventTracker](int response) {
        logoutAlertResponse(response, zeph, user, errorSender, eventTracker);
    });
}

void VelmoraService::logoutAlertResponse(int response, const std::shared_ptr<ZephControl>& zeph,
                                         const User& user, const ErrorSender& errorSender,
                                         const EventTracker& eventTracker) {
    // Any other response leaves the connection and the session as they are, though logout has
    // closed the settings windows by then.
    if (response != 1000)
        return;
    // The flag covers the disconnect, which is reported later and possibly on the engine's
    // thread: it stays set until that disconnected state arrives, or the time-out passes.
    const std::uint64_t generation = ++logoutGeneration_;
    loggingOut_ = true;
    MainQueue::executor()->postAfter(loggingOutTimeout, [generation] {
        if (logoutGeneration_ == generation)
            loggingOut_ = false;
    });
    // The flag is set before this call, so a disconnected state that arrives at once already finds
    // it.
    if (zeph)
        zeph->disconnectVPN();
    clearSession(zeph, user, errorSender, eventTracker);
}

void VelmoraService::finishLoggingOut() {
    // Raising the number makes the pending time-out void, as it no longer finds its own
    // generation.
    ++logoutGeneration_;
    loggingOut_ = false;
}

void VelmoraService::clearSession(const std::shared_ptr<ZephControl>& zeph, const User& user,
                                  const ErrorSender& errorSender,
                                  const EventTracker& eventTracker) {
    // The kill switch goes off here: once the account is cleared, nothing knows any more whose
    // setting turned it on.
    if (zeph) {
        // Without a facade only the engine's part is skipped; the account, reporting, analytics
        // and notices are still cleared.
        zeph->disableKillSwitch();
        zeph->setZephCredential(nullptr);
    }
    user.clearOnLogout();
    errorSender.reportingHub->setUser(std::nullopt);
    eventTracker.tracker->resetIdentity();
    eventTracker.tracker->clearCommonProperties();
    UserNotificationCenter::current().removeAllDeliveredNotifications();
}
