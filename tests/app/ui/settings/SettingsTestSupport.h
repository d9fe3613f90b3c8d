#pragma once

#include "app/connection/FirewallManagerProtocol.h"
#include "app/ui/settings/KillSwitchFirewall.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QThread>

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace settingstest {

// Connection control's helper client (and the owed switch-off's) against a helper that answers
// nothing, for `why`: the state stays unknown until a test's own helper client answers.
class UnansweringFirewall final : public FirewallManagerProtocol {
public:
    explicit UnansweringFirewall(zephhelper::Unanswered why) : why_(why) {}
    void enableFirewall(const std::string&, Completion completion) override { completion(false); }
    void disableFirewall(Completion completion) override { completion(false); }
    void helperStatus(Completion completion) override { completion(false); }
    void isAnyFirewallEnabled(Completion completion) override { completion(false); }
    void firewallState(std::function<void(std::optional<bool>)> completion) override {
        completion(std::nullopt);
    }
    std::optional<zephhelper::Unanswered> unanswered() const override { return why_; }

private:
    zephhelper::Unanswered why_;
};

// The helper client as a recorder whose answers the test sets. Every completion is delivered
// from a thread of its own, as the real one's are.
class FakeKillSwitchFirewall : public KillSwitchFirewall {
public:
    ~FakeKillSwitchFirewall() override { threads_.clear(); }

    void helperStatus(StatusCompletion completion) override {
        record("helperStatus");
        deliver([this, completion] {
            completion(helperInstalled.load(),
                       silent ? Why(zephhelper::Unanswered::silent) : std::nullopt);
        });
    }
    void installHelper(InstallCompletion completion) override {
        record("installHelper");
        deliver([this, completion] {
            std::optional<platform::Error> error;
            if (installFails)
                error = platform::Error("HelperInstaller", 1, "Not authorised");
            else
                helperInstalled = true;
            completion(error);
        });
    }
    void disableFirewall(SwitchOffCompletion completion) override {
        record("disableFirewall");
        deliver([this, completion] {
            completion(disableSucceeds ? SwitchOff::done : SwitchOff::notDone, std::nullopt);
        });
    }
    bool helperShouldAnswer() const override { return socketInPlace; }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::thread::id> answerThreads() const {
        std::lock_guard lock(mutex_);
        return answerThreads_;
    }

    std::atomic<bool> helperInstalled{true};
    std::atomic<bool> installFails{false};
    std::atomic<bool> disableSucceeds{true};
    // The helper's socket is there, though the helper may not answer.
    std::atomic<bool> socketInPlace{false};
    // Status questions are answered as when the helper is silent.
    std::atomic<bool> silent{false};
    // Answers delivered so far (each once its completion has returned).
    std::atomic<int> answered{0};

private:
    void record(const char* call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }
    void deliver(std::function<void()> answer) {
        std::lock_guard lock(mutex_);
        threads_.emplace_back([this, answer] {
            {
                std::lock_guard lock(mutex_);
                answerThreads_.push_back(std::this_thread::get_id());
            }
            answer();
            ++answered;
        });
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::thread::id> answerThreads_;
    std::vector<std::jthread> threads_;
};

// logind's inhibitor locks on a test's own bus, answered on a thread of their own (callers wait
// for the answer on theirs). Each lock is a pipe: the caller gets the write end, the fake keeps
// the read end and sees the lock end when every copy of the write end is closed.
class FakeLogind : public QDBusVirtualObject {
public:
    struct Request {
        QString what, who, why, mode;
    };

    explicit FakeLogind(const std::string& busAddress) {
        thread_.start();
        moveToThread(&thread_);
        bus_ = QDBusConnection::connectToBus(QString::fromStdString(busAddress),
                                             QStringLiteral("velmora-test-logind"));
        bus_.registerService(QStringLiteral("org.freedesktop.login1"));
        bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), this);
    }
    ~FakeLogind() override {
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("velmora-test-logind"));
        thread_.quit();
        thread_.wait();
        for (int fd : locks_)
            ::close(fd);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Inhibit") || message.arguments().size() != 4)
            return false;
        const auto args = message.arguments();
        std::lock_guard lock(mutex_);
        requests_.push_back(
            {args[0].toString(), args[1].toString(), args[2].toString(), args[3].toString()});
        if (refuse) {
            connection.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                         QStringLiteral("Refused by the test")));
            return true;
        }
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        locks_.push_back(ends[0]);
        const QDBusUnixFileDescriptor lockFd(ends[1]);
        ::close(ends[1]);
        connection.send(message.createReply(QVariant::fromValue(lockFd)));
        return true;
    }

    // Locks handed out and not yet released.
    int heldLocks() const {
        std::lock_guard lock(mutex_);
        int held = 0;
        for (int fd : locks_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 0)
                ++held;
        }
        return held;
    }
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    std::atomic<bool> refuse{false};

private:
    QThread thread_;
    QDBusConnection bus_{QString()};
    mutable std::mutex mutex_;
    std::vector<int> locks_;
    std::vector<Request> requests_;
};

} // namespace settingstest
