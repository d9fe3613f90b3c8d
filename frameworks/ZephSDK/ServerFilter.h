#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zephsdk {

// Includes or excludes one server of a location, by its NAS identifier.
class ServerFilter {
public:
    enum class Filter : std::int64_t { include = 0, exclude = 1 };

    // Nothing when `filter` is neither 0 (include) nor 1 (exclude).
    static std::shared_ptr<ServerFilter> initWithNasIdentifier(std::string nasIdentifier,
                                                               std::int64_t filter);

    const std::string& nasIdentifier() const { return nasIdentifier_; }
    Filter filter() const { return filter_; }

    ServerFilter(std::string nasIdentifier, Filter filter)
        : nasIdentifier_(std::move(nasIdentifier)), filter_(filter) {}

private:
    std::string nasIdentifier_;
    Filter filter_;
};

} // namespace zephsdk
