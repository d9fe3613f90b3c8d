#pragma once

#include "platform/error/Error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zephcore {

class CoreHelperMethods {
public:
    // The base address joined with the endpoint path by exactly one slash: "https://h/" or
    // "https://h" with "a/b" or "/a/b" gives "https://h/a/b". An empty endpoint gives the base
    // unchanged, an empty base the endpoint unchanged (a relative text, which a transport
    // rejects as a URL that does not parse).
    static std::string makeUrl(std::string_view baseUrl, std::string_view endPoint);

    // An error value carrying the code, message and domain.
    static platform::Error errorWithCode(std::int64_t code, std::string message,
                                         std::string domain);
};

} // namespace zephcore
