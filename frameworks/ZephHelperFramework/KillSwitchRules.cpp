/*
 * Turns a kill switch's parameters into the text of an nftables table, or into the reason why they
 * cannot make one. The checks come first: the rule builder runs them again itself, so each outside
 * value has passed them before it enters the text. The address is then parsed into its family and
 * canonical spelling, and the input and output chains are written from one template that mirrors
 * source and destination. Nothing is kept between calls, so equal parameters give equal text.
 */
#include "frameworks/ZephHelperFramework/KillSwitchRules.h"

#include "helpertool/HelperProtocol.h"
#include "platform/log/LogText.h"

#include <algorithm>
#include <arpa/inet.h>
#include <net/if.h>
#include <vector>

namespace zephhelper {

namespace {

struct ServerAddress {
    std::string family; // "ip" or "ip6"
    std::string text;   // canonical form
};

// The address in its one spelling, or why it cannot be a server's.
std::optional<ServerAddress> parseAddress(const std::string& text, std::string& problem) {
    // Sixteen bytes hold either family. An IPv4 address fills only the first four, which is why
    // its checks stop at `bytes + 4`.
    unsigned char bytes[16] = {};
    char canonical[INET6_ADDRSTRLEN];
    const auto named = [&](const char* what) {
        problem = platform::excerpt(text) + " is " + what + ", not a server's";
        return std::nullopt;
    };
    if (::inet_pton(AF_INET, text.c_str(), bytes) == 1 &&
        ::inet_ntop(AF_INET, bytes, canonical, sizeof canonical)) {
        if (std::all_of(bytes, bytes + 4, [](unsigned char b) { return b == 0; }))
            return named("the unspecified address");
        if (std::all_of(bytes, bytes + 4, [](unsigned char b) { return b == 0xff; }))
            return named("the broadcast address");
        // The top four bits 1110 mark IPv4 multicast, first bytes 224 to 239: for 239, 0xef & 0xf0
        // gives 0xe0.
        if ((bytes[0] & 0xf0) == 0xe0)
            return named("a multicast address");
        return ServerAddress{"ip", canonical};
    }
    if (::inet_pton(AF_INET6, text.c_str(), bytes) == 1 &&
        ::inet_ntop(AF_INET6, bytes, canonical, sizeof canonical)) {
        if (std::all_of(bytes, bytes + 16, [](unsigned char b) { return b == 0; }))
            return named("the unspecified address");
        if (bytes[0] == 0xff)
            return named("a multicast address");
        // The result carries the spelling of inet_ntop, not the caller's: upper-case digits or
        // written-out zero groups give the same rule as the short form.
        return ServerAddress{"ip6", canonical};
    }
    problem = "\"" + platform::excerpt(text) + "\" is not an IPv4 or IPv6 address";
    return std::nullopt;
}

// IFNAMSIZ counts the terminating null, so a name as long as the limit is already too long. The
// name goes between double quotes in the rule text, so the character set also keeps out quotes,
// spaces and line breaks, which could end the string or the rule.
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

bool isProtocol(const std::string& protocol) {
    return protocol == "udp" || protocol == "tcp" || protocol == "any" || protocol == "ipsec";
}

// The matches for traffic to (outbound) or from (inbound) the server, one statement each.
std::vector<std::string> serverMatches(const ServerAddress& address,
                                       const KillSwitchParameters& parameters, bool outbound) {
    const std::string match = address.family + (outbound ? " daddr " : " saddr ") + address.text;
    const std::string portWord = outbound ? " dport " : " sport ";
    const std::string port = std::to_string(parameters.serverPort);
    // ESP has no ports, so it needs a statement of its own beside the one for UDP. `serverPort`
    // plays no part here.
    if (parameters.serverProtocol == "ipsec")
        return {match + " udp" + portWord + "{ 500, 4500 }", match + " meta l4proto esp"};
    if (parameters.serverProtocol == "any")
        return {parameters.serverPort ? match + " meta l4proto { tcp, udp } th" + portWord + port
                                      : match};
    // With "udp" and port 1194 the outbound match ends in "udp dport 1194" and the inbound one in
    // "udp sport 1194". With port 0 it ends in "meta l4proto udp", since a port match would need a
    // number.
    return {parameters.serverPort ? match + " " + parameters.serverProtocol + portWord + port
                                  : match + " meta l4proto " + parameters.serverProtocol};
}

} // namespace

// The first problem found is the one returned. An empty address or interface name means no such
// exception and passes, but the protocol must be a known one even when no address is given.
std::optional<std::string> killSwitchParametersProblem(const KillSwitchParameters& parameters) {
    if (!isProtocol(parameters.serverProtocol))
        return "\"" + platform::excerpt(parameters.serverProtocol) +
               "\" is not a protocol of the kill switch";
    std::string problem;
    if (!parameters.serverAddress.empty() && !parseAddress(parameters.serverAddress, problem))
        return problem;
    const std::string& tunnel = parameters.tunnelInterface;
    if (!tunnel.empty() && !isInterfaceName(tunnel))
        return "\"" + platform::excerpt(tunnel) + "\" is not an interface name";
    // Everything leaves through loopback's own exception anyway: naming it as the tunnel would
    // only make the switch look like one.
    if (tunnel == "lo")
        return "the tunnel cannot be the loopback interface";
    return std::nullopt;
}

std::optional<std::string> killSwitchRuleText(const KillSwitchParameters& parameters) {
    if (killSwitchParametersProblem(parameters))
        return std::nullopt;
    // The check above has already parsed this address, so the second parse succeeds and its
    // problem text stays empty.
    std::string unused;
    std::optional<ServerAddress> server;
    if (!parameters.serverAddress.empty())
        server = parseAddress(parameters.serverAddress, unused);
    const bool tunnel = !parameters.tunnelInterface.empty();

    // Both directions come from this one lambda, so an exception for outgoing traffic keeps its
    // counterpart for the replies. The accepts have to stand before the closing drop, because the
    // first verdict reached ends the chain.
    auto chain = [&](bool outbound) {
        const std::string name = outbound ? "output" : "input";
        const std::string interfaceWord = outbound ? "oifname" : "iifname";
        std::string text = "    chain " + name + " {\n";
        text += "        type filter hook " + name + " priority filter; policy drop;\n";
        text += "        " + interfaceWord + " \"lo\" accept\n";
        if (tunnel)
            text += "        " + interfaceWord + " \"" + parameters.tunnelInterface + "\" accept\n";
        if (server) {
            for (const std::string& match : serverMatches(*server, parameters, outbound))
                text += "        " + match + " accept\n";
        }
        // DHCP keeps the lease of the underlying link renewable: the client sends from 68 to 67
        // (546 to 547 for IPv6) and the answers come with the ports swapped. Without neighbour
        // discovery an IPv6 host could not find its router, and even the accepted server traffic
        // would not get out.
        text += outbound ? "        udp sport 68 udp dport 67 accept\n"
                           "        udp sport 546 udp dport 547 accept\n"
                           "        icmpv6 type { nd-router-solicit, nd-neighbor-solicit, "
                           "nd-neighbor-advert } accept\n"
                         : "        udp sport 67 udp dport 68 accept\n"
                           "        udp sport 547 udp dport 546 accept\n"
                           "        icmpv6 type { nd-router-advert, nd-neighbor-solicit, "
                           "nd-neighbor-advert, nd-redirect } accept\n";
        // An explicit last rule, not only the policy: should the chains ever be made anew, the
        // kernel gives them their drop policy a moment after their rules take effect, and in
        // between they would let everything through.
        text += "        drop\n";
        text += "    }\n";
        return text;
    };
    return std::string("table ") + HelperProtocol::firewallFamily + " " +
           HelperProtocol::firewallTable + " {\n" + chain(false) + chain(true) + "}\n";
}

// For example, "ipsec" with port 4500 becomes "udp" with port 4500, and address and tunnel stay as
// they are. The copy no longer lets ESP through.
std::optional<KillSwitchParameters> olderForm(const KillSwitchParameters& parameters) {
    if (parameters.serverProtocol != "ipsec")
        return std::nullopt;
    KillSwitchParameters older = parameters;
    older.serverProtocol = "udp";
    return older;
}

} // namespace zephhelper
