#pragma once

#include "app/core/PreservedPreferences.h"
#include "platform/error/Error.h"
#include "platform/posix/UniqueFd.h"

#include <QDBusConnection>

#include <memory>
#include <optional>

// Keeps the computer from going to sleep when idle while the user wants it: a logind inhibitor
// lock (what "idle", mode "block") taken over D-Bus. The lock is the file descriptor logind hands
// out and ends when it is closed. At most one is held: acquiring releases the held lock first,
// and a released lock is forgotten. The application's one lives for the process; the program
// releases it when it quits. Main thread only.
class SleepInhibitor {
public:
    static constexpr const char* service = "org.freedesktop.login1";
    static constexpr const char* path = "/org/freedesktop/login1";
    static constexpr const char* interface = "org.freedesktop.login1.Manager";
    static constexpr const char* what = "idle";
    static constexpr const char* who = "Velmora";
    static constexpr const char* why = "VelmoraPreventMacFromSleep";

    static constexpr const char* errorDomain = "SleepInhibitor";

    explicit SleepInhibitor(QDBusConnection connection);
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // Releases a held lock, then asks logind for a new one. An error (nothing held) when logind
    // is not there, refuses or answers without a lock.
    [[nodiscard]] std::optional<platform::Error> acquire();
    // Closes the held lock, if any.
    void release();
    bool held() const { return lock_.valid(); }

    // The installed one, else one on the system bus made on first use.
    static std::shared_ptr<SleepInhibitor> shared();
    // Tests install their own; nullptr goes back to the system bus.
    static void install(std::shared_ptr<SleepInhibitor> inhibitor);
    // At start: takes the lock when the signed-in account's setting asks for it; when logind
    // refuses, the setting goes off, so the switch tells the truth.
    static void followSetting(const PreservedPreferences& preference);
    // At quit: releases the shared lock, if one was made.
    static void releaseShared();

private:
    QDBusConnection connection_;
    platform::UniqueFd lock_;
};
