/*
 * Takes and drops logind's idle lock by holding a file descriptor. acquire() asks over D-Bus and
 * keeps its own duplicate of the descriptor in lock_; release() closes it. The static functions
 * work on one shared instance, which followSetting() may create and releaseShared() only looks up.
 */
#include "app/ui/settings/SleepInhibitor.h"

#include "platform/installed/Installed.h"
#include "platform/log/Log.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>

namespace {

// logind answers at once; a bus that does not answer must not hold the settings screen long.
constexpr int callTimeoutMs = 3000;

platform::Installed<SleepInhibitor> installed;

} // namespace

SleepInhibitor::SleepInhibitor(QDBusConnection connection) : connection_(std::move(connection)) {}

SleepInhibitor::~SleepInhibitor() = default;

std::optional<platform::Error> SleepInhibitor::acquire() {
    // Dropping the old lock first means that every error return below leaves nothing held.
    release();
    if (!connection_.isConnected())
        return platform::Error(errorDomain, 1, "No connection to the system bus");
    auto call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Inhibit"));
    call << QString::fromLatin1(what) << QString::fromLatin1(who) << QString::fromLatin1(why)
         << QStringLiteral("block");
    // Blocks the calling thread for up to three seconds; a timeout comes back as an error message,
    // just like a refusal.
    const QDBusMessage reply = connection_.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return platform::Error(errorDomain, 2, reply.errorMessage().toStdString());
    const auto arguments = reply.arguments();
    if (arguments.size() != 1 || !arguments[0].canConvert<QDBusUnixFileDescriptor>())
        return platform::Error(errorDomain, 3, "logind answered without a lock");
    const auto descriptor = arguments[0].value<QDBusUnixFileDescriptor>();
    if (!descriptor.isValid())
        return platform::Error(errorDomain, 3, "logind answered without a lock");
    // The reply's descriptor object closes its own copy when this function returns, so the lock
    // survives only through a duplicate. Close-on-exec keeps programs started from here from
    // inheriting it, which would hold the lock after release().
    const int fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return platform::Error(errorDomain, 4, "The lock could not be kept");
    lock_.reset(fd);
    return std::nullopt;
}

void SleepInhibitor::release() {
    lock_.reset();
}

std::shared_ptr<SleepInhibitor> SleepInhibitor::shared() {
    return installed.getOrInstall(
        [] { return std::make_shared<SleepInhibitor>(QDBusConnection::systemBus()); });
}

void SleepInhibitor::install(std::shared_ptr<SleepInhibitor> inhibitor) {
    installed.install(std::move(inhibitor));
}

// Acts only on a setting that is on; it does not release a lock already held when the setting is
// off.
void SleepInhibitor::followSetting(const PreservedPreferences& preference) {
    if (!preference.preventSleep())
        return;
    if (auto error = shared()->acquire()) {
        platform::printLine("Preventing sleep failed: " + error->message);
        preference.setPreventSleep(false);
    }
}

void SleepInhibitor::releaseShared() {
    // Uses get() rather than shared(), so quitting does not create an inhibitor just to release
    // it.
    if (auto inhibitor = installed.get())
        inhibitor->release();
}
