#pragma once

#include "ZephBPC/network/OvpnConfigurationModel.h"

#include <memory>
#include <optional>
#include <vector>

namespace zephbpc {

struct OvpnConfiguration;

// Writes the OpenVPN configurations of a delta document.
class OvpnConfigurationServiceProtocol {
public:
    virtual ~OvpnConfigurationServiceProtocol() = default;

    // Applies the document's "ovpn_configuration" list (absent: none). Adds 1 to
    // `failureCounter` when fewer of its entries were written than it holds, and 1 for each
    // failed write of a protocol link. Answers every configuration written or prepared so far.
    virtual std::vector<std::shared_ptr<OvpnConfiguration>>
    applyOvpnConfigurations(const std::optional<ModelList<OvpnConfigurationModel>>& entries,
                            int& failureCounter) = 0;
};

} // namespace zephbpc
