/*
 * Builds a server filter from a raw number, such as one read from a file, and refuses numbers that
 * name no kind.
 */
#include "frameworks/ZephSDK/ServerFilter.h"

namespace zephsdk {

std::shared_ptr<ServerFilter> ServerFilter::initWithNasIdentifier(std::string nasIdentifier,
                                                                  std::int64_t filter) {
    // Checked before the cast, since casting 2 would give a Filter that is neither include nor
    // exclude.
    if (filter != static_cast<std::int64_t>(Filter::include) &&
        filter != static_cast<std::int64_t>(Filter::exclude))
        return nullptr;
    return std::make_shared<ServerFilter>(std::move(nasIdentifier), static_cast<Filter>(filter));
}

} // namespace zephsdk
