#pragma once

#include "app/ui/main/MainQueueObservers.h"

// Tells the user on the main window's message bar that settings are not being saved: the settings
// database could not write a value (a full disk) or met damage and goes on in memory, so changes
// last only until the program ends. Told when made (the failure may come before the main window)
// or as soon as the database says so, once until the settings are saved again, which takes the
// notice down (it stays otherwise until the user closes it, whatever else the bar shows
// meanwhile). Main thread only.
class UnsavedSettingsNotice {
public:
    static constexpr const char* notificationId = "SettingsNotSavedNotification";

    explicit UnsavedSettingsNotice(
        platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());

    // Forgets that the notice was told (each test is a run of its own).
    static void resetForTesting();

private:
    void tell();
    void withdraw();

    platform::NotificationCenter& center_;
    MainQueueObservers observers_;
};
