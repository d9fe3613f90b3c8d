/*
 * Joins a base and path parts with "/" without trimming, so "a/" and "b" give "a//b"; a missing
 * base gives the empty text.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

class BPCHelperMethods {
public:
    static std::string joinPath(const std::optional<std::string>& base,
                                const std::vector<std::string>& parts) {
        if (!base)
            return {};
        std::string path = *base;
        for (const auto& part : parts)
            path += "/" + part;
        return path;
    }
};

} // namespace zephbpc
