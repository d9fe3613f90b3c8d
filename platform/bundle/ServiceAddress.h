#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The rule for service addresses set at run time: an address the HTTP client takes (WebAddress),
// without a name or password in it, https to any host or plain http only to this computer (a
// loopback address: 127.0.0.0/8, ::1 or "localhost"), so that a forgotten setting never sends a
// password in the clear over the network, and a set address is never one the client refuses.
class ServiceAddress {
public:
    // Why `address` may not be used; nothing when it may.
    static std::optional<std::string> problem(std::string_view address);
    // Whether `host` (a name, an IPv4 address or an IPv6 one without brackets) is this computer.
    static bool isLoopbackHost(std::string_view host);
};

} // namespace platform
