#pragma once

#include "platform/posix/UniqueFd.h"

#include <cstdint>
#include <string>
#include <vector>

namespace helpertest {

// A network namespace made for one test ("velmora-<role>-<pid>-<n>", only loopback, up) and
// deleted when the object goes away. Needs root; `ok()` says whether it could be made.
class NetworkNamespace {
public:
    explicit NetworkNamespace(const std::string& role);
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    bool ok() const { return ok_; }
    const std::string& name() const { return name_; }

    // `argv` run inside the namespace (through "ip netns exec").
    std::vector<std::string> inside(std::vector<std::string> argv) const;
    // Runs `argv` inside; true when it exits with 0.
    bool run(std::vector<std::string> argv, const std::string& input = {}) const;
    // Standard output of `argv` run inside.
    std::string output(std::vector<std::string> argv) const;
    // A non-blocking UDP socket bound inside to `address` and `port` (0: any); empty when that
    // fails.
    platform::UniqueFd udpSocket(const char* address, std::uint16_t port) const;
    // A non-blocking raw socket for IPsec's ESP packets (IP protocol 50) bound inside to
    // `address`: what it sends is ESP, and it receives the ESP packets sent to that address.
    platform::UniqueFd espSocket(const char* address) const;

    static constexpr const char* ip = "/usr/sbin/ip";
    static constexpr const char* nft = "/usr/sbin/nft";

private:
    platform::UniqueFd socketInside(int type, int protocol, const char* address,
                                    std::uint16_t port) const;

    std::string name_;
    bool ok_ = false;
};

} // namespace helpertest
