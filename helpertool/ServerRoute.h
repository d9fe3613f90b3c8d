#pragma once

#include <optional>
#include <string>

// How the kernel routes to one address (asked over rtnetlink, as `ip route get` does): the kind
// of route and the interface traffic to it leaves through. Answers at once, without a child
// process; made for the daemon's workers.
class ServerRoute {
public:
    enum class Kind { unicast, local, broadcast, multicast, other };

    // The route to `address` (an IPv4 or IPv6 address in text); nothing when there is none or
    // the kernel cannot be asked, with the reason in `problem`.
    static std::optional<ServerRoute> to(const std::string& address, std::string& problem);

    Kind kind = Kind::other;
    std::string interface; // empty when the route names none
};
