#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zephhelper {

// What the kill switch lets through besides the tunnel.
struct KillSwitchParameters {
    std::string serverAddress;          // the VPN server (IPv4 or IPv6); empty: no exception
    std::uint16_t serverPort = 0;       // 0: every port of the server
    std::string serverProtocol = "udp"; // "udp", "tcp" or "any"
    std::string tunnelInterface;        // the tunnel's interface, e.g. "tun0"; empty: none

    bool operator==(const KillSwitchParameters&) const = default;
};

// The kill switch as an nftables table: everything entering or leaving is dropped except
// loopback, DHCP (v4 and v6), IPv6 neighbour discovery, the tunnel interface and the VPN
// server's address and port. With nothing else allowed, DNS leaves only through the tunnel.
// Nothing when a parameter is not valid (an address that does not parse, an interface name
// that is not one, an unknown protocol). The helper daemon loads no other form of rules: it
// reads the values back from this text and loads the text they regenerate.
std::optional<std::string> killSwitchRuleText(const KillSwitchParameters& parameters);

} // namespace zephhelper
