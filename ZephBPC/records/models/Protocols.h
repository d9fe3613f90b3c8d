#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

struct CustomAttributeObjects;
struct Dns;

// One VPN protocol (its name, stored in upper case) with its port, multiport settings,
// configuration, the protocols it may switch to (which may list it in turn), custom attributes and
// DNS entries.
struct Protocols : RepositoryModel<Protocols> {
    std::optional<std::string> protocol;
    std::int64_t port_number = 0;
    std::optional<std::string> multiport_range;
    std::optional<std::string> configuration;
    bool multiport_supported = false;
    std::vector<std::shared_ptr<Protocols>> protocolSwitch;
    std::vector<std::shared_ptr<CustomAttributeObjects>> custom_attributes;
    std::vector<std::shared_ptr<Dns>> dns;
    bool active = true;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
