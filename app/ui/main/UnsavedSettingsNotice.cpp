/*
 * Posts a message to the notification bar when the standard settings database stops saving, and
 * takes it down when saving resumes. The posts go to the same center the observers listen on. The
 * told flag belongs to the process and not to one object, so a second notice made while saving
 * still fails does not repeat the message.
 */
#include "app/ui/main/UnsavedSettingsNotice.h"

#include "app/core/Localization.h"
#include "app/ui/main/NotificationBarModel.h"
#include "platform/defaults/UserDefaults.h"

#include <atomic>

namespace {

// Told since the settings were last saved.
std::atomic<bool> told{false};

// The notice is about the program's own settings database.
bool aboutTheSettings(const platform::Notification& notification) {
    // The notification carries a pointer to a database, and comparing addresses leaves out any
    // other UserDefaults object.
    const auto* defaults = notification.objectAs<const platform::UserDefaults*>();
    return defaults && *defaults == &platform::UserDefaults::standard();
}

} // namespace

UnsavedSettingsNotice::UnsavedSettingsNotice(platform::NotificationCenter& center)
    : center_(center), observers_(center) {
    observers_.add(platform::UserDefaults::notSavingNotification,
                   [this](const platform::Notification& notification) {
                       if (aboutTheSettings(notification))
                           tell();
                   });
    observers_.add(platform::UserDefaults::savingAgainNotification,
                   [this](const platform::Notification& notification) {
                       if (aboutTheSettings(notification))
                           withdraw();
                   });
    // Checked after the observers are in place, so a failure cannot slip in between; if both paths
    // see it, told keeps the message single.
    if (!platform::UserDefaults::standard().savesChanges())
        tell();
}

void UnsavedSettingsNotice::resetForTesting() {
    told = false;
}

void UnsavedSettingsNotice::tell() {
    // exchange sets the flag and returns its old value in one step, so one call posts and later
    // ones return until the flag is cleared.
    if (told.exchange(true))
        return;
    NotificationBarModel::Notification message;
    message.id = notificationId;
    message.title = Localization::localizedString("settings.not.saved.title");
    // Settings refused because another user owns them say so, not that the disk is full.
    message.message = Localization::localizedString(
        platform::UserDefaults::standard().anotherUsersPath() ? "settings.not.saved.another.user"
                                                              : "settings.not.saved.message");
    message.closeable = true;
    message.color = NotificationBarModel::Color::Yellow;
    center_.post(NotificationBarModel::showNotificationName, message);
}

void UnsavedSettingsNotice::withdraw() {
    // Cleared so that a later failure is told again; the hide below finds the message by the id
    // that tell gave it.
    told = false;
    center_.post(NotificationBarModel::hideNotificationName,
                 NotificationBarModel::MessageIds{notificationId});
}
