/*
 * Declares the record that holds an inventory together by shared pointers to its entities. An
 * entity can be listed here and also be linked from another one, for example a channel from a
 * package, and both pointers can lead to the same object.
 */
#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zephbpc {

struct Channels;
struct City;
struct Country;
struct Datacenters;
struct DefaultAccount;
struct Dns;
struct Groups;
struct MasterCustomAttributes;
struct OvpnConfiguration;
struct Packages;
struct Protocols;
struct Purposes;
struct RepoTimestamp;
struct Reseller;

// The root record of a whole inventory: the reseller, the time stamp and one list per kind of
// entity. Its `custom_attributes` are master attribute entries.
struct RepositoryLocalDataModel : RepositoryModel<RepositoryLocalDataModel> {
    // The primary key; a new root starts with 1, so two roots left at this value have the same
    // key.
    std::int64_t id = 1;
    std::shared_ptr<Reseller> reseller;
    std::vector<std::shared_ptr<OvpnConfiguration>> ovpn_configuration;
    std::vector<std::shared_ptr<DefaultAccount>> default_account;
    std::vector<std::shared_ptr<MasterCustomAttributes>> custom_attributes;
    std::vector<std::shared_ptr<Protocols>> protocols;
    std::vector<std::shared_ptr<Datacenters>> data_centers;
    std::vector<std::shared_ptr<Dns>> dns;
    std::vector<std::shared_ptr<Packages>> packages;
    std::vector<std::shared_ptr<Groups>> groups;
    std::vector<std::shared_ptr<Channels>> channels;
    std::vector<std::shared_ptr<Country>> countries;
    std::vector<std::shared_ptr<City>> cities;
    std::vector<std::shared_ptr<Purposes>> purposes;
    // Null until it is set, as is reseller, whereas the lists start empty.
    std::shared_ptr<RepoTimestamp> timestamp;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
