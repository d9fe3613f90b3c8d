#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

struct Dns;
struct Protocols;

// What the protocol-DNS link records of countries, cities, channels and purposes share: one
// protocol and one DNS entry with the settings of that pairing. `protocols` links one Protocols
// record despite its plural name. Each link class adds the key of its owner, stored second.
class ProtocolDnsPairing : public BaseRepositoryModel {
public:
    std::optional<std::string> id;
    std::shared_ptr<Protocols> protocols;
    std::shared_ptr<Dns> dns;
    std::string configuration_version;
    bool multiport_supported = false;
    std::int64_t port_number = 0;
    std::int64_t api_endpoint = 0;
    bool active = true;

protected:
    // The descriptor of a link class (include Protocols.h and Dns.h where it is built).
    template <class Self, class Owner>
    static platform::objectstore::RecordClass
    describePairing(std::string name, std::string ownerField, Owner Self::*owner) {
        return describeRecord<Self>(std::move(name))
            .field("id", &ProtocolDnsPairing::id)
            .field(std::move(ownerField), owner)
            .field("protocols", &ProtocolDnsPairing::protocols)
            .field("dns", &ProtocolDnsPairing::dns)
            .field("configuration_version", &ProtocolDnsPairing::configuration_version)
            .field("multiport_supported", &ProtocolDnsPairing::multiport_supported)
            .field("port_number", &ProtocolDnsPairing::port_number)
            .field("api_endpoint", &ProtocolDnsPairing::api_endpoint)
            .field("active", &ProtocolDnsPairing::active)
            .primaryKey("id")
            .build();
    }
};

} // namespace zephbpc
