#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

struct Country;
struct CustomAttributeObjects;
struct Protocols;
struct PurposeProtocolDns;

// One purpose of use with the countries, protocols and custom attributes that serve it, and
// its protocol-DNS links.
struct Purposes : RepositoryModel<Purposes> {
    std::int64_t purposeId = 0;
    std::optional<std::string> name;
    std::vector<std::shared_ptr<Country>> countries;
    std::vector<std::shared_ptr<Protocols>> protocols;
    std::vector<std::shared_ptr<CustomAttributeObjects>> custom_attributes;
    std::vector<std::shared_ptr<PurposeProtocolDns>> purposeProtocolDns;
    bool active = true;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
