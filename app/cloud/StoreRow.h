#pragma once

#include "app/core/CoreDataService.h"

#include <cstdint>
#include <optional>
#include <string>

// Typed reads of one fetched row of the shared store, by column index: a column of another
// storage class reads as absent text, 0 or false.
class StoreRow {
public:
    explicit StoreRow(const ManagedObjectContext::Row& row) : row_(row) {}

    bool isNull(std::size_t column) const {
        return std::holds_alternative<std::monostate>(row_.at(column));
    }
    std::optional<std::string> text(std::size_t column) const {
        if (const auto* string = std::get_if<std::string>(&row_.at(column)))
            return *string;
        return std::nullopt;
    }
    double real(std::size_t column) const {
        if (const auto* number = std::get_if<double>(&row_.at(column)))
            return *number;
        return double(integer(column));
    }
    std::int64_t integer(std::size_t column) const {
        if (const auto* number = std::get_if<std::int64_t>(&row_.at(column)))
            return *number;
        return 0;
    }
    bool flag(std::size_t column) const { return real(column) != 0; }

private:
    const ManagedObjectContext::Row& row_;
};
