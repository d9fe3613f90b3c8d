#pragma once

#include "platform/objectstore/Record.h"

#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

struct DefaultAccount;

// Where the default accounts' VPN passwords live instead of the database file: the keychain,
// one item per account under the account record's primary key.
class DefaultAccountKeychain {
public:
    // The password kept for the account, or nothing.
    static std::optional<std::string> password(const DefaultAccount& account);
    // Keeps the account's password (removes the item when the account has none); false when
    // the keychain did not take it.
    static bool keep(const DefaultAccount& account);
    static void forget(const DefaultAccount& account);

    // True when records of the class can reach a default account through links and lists.
    static bool reachable(const platform::objectstore::RecordClass& recordClass);
    // Every default account in the graph that the records reach, each once.
    static std::vector<DefaultAccount*>
    accountsReachedFrom(const platform::objectstore::RecordList& records);
};

} // namespace zephbpc
