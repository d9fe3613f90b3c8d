#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The rule for service addresses set at run time: an https address to any host, or a plain http
// one only to this computer (a loopback address: 127.0.0.0/8, ::1 or "localhost"), so that a
// forgotten setting never sends a password in the clear over the network.
class ServiceAddress {
public:
    // Why `address` may not be used; nothing when it may.
    static std::optional<std::string> problem(std::string_view address);
    // Whether `host` (a name, an IPv4 address or an IPv6 one without brackets) is this computer.
    static bool isLoopbackHost(std::string_view host);
};

} // namespace platform
