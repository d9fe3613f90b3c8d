/*
 * Declares the record of a package, whose lists point to shared entity records instead of holding
 * their data. One channel or country can thus belong to several packages.
 */
#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

// The names are enough here because the lists hold pointers; code that reads a linked record must
// include the header of that model.
struct Channels;
struct City;
struct Country;
struct CustomAttributeObjects;
struct Protocols;
struct Purposes;

// One package with its limits (texts but for the bandwidth) and the entities it takes in.
struct Packages : RepositoryModel<Packages> {
    std::string packageId;
    // The only text that can be absent; the other texts start empty.
    std::optional<std::string> name;
    std::string multi_login;
    std::string session_limit;
    std::int64_t bandwidth = 0;
    std::string accounts;
    std::string concurrent_users;
    std::vector<std::shared_ptr<Protocols>> protocols;
    std::vector<std::shared_ptr<Channels>> channels;
    std::vector<std::shared_ptr<Country>> countries;
    std::vector<std::shared_ptr<City>> cities;
    std::vector<std::shared_ptr<Purposes>> purposes;
    std::vector<std::shared_ptr<CustomAttributeObjects>> custom_attributes;
    bool active = true;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
