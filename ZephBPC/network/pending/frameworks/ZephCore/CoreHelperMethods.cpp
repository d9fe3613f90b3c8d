/*
 * Joins addresses and builds platform errors, without keeping any state.
 */
#include "frameworks/ZephCore/CoreHelperMethods.h"

namespace zephcore {

std::string CoreHelperMethods::makeUrl(std::string_view baseUrl, std::string_view endPoint) {
    if (endPoint.empty())
        return std::string(baseUrl);
    if (baseUrl.empty())
        return std::string(endPoint);
    std::string url(baseUrl);
    // Removing one slash here and adding one below if needed makes "host/" with "v1" or "/v1" give
    // "host/v1". Further slashes stay: "host//" with "v1" gives "host//v1".
    if (url.back() == '/')
        url.pop_back();
    if (!endPoint.starts_with('/'))
        url += '/';
    url += endPoint;
    return url;
}

platform::Error CoreHelperMethods::errorWithCode(std::int64_t code, std::string message,
                                                 std::string domain) {
    return platform::Error(std::move(domain), code, std::move(message));
}

} // namespace zephcore
