#include "frameworks/ZephHelperFramework/KillSwitchRules.h"

#include "helpertool/HelperProtocol.h"

#include <arpa/inet.h>
#include <net/if.h>

namespace zephhelper {

namespace {

struct ServerAddress {
    std::string family; // "ip" or "ip6"
    std::string text;   // canonical form
};

std::optional<ServerAddress> parseAddress(const std::string& text) {
    unsigned char bytes[16];
    char canonical[INET6_ADDRSTRLEN];
    if (::inet_pton(AF_INET, text.c_str(), bytes) == 1 &&
        ::inet_ntop(AF_INET, bytes, canonical, sizeof canonical))
        return ServerAddress{"ip", canonical};
    if (::inet_pton(AF_INET6, text.c_str(), bytes) == 1 &&
        ::inet_ntop(AF_INET6, bytes, canonical, sizeof canonical))
        return ServerAddress{"ip6", canonical};
    return std::nullopt;
}

bool isInterfaceName(const std::string& name) {
    if (name.empty() || name.size() >= IFNAMSIZ)
        return false;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!allowed)
            return false;
    }
    return true;
}

// The match for traffic to (outbound) or from (inbound) the server.
std::string serverMatch(const ServerAddress& address, const KillSwitchParameters& parameters,
                        bool outbound) {
    std::string match = address.family + (outbound ? " daddr " : " saddr ") + address.text;
    const std::string portWord = outbound ? " dport " : " sport ";
    const std::string port = std::to_string(parameters.serverPort);
    if (parameters.serverProtocol == "any")
        return parameters.serverPort ? match + " meta l4proto { tcp, udp } th" + portWord + port
                                     : match;
    return parameters.serverPort ? match + " " + parameters.serverProtocol + portWord + port
                                 : match + " meta l4proto " + parameters.serverProtocol;
}

} // namespace

std::optional<std::string> killSwitchRuleText(const KillSwitchParameters& parameters) {
    const auto& protocol = parameters.serverProtocol;
    if (protocol != "udp" && protocol != "tcp" && protocol != "any")
        return std::nullopt;
    std::optional<ServerAddress> server;
    if (!parameters.serverAddress.empty()) {
        server = parseAddress(parameters.serverAddress);
        if (!server)
            return std::nullopt;
    }
    const bool tunnel = !parameters.tunnelInterface.empty();
    if (tunnel && !isInterfaceName(parameters.tunnelInterface))
        return std::nullopt;

    auto chain = [&](bool outbound) {
        const std::string name = outbound ? "output" : "input";
        const std::string interfaceWord = outbound ? "oifname" : "iifname";
        std::string text = "    chain " + name + " {\n";
        text += "        type filter hook " + name + " priority filter; policy drop;\n";
        text += "        " + interfaceWord + " \"lo\" accept\n";
        if (tunnel)
            text += "        " + interfaceWord + " \"" + parameters.tunnelInterface + "\" accept\n";
        if (server)
            text += "        " + serverMatch(*server, parameters, outbound) + " accept\n";
        text += outbound ? "        udp sport 68 udp dport 67 accept\n"
                           "        udp sport 546 udp dport 547 accept\n"
                           "        icmpv6 type { nd-router-solicit, nd-neighbor-solicit, "
                           "nd-neighbor-advert } accept\n"
                         : "        udp sport 67 udp dport 68 accept\n"
                           "        udp sport 547 udp dport 546 accept\n"
                           "        icmpv6 type { nd-router-advert, nd-neighbor-solicit, "
                           "nd-neighbor-advert, nd-redirect } accept\n";
        // An explicit last rule, not only the policy: when the table is replaced, the kernel
        // gives the new chains their drop policy a moment after their rules take effect, and
        // in between they would let everything through.
        text += "        drop\n";
        text += "    }\n";
        return text;
    };
    return std::string("table ") + HelperProtocol::firewallFamily + " " +
           HelperProtocol::firewallTable + " {\n" + chain(false) + chain(true) + "}\n";
}

} // namespace zephhelper
