#pragma once

#include <cstdint>
#include <string>

namespace zephsdk {

// Where one dial goes: the server's address, the port and transport of the protocol dialled, and
// the interface the tunnel uses once it is up. The engine reports it before each dial, so a
// firewall can let exactly this through.
struct ZephEndpoint {
    std::string serverAddress; // an IPv4 or IPv6 address
    std::uint16_t port = 0;
    std::string transport; // "udp", "tcp" or "ipsec" (IKE on UDP 500 and 4500, and ESP)
    std::string tunnelInterface;

    // The endpoint of `protocol` ("IKEV", "IPSEC", "TCP", "UDP") at the server: IKEv2 dialled on
    // UDP 500, IPsec on UDP 4500 (both IPsec, which moves between the two ports and carries its
    // traffic as ESP), OpenVPN on TCP 443 or UDP 1194. Another protocol: UDP, every port (0).
    static ZephEndpoint forProtocol(const std::string& protocol, std::string serverAddress,
                                    std::string tunnelInterface);

    bool operator==(const ZephEndpoint&) const = default;
};

} // namespace zephsdk
