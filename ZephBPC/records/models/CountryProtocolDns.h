#pragma once

#include "ZephBPC/records/models/ProtocolDnsPairing.h"

#include <optional>
#include <string>

namespace zephbpc {

// The pairing of one protocol with one DNS entry for a country, with the settings of that pairing.
struct CountryProtocolDns : RepositoryModel<CountryProtocolDns, ProtocolDnsPairing> {
    std::optional<std::string> country = std::string();

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
