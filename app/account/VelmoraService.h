#pragma once

#include "app/account/AppServicePresenting.h"
#include "app/account/PublicIpAddressLookup.h"
#include "app/core/AppPreferences.h"
#include "app/core/ErrorSender.h"
#include "app/core/EventTracker.h"
#include "app/core/Networking.h"
#include "app/core/User.h"
#include "app/core/ZephControl.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The application service: the update check, the public-IP lookup and the logout. Its
// operations are called on the main queue.
class VelmoraService {
public:
    // The body of the update-check reply; every key is required, the release-note address must
    // be an absolute URL.
    struct VersionCheckModel {
        std::string storeVersion;      // "live_version"
        std::string forcedTillVersion; // "forced_version"
        std::string releaseNoteURL;    // "release_notes_url"
        static const std::array<std::string_view, 3>& codingKeys();
        friend bool operator==(const VersionCheckModel&, const VersionCheckModel&) = default;
    };

    // Posted after a successful update check, before the offer is stored; object: a
    // VersionCheckPayload.
    static constexpr const char* versionCheckApiRespondedNotification = "VersionCheckApiResponded";
    struct VersionCheckPayload {
        bool silent = true;
        VersionCheckModel version;
    };

    // Posted on the main queue when a visible update check ends without an answer: its request
    // failed, or no reply came within visibleCheckDeadline. No object. Silent checks never post it.
    static constexpr const char* versionCheckApiFailedNotification = "VersionCheckApiFailed";
    // How long a visible update check waits for its reply before it counts as failed; a reply
    // that comes later is handled as a silent check's.
    static constexpr std::chrono::seconds visibleCheckDeadline{20};

    // How long a confirmed logout waits for the disconnect before it stops counting as logging
    // out.
    static constexpr std::chrono::seconds loggingOutTimeout{10};

    // POSTs the common parameters to "/rollout/checkupdate". Success posts the notification,
    // then stores the offer as AppPreferences::updateAvailable. A failure stores nothing; a
    // visible check (not silent) that fails or passes its deadline posts
    // versionCheckApiFailedNotification, so the user who asked gets an answer.
    static void checkForUpdate(bool silent, AppPreferences appPreferences, Networking& networking);

    // Looks the public IP address up through the process's one lookup (PublicIpAddressLookup):
    // the completion gets true once the address is stored, never false.
    static void fetchPublicIpAddress(AppPreferences appPreferences,
                                     PublicIpAddressLookup::Completion completion);

    // Signs out: closes the settings windows; while the engine is connecting or connected asks
    // first (the second button keeps everything as it is); then clears the session.
    static void logout(const std::shared_ptr<ZephControl>& zeph, User user, ErrorSender errorSender,
                       EventTracker eventTracker);
    static void closePreferencesWindows();
    // The common tail of every logout: the kill switch off, the engine's credential cleared, the
    // account record wiped (announced), error reporting and analytics forget the user, the
    // application's notices closed.
    static void clearSession(const std::shared_ptr<ZephControl>& zeph, const User& user,
                             const ErrorSender& errorSender, const EventTracker& eventTracker);
    // The sheet's answer: 1000 logs out.
    static void logoutAlertResponse(int response, const std::shared_ptr<ZephControl>& zeph,
                                    const User& user, const ErrorSender& errorSender,
                                    const EventTracker& eventTracker);

    // True from a confirmed logout until the disconnected state of that logout arrives
    // (finishLoggingOut) or loggingOutTimeout passes; the connection screens show no
    // post-disconnect prompt meanwhile. Safe to read from any thread.
    static bool isLoggingOut() { return loggingOut_.load(); }
    // The disconnected state has arrived; from any thread.
    static void finishLoggingOut();

    // The user interface the logout uses; without one the settings windows are left alone and a
    // logout while connected goes ahead without asking.
    static void setPresenter(std::shared_ptr<AppServicePresenting> presenter);

private:
    static void handleVersionCheckReply(platform::objectstore::Result<VersionCheckModel> result,
                                        bool silent, const AppPreferences& appPreferences);

    static inline std::atomic<bool> loggingOut_{false};
    static inline std::atomic<std::uint64_t> logoutGeneration_{0};
};

void from_json(const platform::json::Json& json, VelmoraService::VersionCheckModel& model);
