#include "app/ui/main/UnsavedSettingsNotice.h"

#include "app/core/Localization.h"
#include "app/ui/main/NotificationBarModel.h"
#include "platform/defaults/UserDefaults.h"

#include <atomic>

namespace {
std::atomic<bool> told{false};
} // namespace

UnsavedSettingsNotice::UnsavedSettingsNotice(platform::NotificationCenter& center)
    : center_(center), observers_(center) {
    observers_.add(platform::UserDefaults::notSavingNotification,
                   [this](const platform::Notification& notification) {
                       const auto* defaults =
                           notification.objectAs<const platform::UserDefaults*>();
                       if (defaults && *defaults == &platform::UserDefaults::standard())
                           tellOnce();
                   });
    if (!platform::UserDefaults::standard().savesChanges())
        tellOnce();
}

void UnsavedSettingsNotice::resetForTesting() {
    told = false;
}

void UnsavedSettingsNotice::tellOnce() {
    if (told.exchange(true))
        return;
    NotificationBarModel::Notification message;
    message.id = notificationId;
    message.title = Localization::localizedString("settings.not.saved.title");
    message.message = Localization::localizedString("settings.not.saved.message");
    message.closeable = true;
    message.color = NotificationBarModel::Color::Yellow;
    center_.post(NotificationBarModel::showNotificationName, message);
}
