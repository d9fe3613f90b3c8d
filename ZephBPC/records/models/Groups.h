/*
 * Declares the group record. Members are held as lists of shared pointers, so one protocol or
 * country can belong to several groups without being copied.
 */
#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

// These types are only named here, which keeps the model headers from including each other.
struct Channels;
struct City;
struct Country;
struct CustomAttributeObjects;
struct Packages;
struct Protocols;
struct Purposes;

// One group, possibly under a parent group, with the entities it takes in.
struct Groups : RepositoryModel<Groups> {
    std::string groupId;
    std::optional<std::string> name;
    // Holds the parent's groupId as text; it is empty, not null, when unset.
    std::string parent_group_id;
    std::vector<std::shared_ptr<CustomAttributeObjects>> custom_attributes;
    std::vector<std::shared_ptr<Protocols>> protocols;
    std::vector<std::shared_ptr<Channels>> channels;
    std::vector<std::shared_ptr<Country>> countries;
    std::vector<std::shared_ptr<Packages>> packages;
    std::vector<std::shared_ptr<City>> cities;
    std::vector<std::shared_ptr<Purposes>> purposes;
    bool active = true;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
