#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zephhelper {

// What the kill switch lets through besides the tunnel.
struct KillSwitchParameters {
    std::string serverAddress;    // the VPN server (IPv4 or IPv6); empty: no exception
    std::uint16_t serverPort = 0; // 0: every port of the server
    // "udp", "tcp", "any" (both), or "ipsec": IKE on UDP 500 and 4500 and ESP, whatever the port
    // (an IPsec connection moves from 500 to 4500 behind NAT and carries its traffic as ESP
    // without); for "ipsec" the port is the one dialled, which is all an older helper lets
    // through (`olderForm`).
    std::string serverProtocol = "udp";
    std::string tunnelInterface; // the tunnel's interface, e.g. "tun0"; empty: none

    bool operator==(const KillSwitchParameters&) const = default;
};

// Why the parameters cannot make a kill switch; nothing when they can. Refused: an address that
// does not parse or that is not one server's (unspecified, broadcast, multicast), an interface
// name that is not one or is loopback's, an unknown protocol. A value it quotes is quoted as a
// log quotes outside text (platform::excerpt).
std::optional<std::string> killSwitchParametersProblem(const KillSwitchParameters& parameters);

// The kill switch as an nftables table: everything entering or leaving is dropped except
// loopback, DHCP (v4 and v6), IPv6 neighbour discovery, the tunnel interface and the VPN
// server's address and port. With nothing else allowed, DNS leaves only through the tunnel.
// Nothing when the parameters have a problem. The helper daemon loads no other form of rules:
// it reads the values back from this text and loads the text they regenerate.
std::optional<std::string> killSwitchRuleText(const KillSwitchParameters& parameters);

// The same kill switch as helpers that predate the IPsec form read it: UDP to the port dialled
// (every UDP port of the server when none is named). Nothing when every helper reads
// `parameters` as they are.
std::optional<KillSwitchParameters> olderForm(const KillSwitchParameters& parameters);

} // namespace zephhelper
