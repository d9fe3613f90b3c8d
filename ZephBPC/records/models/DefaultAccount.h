#pragma once

#include "ZephBPC/records/RepositoryModel.h"

#include <optional>
#include <string>

namespace zephbpc {

// A default VPN account of the inventory. Its `vpn_password` is never stored in the database
// file: the database keeps it in the keychain (see Database).
struct DefaultAccount : RepositoryModel<DefaultAccount> {
    std::optional<std::string> id;
    std::optional<std::string> vpn_username;
    std::optional<std::string> vpn_password;
    bool active = true;

    static const platform::objectstore::RecordClass& descriptor();
};

} // namespace zephbpc
