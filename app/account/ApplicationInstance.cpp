#include "app/account/ApplicationInstance.h"

#include "platform/bundle/RuntimeSettings.h"
#include "platform/log/Log.h"
#include "platform/notifications/SessionBus.h"
#include "platform/paths/Paths.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using platform::SessionBus;

namespace {

using Clock = std::chrono::steady_clock;

// When process `pid` started (field 22 of /proc/PID/stat, clock ticks after boot), which tells it
// from a later process given the same number; nothing once it has ended (a zombie has) or when it
// cannot be seen.
std::optional<std::string> processStart(uint pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (pid == 0 || !std::getline(stat, line))
        return std::nullopt;
    const auto nameEnd = line.rfind(')'); // the command name may hold blanks and parentheses
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string field;
    fields >> field; // 3: the state
    if (field == "Z" || field == "X")
        return std::nullopt;
    for (int number = 4; number <= 22; ++number)
        if (!(fields >> field))
            return std::nullopt;
    return field;
}

// Waits until the process that owns `name` has ended, at most until `deadline`.
void waitForOwnerToEnd(const QString& name, Clock::time_point deadline) {
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(name);
    const auto started = pid.isValid() ? processStart(pid.value()) : std::nullopt;
    if (!started) {
        QThread::msleep(50); // gone, or not to be seen from here: asked again
        return;
    }
    while (Clock::now() < deadline && processStart(pid.value()) == started)
        QThread::msleep(20);
}

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// Why what was opened is no lock to rely on; nothing when it is one.
std::optional<std::string> unfitLock(const struct stat& info) {
    if (S_ISFIFO(info.st_mode))
        return "a named pipe";
    if (S_ISDIR(info.st_mode))
        return "a folder";
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    if (info.st_uid != ::geteuid())
        return "a file of another user (uid " + std::to_string(info.st_uid) + ")";
    if ((info.st_mode & 07777) != 0600)
        return "a file with mode " + octal(info.st_mode) + ", not 0600";
    return std::nullopt;
}

// What is in the quitting lock's place, opened as the lock is (a named pipe opens at once): the
// descriptor when it is a lock to rely on, why not when something else is there, neither when
// nothing is.
struct FoundLock {
    platform::UniqueFd fd;
    std::optional<std::string> unfit;
};

FoundLock examineLock(const std::filesystem::path& path) {
    FoundLock found;
    found.fd =
        platform::UniqueFd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!found.fd) {
        if (errno == ELOOP)
            found.unfit = "a symbolic link";
        else if (errno != ENOENT)
            found.unfit = std::string("not to be opened (") + std::strerror(errno) + ")";
    } else if (::fstat(found.fd.get(), &opened) != 0) {
        found.unfit = std::string("not to be examined (") + std::strerror(errno) + ")";
    } else {
        found.unfit = unfitLock(opened);
    }
    if (found.unfit)
        found.fd.reset();
    return found;
}

// An exclusive lock on a folder, held while a start or quit makes or replaces the quitting lock
// in it. That takes an instant, so a lock not let go within a second is given up, and said why.
struct FolderLock {
    platform::UniqueFd fd;
    std::string problem;
};

FolderLock lockFolder(const std::filesystem::path& folder) {
    FolderLock lock;
    lock.fd = platform::UniqueFd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!lock.fd) {
        lock.problem = std::string("its folder cannot be opened: ") + std::strerror(errno);
        return lock;
    }
    for (int attempt = 0; ::flock(lock.fd.get(), LOCK_EX | LOCK_NB) != 0; ++attempt) {
        if (errno != EWOULDBLOCK)
            lock.problem = std::string("its folder cannot be locked: ") + std::strerror(errno);
        else if (attempt == 1000)
            lock.problem = "another start or quit keeps its folder locked";
        if (!lock.problem.empty()) {
            lock.fd.reset();
            return lock;
        }
        QThread::msleep(1);
    }
    return lock;
}

// Whether `name` is one of the files openQuittingLock makes before it puts one in place of
// `lockName`: that name, a dot and mkostemp's six letters and digits.
bool isLeftoverName(std::string_view name, std::string_view lockName) {
    const auto letterOrDigit = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    return name.size() == lockName.size() + 7 && name.starts_with(lockName) &&
           name[lockName.size()] == '.' && std::all_of(name.end() - 6, name.end(), letterOrDigit);
}

