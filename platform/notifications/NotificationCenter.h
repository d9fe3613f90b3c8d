#pragma once

#include "platform/dispatch/Executor.h"

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct Notification {
    std::string name;
    std::any object;
    std::map<std::string, std::any> userInfo;

    // The object as T, or nullptr when it holds something else.
    template <typename T> const T* objectAs() const { return std::any_cast<T>(&object); }
    template <typename T> const T* userInfoAs(const std::string& key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
};

using NotificationHandler = std::function<void(const Notification&)>;

class NotificationCenter;

// Keeps an observer registered; destroying it (or calling reset) removes the observer.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(std::weak_ptr<NotificationCenter> center, std::uint64_t id);
    ~ObserverToken();
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;

    void reset();
    explicit operator bool() const { return id_ != 0; }

private:
    std::weak_ptr<NotificationCenter> center_;
    std::uint64_t id_ = 0;
};

// The in-process notification centre. Posting delivers synchronously, on the posting thread, to
// every observer of the name (or of every name, for an observer registered with an empty name),
// in registration order. An observer registered with an executor is instead run on that
// executor, with its own copy of the notification.
class NotificationCenter : public std::enable_shared_from_this<NotificationCenter> {
public:
    static std::shared_ptr<NotificationCenter> create();
    static NotificationCenter& defaultCenter();

    [[nodiscard]] ObserverToken addObserver(const std::string& name, NotificationHandler handler,
                                            Executor* queue = nullptr);

    void post(const std::string& name, std::any object = {},
              std::map<std::string, std::any> userInfo = {});
    void post(const Notification& notification);

    std::size_t observerCount(const std::string& name) const;

private:
    friend class ObserverToken;
    NotificationCenter() = default;
    void removeObserver(std::uint64_t id);

    struct Observer {
        std::uint64_t id;
        std::string name;
        std::shared_ptr<NotificationHandler> handler;
        Executor* queue;
        std::shared_ptr<std::atomic<bool>> active; // cleared on removal; checked before a queued run
    };

    mutable std::mutex mutex_;
    std::vector<Observer> observers_;
    std::uint64_t nextId_ = 1;
};

} // namespace platform
