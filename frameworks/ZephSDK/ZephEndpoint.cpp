/*
 * Fills in a dial's endpoint from its protocol name, starting from UDP on port 0 and changing what
 * that name needs.
 */
#include "frameworks/ZephSDK/ZephEndpoint.h"

namespace zephsdk {

ZephEndpoint ZephEndpoint::forProtocol(const std::string& protocol, std::string serverAddress,
                                       std::string tunnelInterface) {
    ZephEndpoint endpoint{std::move(serverAddress), 0, "udp", std::move(tunnelInterface)};
    // Names match exactly, case included: "tcp" would keep port 0 and "udp".
    if (protocol == "IKEV" || protocol == "IPSEC") {
        endpoint.port = protocol == "IKEV" ? 500 : 4500;
        endpoint.transport = "ipsec";
    } else if (protocol == "TCP") {
        endpoint.port = 443;
        endpoint.transport = "tcp";
    } else if (protocol == "UDP")
        endpoint.port = 1194;
    return endpoint;
}

} // namespace zephsdk