// Removes what a start or quit that ended between making a new lock file and putting it in place
// left beside the lock at `path`: regular files of this user's only, never through a link. Under
// the folder's lock, so none that a start or quit is making at the moment; none when the folder
// cannot be locked.
void removeLeftovers(const std::filesystem::path& path) {
    const auto folder = lockFolder(path.parent_path());
    platform::UniqueFd listed(folder.fd ? ::fcntl(folder.fd.get(), F_DUPFD_CLOEXEC, 0) : -1);
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(listed ? ::fdopendir(listed.get()) : nullptr,
                                                      &::closedir);
    if (!entries)
        return;
    listed.release(); // the listing's now
    const std::string lockName = path.filename().string();
    while (const dirent* entry = ::readdir(entries.get())) {
        struct stat info {};
        if (isLeftoverName(entry->d_name, lockName) &&
            ::fstatat(folder.fd.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            ::unlinkat(folder.fd.get(), entry->d_name, 0);
    }
}

// A quitting instance holds a shared lock on this file, beside its settings, until its process
// ends (the kernel drops it then), also once its bus connection has closed, which happens first.
// None where another user's folder holds it (a run with sudo -E); a file of another user's in
// this user's folder is replaced as anything else unfit is. A line says what was replaced, and
// what follows (`withoutIt`) when there is none to use.
ApplicationInstance::QuittingLock quittingLock(bool create, const char* withoutIt) {
    const auto folder = platform::Paths::applicationConfigDir();
    if (platform::Paths::anotherUsersOnTheWay(folder))
        return {};
    const auto path = folder / "quitting.lock";
    auto lock = ApplicationInstance::openQuittingLock(path, create);
    if (!lock.replaced.empty())
        platform::printLine("velmora: replaced " + lock.replaced);
    if (!lock.problem.empty())
        platform::printLine("velmora: " + lock.problem + "; " + withoutIt);
    return lock;
}

// Taken for the rest of the process: the descriptor is never closed (nor inherited). A start
// holds the lock alone only for an instant, so a tenth of a second is ample.
void holdQuittingLock() {
    const int fd = quittingLock(true, "a start made while this program ends does not wait for it")
                       .fd.release();
    for (int attempt = 0; fd >= 0 && attempt < 100 && ::flock(fd, LOCK_SH | LOCK_NB) != 0;
         ++attempt)
        QThread::msleep(1);
}

// Whether a process that quit still holds the lock: a start takes it alone for an instant to
// find out.
bool anInstanceIsEnding(const platform::UniqueFd& lock) {
    return lock && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// A wait of a start for the instance that owns the name: said when it begins, given up (and said)
// once `limit` has passed.
class OwnerWait {
public:
    OwnerWait(std::chrono::seconds limit, std::string beginning, std::string stillSo)
        : limit_(limit), beginning_(std::move(beginning)), stillSo_(std::move(stillSo)) {}

    bool begun() const { return deadline_.has_value(); }
    Clock::time_point deadline() const { return deadline_.value_or(Clock::now()); }

    // Begins the wait when it has not begun; false once its time is up.
    bool goesOn() {
        if (!deadline_) {
            platform::printLine("velmora: " + beginning_);
            deadline_ = Clock::now() + limit_;
        }
        if (Clock::now() < *deadline_)
            return true;
        platform::printLine("velmora: " + stillSo_ + " after " + std::to_string(limit_.count()) +
                            " s; this start ends rather than run beside it");
        return false;
    }

private:
    std::chrono::seconds limit_;
    std::string beginning_;
    std::string stillSo_;
    std::optional<Clock::time_point> deadline_;
};

// Whether the process that owns `name` said it is quitting: it owns the quitting name too.
bool ownerIsQuitting(const QString& name) {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QDBusReply<QString> owner = bus->serviceOwner(name);
    const QDBusReply<QString> quitting =
        bus->serviceOwner(QString::fromStdString(ApplicationInstance::quittingBusName()));
    return owner.isValid() && quitting.isValid() && owner.value() == quitting.value();
}

} // namespace

ApplicationInstance::ApplicationInstance(QObject* parent) : QObject(parent) {}

bool ApplicationInstance::isRelaunch(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], relaunchArgument) == 0)
            return true;
    return false;
}

std::string ApplicationInstance::quittingBusName() {
    return SessionBus::applicationBusName() + ".Quitting";
}

