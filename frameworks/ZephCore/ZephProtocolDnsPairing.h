#pragma once

#include "frameworks/ZephCore/ZephDns.h"
#include "frameworks/ZephCore/ZephProtocol.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zephcore {

// What the protocol-DNS pairings of countries, cities, channels and purposes share: one
// protocol and one DNS entry with the settings of that pairing. Each pairing class adds the
// key of its owner.
class ZephProtocolDnsPairing {
public:
    std::optional<std::string> id;
    std::shared_ptr<ZephProtocol> protocols;
    std::shared_ptr<ZephDns> dns;
    std::optional<std::string> configuration_version;
    bool multiport_supported = false;
    std::int64_t port_number = 0;
    std::int64_t api_endpoint = 0;
    bool active = true;

    // The shared part of the pairing classes' field tables.
    template <class Visitor, class Self>
    static void visitPairingFields(Visitor& visit, Self& self) {
        visit("id", self.id);
        visit("protocols", self.protocols);
        visit("dns", self.dns);
        visit("configuration_version", self.configuration_version);
        visit("multiport_supported", self.multiport_supported);
        visit("port_number", self.port_number);
        visit("api_endpoint", self.api_endpoint);
        visit("active", self.active);
    }
};

} // namespace zephcore
