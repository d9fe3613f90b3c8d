/*
 * Holds the scripted behaviour of the simulated engine behind one mutex. Dial scripts and the
 * pending drop are removed by the take methods that return them, while the address and the
 * recommendation stay until replaced or cleared. Reachability bypasses the mutex and goes to the
 * fake monitor, whose pointer is set once in the constructor.
 */
#include "frameworks/ZephSDK/ZephTestControl.h"

#include <utility>

namespace zephsdk {

ZephTestControl::ZephTestControl()
    : network_(std::make_shared<platform::FakeReachabilityMonitor>(
          platform::ReachabilityStatus::Reachable)) {}

void ZephTestControl::scriptDial(DialScript script) {
    std::lock_guard lock(mutex_);
    dials_.push_back(script);
}

void ZephTestControl::failNextDial(std::int64_t code) {
    // scriptDial takes the lock, so locking here as well would lock a non-recursive mutex twice.
    scriptDial({code, std::nullopt});
}

std::optional<ZephTestControl::DialScript> ZephTestControl::takeDialScript() {
    std::lock_guard lock(mutex_);
    if (dials_.empty())
        return std::nullopt;
    // Copied before the pop, which destroys the queued element.
    auto script = dials_.front();
    dials_.pop_front();
    return script;
}

void ZephTestControl::dropConnectionAfter(platform::SteadyClock::duration after) {
    std::lock_guard lock(mutex_);
    // A second call replaces a drop not yet taken; the two do not queue.
    drop_ = after;
}

std::optional<platform::SteadyClock::duration> ZephTestControl::takeDrop() {
    std::lock_guard lock(mutex_);
    // Reading and clearing under one lock keeps two callers from getting the same drop.
    return std::exchange(drop_, std::nullopt);
}

void ZephTestControl::setDedicatedSessionAddress(std::optional<std::string> address) {
    std::lock_guard lock(mutex_);
    dedicatedSessionAddress_ = std::move(address);
}

std::optional<std::string> ZephTestControl::dedicatedSessionAddress() const {
    std::lock_guard lock(mutex_);
    return dedicatedSessionAddress_;
}

void ZephTestControl::setInternetReachable(bool reachable) {
    network_->setStatus(reachable ? platform::ReachabilityStatus::Reachable
                                  : platform::ReachabilityStatus::NotReachable);
}

void ZephTestControl::setRecommendedLocation(std::shared_ptr<zephcore::ZephLocation> location) {
    std::lock_guard lock(mutex_);
    // Location and error share one optional, so the latest setter replaces the earlier answer
    // whole.
    recommended_ = RecommendedAnswer{std::move(location), std::nullopt};
}

void ZephTestControl::setRecommendedLocationError(platform::Error error) {
    std::lock_guard lock(mutex_);
    recommended_ = RecommendedAnswer{nullptr, std::move(error)};
}

void ZephTestControl::clearRecommendedLocation() {
    std::lock_guard lock(mutex_);
    recommended_.reset();
}

std::optional<ZephTestControl::RecommendedAnswer> ZephTestControl::recommendedLocation() const {
    std::lock_guard lock(mutex_);
    return recommended_;
}

} // namespace zephsdk
