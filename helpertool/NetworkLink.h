#pragma once

#include <optional>
#include <string>

// What a network interface of this machine is, as the kernel tells it (over rtnetlink, in the
// caller's network namespace): whether it exists, and whether it is a tunnel device or a link
// with Ethernet framing. Made for the daemon's workers: no child process.
namespace NetworkLink {

enum class Kind {
    none,     // no interface of that name
    ethernet, // Ethernet framing and no tunnel: Ethernet and wireless cards, and virtual links
              // such as veth pairs, bridges and VLANs
    tunnel,   // everything else: tun and tap, WireGuard, ipip, GRE, SIT, PPP, ...
};

// The kind of the interface `name`; nothing, with `problem`, when the kernel cannot be asked.
std::optional<Kind> of(const std::string& name, std::string& problem);

} // namespace NetworkLink
