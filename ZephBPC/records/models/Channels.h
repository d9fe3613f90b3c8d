/*
 * Declares the channel record, which reaches its linked records through shared pointers.
 */
#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

// Forward declarations are enough for the shared_ptr members; code that looks inside a linked
// record must include that model's header.
struct ChannelProtocolDns;
struct CustomAttributeObjects;
struct Protocols;

// One channel with its protocols, custom attributes and protocol-DNS links.
struct Channels : RepositoryModel<Channels> {
    // Primary key; channels left at 0 share one key.
    std::int64_t channelId = 0;
    std::optional<std::string> name;
    std::vector<std::shared_ptr<Protocols>> protocols;
    std::vector<std::shared_ptr<CustomAttributeObjects>> custom_attributes;
    std::vector<std::shared_ptr<ChannelProtocolDns>> channelProtocolDns;
    bool active = true;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
