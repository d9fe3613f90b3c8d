/*
 * Rebuilds a nested decoding error so that its path starts at the enclosing object.
 */
#include "frameworks/ZephCore/ModelCoding.h"

namespace zephcore::detail {

void rethrowWithin(const DecodeError& error, const std::string& prefix) {
    std::string message = error.what();
    if (!error.path().empty())
        message.erase(0, error.path().size() + 2); // "<path>: "
    // Prefix "list[2]" and path "name" give "list[2].name".
    throw DecodeError(error.path().empty() ? prefix : prefix + "." + error.path(), message);
}

} // namespace zephcore::detail
