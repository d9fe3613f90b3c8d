#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <memory>
#include <optional>
#include <string>

namespace zephbpc {

struct Protocols;

// The OpenVPN configuration text of one protocol within one configuration version.
struct OvpnConfigurationProtocol : RepositoryModel<OvpnConfigurationProtocol> {
    std::optional<std::string> ovpnConfigurationId = std::string();
    std::optional<std::string> configuration;
    std::optional<std::string> configuration_version;
    std::shared_ptr<Protocols> protocols;
    bool active = true;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
