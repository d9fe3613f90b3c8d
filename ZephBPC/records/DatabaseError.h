#pragma once

#include <functional>
#include <optional>

namespace zephbpc {

// The kind of record whose repository write failed.
enum class DatabaseError {
    Timestamp,
    CustomAttributes,
    Reseller,
    DefaultAccount,
    DNS,
    DataCenter,
    Protocols,
    OVPNConfiguration,
    Country,
    City,
    Channel,
    Purpose,
    Package,
    Group,
};

// The completion of a repository write: nothing after a committed write, else the kind.
using DatabaseCompletion = std::function<void(std::optional<DatabaseError>)>;

} // namespace zephbpc
