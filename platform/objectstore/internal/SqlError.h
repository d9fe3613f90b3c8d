#pragma once

#include "platform/error/Error.h"

#include <stdexcept>
#include <string>

namespace platform::objectstore::internal {

// Thrown inside the store's implementation when SQLite fails; the public operations turn it
// into an Error value.
class SqlError : public std::runtime_error {
public:
    SqlError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }
    // The SQLite failure as an error value (domain "SQLite").
    Error toError() const { return Error("SQLite", code_, what()); }

private:
    int code_;
};

// Thrown inside the implementation for a failure that already has its error value.
class StoreFailure : public std::runtime_error {
public:
    explicit StoreFailure(Error error)
        : std::runtime_error(error.message), error_(std::move(error)) {}
    const Error& error() const { return error_; }

private:
    Error error_;
};

} // namespace platform::objectstore::internal
