/*
 * Looks up the device's public IP address with at most one request running, and repeats failed
 * attempts at growing intervals until one succeeds. fetch queues the caller and starts an attempt
 * unless one is running; the reply reaches finished, which either completes the whole queue or
 * arms the timer for the next attempt. Replies and timers hold the shared State, not the lookup,
 * and check its alive flag before going on.
 */
#include "app/account/PublicIpAddressLookup.h"

#include "platform/json/Json.h"

#include <algorithm>

const std::array<std::string_view, 1>& PublicIpAddressResponseModel::codingKeys() {
    static constexpr std::array<std::string_view, 1> keys = {"ip_address"};
    return keys;
}

void from_json(const platform::json::Json& json, PublicIpAddressResponseModel& reply) {
    reply.ipAddress = platform::json::getString(json, "ip_address");
}

void to_json(platform::json::Json& json, const PublicIpAddressResponseModel& reply) {
    json = {{"ip_address", reply.ipAddress}};
}

// Shared with the replies and timers, which may outlive the lookup object in tests; touched on
// the main queue only.
struct PublicIpAddressLookup::State {
    std::shared_ptr<Networking> networking;
    std::vector<std::pair<AppPreferences, Completion>> waiting;
    bool inFlight = false;
    std::shared_ptr<platform::Timer> retry;
    std::chrono::seconds delay = firstRetryDelay;
    bool alive = true;
};

PublicIpAddressLookup& PublicIpAddressLookup::shared() {
    static PublicIpAddressLookup lookup(Networking::shared().shared_from_this());
    return lookup;
}

PublicIpAddressLookup::PublicIpAddressLookup(std::shared_ptr<Networking> networking)
    : state_(std::make_shared<State>()) {
    state_->networking = std::move(networking);
}

PublicIpAddressLookup::~PublicIpAddressLookup() {
    // A reply that arrives later still finds its State, sees this flag and stops there, so
    // completions still waiting are not called.
    state_->alive = false;
    if (state_->retry)
        state_->retry->invalidate();
}

bool PublicIpAddressLookup::isPending() const {
    return state_->inFlight || state_->retry;
}

bool PublicIpAddressLookup::isRetryWaiting() const {
    return state_->retry != nullptr;
}

std::chrono::seconds PublicIpAddressLookup::nextRetryDelay() const {
    return state_->delay;
}

void PublicIpAddressLookup::fetch(AppPreferences appPreferences, Completion completion) {
    state_->waiting.emplace_back(std::move(appPreferences), std::move(completion));
    if (state_->inFlight)
        return;
    // The early try replaces the waiting one but leaves delay alone: after a first failure delay
    // is already 20 s, so a call during the 10 s wait tries now and, if that fails too, the next
    // wait is 20 s.
    if (state_->retry) {
        state_->retry->invalidate();
        state_->retry.reset();
    }
    attempt(state_);
}

void PublicIpAddressLookup::attempt(const std::shared_ptr<State>& state) {
    state->inFlight = true;
    auto& networking = *state->networking;
    networking.request<PublicIpAddressResponseModel>(
        networking.makeURL(Endpoint::ipAddress, textParameters(commonParameters())),
        Endpoint::ipAddress, platform::HttpMethod::Get, std::nullopt,
        [state](platform::objectstore::Result<PublicIpAddressResponseModel> result) {
            state->inFlight = false;
            if (state->alive)
                finished(state, std::move(result));
        });
}

void PublicIpAddressLookup::finished(
    const std::shared_ptr<State>& state,
    platform::objectstore::Result<PublicIpAddressResponseModel> result) {
    if (result.ok()) {
        state->delay = firstRetryDelay;
        // Taking the queue out first lets a completion call fetch again: inFlight is already
        // false, so that call starts a new attempt and joins a fresh queue, not the one being
        // walked.
        auto waiting = std::exchange(state->waiting, {});
        if (!waiting.empty())
            waiting.front().first.setPublicIpAddress(result.value().ipAddress);
        for (auto& [preferences, completion] : waiting)
            if (completion)
                completion(true);
        return;
    }
    // The timer gets the old value and the state keeps the next: waits run 10, 20, 40, 80, 160 and
    // then 300 s, as 320 is capped.
    const auto delay = state->delay;
    state->delay = std::min(state->delay * 2, longestRetryDelay);
    state->retry = state->networking->executor()->postAfter(delay, [state] {
        state->retry.reset();
        if (state->alive && !state->inFlight)
            attempt(state);
    });
}
