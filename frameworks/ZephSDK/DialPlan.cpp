/*
 * Decides what an attempt dials: the order of protocols, the server within a location, and the
 * address that stands for a host name. The functions keep no state and do not call the network;
 * what they depend on, such as the last successful protocol and the measured latencies, comes in
 * as arguments. A choice that cannot be made is returned as an empty optional, not as an error.
 */
#include "frameworks/ZephSDK/DialPlan.h"

#include <algorithm>

#include <arpa/inet.h>

namespace zephsdk::DialPlan {

namespace {

// A null object, an unset name and an empty name all count as "not set", so callers fall back in
// the same way for each.
std::optional<std::string> nameOf(const std::shared_ptr<zephcore::ZephProtocol>& protocol) {
    if (!protocol || !protocol->protocol || protocol->protocol->empty())
        return std::nullopt;
    return protocol->protocol;
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

} // namespace

std::optional<std::vector<std::string>>
protocolsToDial(const ZephProperties& properties, const std::vector<std::string>& known,
                const std::optional<std::string>& lastSuccessful) {
    if (known.empty())
        return std::nullopt;
    std::vector<std::string> plan;
    // The last successful protocol only moves to the front. With known {a, b, c} and last b the
    // plan is b, a, c; a last protocol that is no longer known is ignored. The properties' own
    // protocols are not consulted on this path.
    if (properties.useLastSuccessfulDialedProtocol) {
        if (lastSuccessful && contains(known, *lastSuccessful))
            plan.push_back(*lastSuccessful);
        for (const auto& name : known)
            if (!contains(plan, name))
                plan.push_back(name);
        return plan;
    }

    const std::string primary = nameOf(properties.protocol).value_or(known.front());
    if (!contains(known, primary))
        return std::nullopt;
    plan.push_back(primary);
    // The engine's own fallbacks for unset ones: the known protocols not yet in the plan.
    auto nextUnused = [&]() -> std::optional<std::string> {
        for (const auto& name : known)
            if (!contains(plan, name))
                return name;
        return std::nullopt;
    };
    // The order of this list is the order of dialling. `nextUnused` sees what earlier rounds
    // added: with known {a, b, c}, primary b, both fallbacks unset and switching enabled, the plan
    // becomes b, a, c. With switching disabled, unset fallbacks add nothing.
    for (const auto* fallback : {&properties.secondaryProtocol, &properties.tertiaryProtocol}) {
        if (auto name = nameOf(*fallback)) {
            if (!contains(known, *name))
                return std::nullopt;
            plan.push_back(*name);
        } else if (properties.enableProtocolSwitch) {
            if (auto name = nextUnused())
                plan.push_back(*name);
        }
    }
    return plan;
}

std::optional<ServerChoice>
chooseServer(const std::vector<std::shared_ptr<zephcore::ZephDatacenters>>& dataCenters,
             const std::vector<std::shared_ptr<ServerFilter>>& filters) {
    auto filterOf =
        [&](const zephcore::ZephDatacenters& dc) -> std::optional<ServerFilter::Filter> {
        const std::string nas = nasIdentifier(dc);
        for (const auto& filter : filters)
            if (filter && filter->nasIdentifier() == nas)
                return filter->filter();
        return std::nullopt;
    };

    std::vector<std::shared_ptr<zephcore::ZephDatacenters>> allowed, included;
    bool filtered = false;
    for (const auto& dc : dataCenters) {
        if (!dc || !dc->active || (!dc->hostname && !dc->ip))
            continue;
        const auto filter = filterOf(*dc);
        // A server without a filter yields an empty optional, which equals neither value, so it
        // stays allowed without counting as included.
        if (filter == ServerFilter::Filter::exclude) {
            filtered = true;
            continue;
        }
        allowed.push_back(dc);
        if (filter == ServerFilter::Filter::include)
            included.push_back(dc);
    }
    // Narrowing counts as filtering only when it drops a server: one included of three allowed
    // sets the flag, three of three does not.
    if (!included.empty() && included.size() < allowed.size()) {
        allowed = std::move(included);
        filtered = true;
    }
    if (allowed.empty())
        return std::nullopt;

    // A latency of zero or less means not measured, and any measured server beats it. For
    // latencies 0, 40, 25, 25 the choice moves from the first to the second to the third; the
    // strict comparison keeps the earlier of equals.
    auto best = allowed.front();
    for (const auto& dc : allowed)
        if (dc->latency > 0 && (best->latency <= 0 || dc->latency < best->latency))
            best = dc;
    return ServerChoice{best, filtered};
}

std::string nasIdentifier(const zephcore::ZephDatacenters& dataCenter) {
    return "nas-" + std::to_string(dataCenter.dataCenterId);
}

std::string simulatedAddress(const std::string& host) {
    unsigned char buffer[16];
    if (::inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
        ::inet_pton(AF_INET6, host.c_str(), buffer) == 1)
        return host;
    // Unsigned multiplication wraps, and the cast makes the result independent of whether char is
    // signed, so a name gets the same address on every run.
    std::uint32_t hash = 2166136261u;
    for (char c : host) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    // 198.18.0.0/15: the last 17 bits vary, avoiding .0 and .255 in the last byte.
    const std::uint32_t third = (hash >> 8) & 0x1FF;
    // A low byte of 253 gives 254, while 254 and 255 wrap to 1 and 2. For `third` 511 the middle
    // bytes become 19 and 255. Different names can share an address.
    const std::uint32_t fourth = 1 + (hash & 0xFF) % 254;
    return "198." + std::to_string(18 + third / 256) + "." + std::to_string(third % 256) + "." +
           std::to_string(fourth);
}

} // namespace zephsdk::DialPlan
