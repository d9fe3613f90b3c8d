/*
 * Joins address parts and builds error values without any shared state.
 */
#include "frameworks/ZephCore/CoreHelperMethods.h"

namespace zephcore {

std::string CoreHelperMethods::makeUrl(std::string_view baseUrl, std::string_view endPoint) {
    if (endPoint.empty())
        return std::string(baseUrl);
    if (baseUrl.empty())
        return std::string(endPoint);
    // back() and front() are defined only for non-empty text, which the two returns above ensure.
    const bool baseSlash = baseUrl.back() == '/';
    const bool endSlash = endPoint.front() == '/';
    std::string url(baseUrl);
    // With exactly one slash between the parts neither branch runs, and they are joined as they
    // are.
    if (baseSlash && endSlash)
        url.pop_back();
    else if (!baseSlash && !endSlash)
        url += '/';
    url += endPoint;
    return url;
}

platform::Error CoreHelperMethods::errorWithCode(std::int64_t code, std::string message,
                                                 std::string domain) {
    return platform::Error(std::move(domain), code, std::move(message));
}

} // namespace zephcore