ApplicationInstance::Outcome ApplicationInstance::start(bool relaunch) {
    if (!SessionBus::isAvailable()) {
        platform::printLine("velmora: no session bus; running without the one-instance check");
        return Outcome::Primary;
    }
    const std::string name = SessionBus::applicationBusName();
    const QString busName = QString::fromStdString(name);
    const auto relaunchDeadline = Clock::now() + relaunchWait;
    OwnerWait starting(startingWait,
                       "the running instance is still starting; this start asks again",
                       "the running instance offers no \"Activate\"");
    OwnerWait quitting(quittingWait,
                       "the running instance is quitting; this start waits for it to end",
                       "the instance that is quitting still runs");
    OwnerWait ending(quittingWait,
                     "an instance that quit is still ending; this start waits for it to end",
                     "the instance that quit still runs");
    for (;;) {
        const auto error = SessionBus::claimName(name);
        if (!error) {
            primary_ = true;
            // The name's earlier owner may still be ending: its bus connection closes before
            // its process ends.
            const auto lock =
                quittingLock(false, "this start does not wait for an instance that quit");
            while (anInstanceIsEnding(lock.fd)) {
                if (!ending.goesOn())
                    return Outcome::Failed;
                QThread::msleep(20);
            }
            if (const auto hold = platform::RuntimeSettings().activateDelay()) {
                platform::printLine("velmora: holding the one-instance name for " +
                                    std::to_string(hold->count()) +
                                    " s before offering Activate (VELMORA_ACTIVATE_DELAY)");
                // The event loop runs meanwhile, so the bus answers calls (with no "Activate")
                // rather than hold them until the program's loop first runs.
                QEventLoop held;
                QTimer::singleShot(*hold, &held, &QEventLoop::quit);
                held.exec();
            }
            registered_ = QDBusConnection::sessionBus().registerObject(
                QLatin1String(objectPath), this, QDBusConnection::ExportScriptableSlots);
            return Outcome::Primary;
        }
        if (error->code != SessionBus::nameTaken) {
            platform::printLine("velmora: " + error->message +
                                "; running without the one-instance check");
            return Outcome::Primary;
        }
        if (relaunch && Clock::now() < relaunchDeadline) {
            QThread::msleep(50); // the old instance is quitting
            continue;
        }
        auto call = QDBusMessage::createMethodCall(busName, QLatin1String(objectPath),
                                                   QStringLiteral("com.velmora.Application"),
                                                   QStringLiteral("Activate"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ErrorMessage) {
            platform::printLine("velmora: already running; the running instance was activated");
            return Outcome::HandedOver;
        }
        const QString why = reply.errorName();
        if (why == QDBusError::errorString(QDBusError::ServiceUnknown))
            continue; // let go meanwhile
        // No "Activate": the owner is quitting, if it said so, else it has yet to offer it.
        const bool withdrawn = why == QDBusError::errorString(QDBusError::UnknownObject);
        if (withdrawn && !ownerIsQuitting(busName)) {
            if (!starting.goesOn())
                return Outcome::Failed;
            QThread::msleep(50);
            continue;
        }
        if (!withdrawn && !quitting.begun()) {
            platform::printLine("velmora: another instance owns " + name +
                                " but did not answer: " + reply.errorMessage().toStdString());
            return Outcome::Failed;
        }
        if (!quitting.goesOn())
            return Outcome::Failed;
        waitForOwnerToEnd(busName, quitting.deadline());
    }
}

ApplicationInstance::QuittingLock
ApplicationInstance::openQuittingLock(const std::filesystem::path& path, bool create) {
    if (!create)
        removeLeftovers(path);
    QuittingLock lock;
    auto found = examineLock(path);
    if (!found.unfit && (found.fd || !create)) {
        lock.fd = std::move(found.fd);
        return lock;
    }
    const auto refuse = [&](const std::string& why) {
        lock.fd.reset();
        lock.problem = path.string() +
                       (found.unfit ? " is " + *found.unfit + " and cannot be replaced"
                                    : " is missing, and no lock file can be made in its place") +
                       " (" + why + ")";
        return std::move(lock);
    };
    // Made or replaced by one start or quit at a time, which looks again under the folder's
    // lock: so none replaces the file another has just put in place (and may hold).
    const auto folder = lockFolder(path.parent_path());
    if (!folder.fd)
        return refuse(folder.problem);
    found = examineLock(path);
    if (!found.unfit && (found.fd || !create)) {
        lock.fd = std::move(found.fd);
        return lock;
    }
    // A new file, private before it takes the lock's place in one step: no start or quit finds
    // the place empty, nor the new file unfit.
    std::string made = path.string() + ".XXXXXX";
    lock.fd = platform::UniqueFd(::mkostemp(made.data(), O_CLOEXEC));
    if (!lock.fd)
        return refuse(std::strerror(errno));
    ::fchmod(lock.fd.get(), 0600); // whatever the umask
    if (::rename(made.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(made.c_str());
        return refuse(std::strerror(error));
    }
    if (found.unfit)
        lock.replaced = path.string() + ": it was " + *found.unfit;
    return lock;
}

void ApplicationInstance::quitting() {
    if (!std::exchange(primary_, false))
        return;
    holdQuittingLock();
    // Said before "Activate" goes, so a start that finds it gone knows why; not waited for, so a
    // bus that does not answer holds up no quit.
    SessionBus::claimNameWithoutWaiting(quittingBusName());
    if (std::exchange(registered_, false))
        QDBusConnection::sessionBus().unregisterObject(QLatin1String(objectPath));
}

void ApplicationInstance::Activate() {
    emit activationRequested();
}
