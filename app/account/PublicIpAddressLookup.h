#pragma once

#include "app/core/AppPreferences.h"
#include "app/core/Networking.h"
#include "platform/dispatch/Executor.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The body of the public-IP reply.
struct PublicIpAddressResponseModel {
    std::string ipAddress; // "ip_address", required
    static const std::array<std::string_view, 1>& codingKeys();
};
void from_json(const platform::json::Json& json, PublicIpAddressResponseModel& reply);
void to_json(platform::json::Json& json, const PublicIpAddressResponseModel& reply);

// The process's one lookup of the device's public IP address ("/user/ipaddress" with the common
// parameters). A failed attempt is retried after 10 s, then 20 s, 40 s, ... at most 5 minutes
// apart, until one succeeds; there is only ever one attempt or one retry waiting, however many
// callers ask. A success stores the address and completes every waiting caller once, with true;
// a caller is never completed with false. A call while a retry waits tries again at once (the
// caller may know that the network is back), keeping the back-off. Used on the main queue.
class PublicIpAddressLookup {
public:
    using Completion = std::function<void(bool stored)>;

    static constexpr std::chrono::seconds firstRetryDelay{10};
    static constexpr std::chrono::seconds longestRetryDelay{300};

    // The process's lookup over Networking::shared().
    static PublicIpAddressLookup& shared();

    explicit PublicIpAddressLookup(std::shared_ptr<Networking> networking);
    ~PublicIpAddressLookup();
    PublicIpAddressLookup(const PublicIpAddressLookup&) = delete;
    PublicIpAddressLookup& operator=(const PublicIpAddressLookup&) = delete;

    void fetch(AppPreferences appPreferences, Completion completion);

    // Whether an attempt runs or a retry waits.
    bool isPending() const;
    bool isRetryWaiting() const;
    // The delay of the next retry should the running attempt fail.
    std::chrono::seconds nextRetryDelay() const;

private:
    struct State;
    static void attempt(const std::shared_ptr<State>& state);
    static void finished(const std::shared_ptr<State>& state,
                         platform::objectstore::Result<PublicIpAddressResponseModel> result);

    std::shared_ptr<State> state_;
};
