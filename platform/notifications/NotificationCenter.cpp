/*
 * Registers in-process observers and delivers posted notifications to them. A post copies the
 * matching observers under the mutex, then calls their handlers or queues them with the mutex
 * released, so a handler may itself post, add or remove observers without deadlock. Each copy
 * shares the handler and the active flag with the registered entry, which is how a removal reaches
 * a delivery already under way. Tokens refer to the centre weakly, so one may outlive it.
 */
#include "platform/notifications/NotificationCenter.h"

#include <algorithm>
#include <utility>

namespace platform {

ObserverToken::ObserverToken(std::weak_ptr<NotificationCenter> center, std::uint64_t id)
    : center_(std::move(center)), id_(id) {}

ObserverToken::~ObserverToken() { reset(); }

ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : center_(std::move(other.center_)), id_(std::exchange(other.id_, 0)) {}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    // Without this check a self-move would remove the observer that the token is meant to keep.
    if (this != &other) {
        reset();
        center_ = std::move(other.center_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void ObserverToken::reset() {
    if (id_ != 0)
        if (auto center = center_.lock())
            center->removeObserver(id_);
    id_ = 0;
    center_.reset();
}

std::shared_ptr<NotificationCenter> NotificationCenter::create() {
    // The constructor is private, which rules out make_shared. Shared ownership is required
    // because addObserver calls weak_from_this.
    return std::shared_ptr<NotificationCenter>(new NotificationCenter());
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static const std::shared_ptr<NotificationCenter> center = create();
    return *center;
}

ObserverToken NotificationCenter::addObserver(const std::string& name, NotificationHandler handler,
                                              Executor* queue) {
    std::lock_guard lock(mutex_);
    // Ids start at 1, leaving 0 to mark an empty token.
    const auto id = nextId_++;
    observers_.push_back({id, name, std::make_shared<NotificationHandler>(std::move(handler)),
                          queue, std::make_shared<std::atomic<bool>>(true)});
    return ObserverToken(weak_from_this(), id);
}

void NotificationCenter::removeObserver(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [id](const Observer& o) {
        if (o.id != id)
            return false;
        // Copies taken by a running post, or waiting on an executor, see this and skip the
        // handler.
        o.active->store(false);
        return true;
    });
}

void NotificationCenter::post(const std::string& name, std::any object,
                              std::map<std::string, std::any> userInfo) {
    post(Notification{name, std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<Observer> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& observer : observers_)
            if (observer.name.empty() || observer.name == notification.name)
                targets.push_back(observer);
    }
    for (const auto& observer : targets) {
        if (observer.queue) {
            observer.queue->post([observer, notification] {
                if (observer.active->load())
                    (*observer.handler)(notification);
            });
        } else if (observer.active->load()) {
            (*observer.handler)(notification);
        }
    }
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard lock(mutex_);
    // Observers of all names count only when the name asked for is empty.
    return std::count_if(observers_.begin(), observers_.end(),
                         [&](const Observer& o) { return o.name == name; });
}

} // namespace platform
