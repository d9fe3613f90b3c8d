#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

struct OvpnConfigurationProtocol;

// One version of the OpenVPN configuration with its configuration per protocol.
struct OvpnConfiguration : RepositoryModel<OvpnConfiguration> {
    std::optional<std::string> configuration_version;
    std::vector<std::shared_ptr<OvpnConfigurationProtocol>> protocols;
    bool active = true;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
