#include "platform/objectstore/ObjectStoreError.h"

namespace platform::objectstore {

Error makeError(ObjectStoreError code, std::string message,
                std::shared_ptr<const Error> underlying) {
    return Error(objectStoreErrorDomain, static_cast<std::int64_t>(code), std::move(message),
                 std::move(underlying));
}

bool isError(const Error& error, ObjectStoreError code) {
    return error.domain == objectStoreErrorDomain && error.code == static_cast<std::int64_t>(code);
}

} // namespace platform::objectstore
