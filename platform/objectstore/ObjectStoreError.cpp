/*
 * Builds object-store errors and classifies them by domain and code. makeError() keeps the cause
 * as the underlying error, which isDamagedFile() relies on.
 */
#include "platform/objectstore/ObjectStoreError.h"

#include "platform/paths/DamagedDatabase.h"

namespace platform::objectstore {

Error makeError(ObjectStoreError code, std::string message,
                std::shared_ptr<const Error> underlying) {
    return Error(objectStoreErrorDomain, static_cast<std::int64_t>(code), std::move(message),
                 std::move(underlying));
}

bool isError(const Error& error, ObjectStoreError code) {
    return error.domain == objectStoreErrorDomain && error.code == static_cast<std::int64_t>(code);
}

// Looks at the root because SQLite's code sits beneath the store's own error; the domain test
// keeps other domains' equal numbers out.
bool isDamagedFile(const Error& error) {
    const Error& root = error.rootError();
    return root.domain == "SQLite" && DamagedDatabase::isDamage(static_cast<int>(root.code));
}

} // namespace platform::objectstore
