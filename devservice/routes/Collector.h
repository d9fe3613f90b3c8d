#pragma once

#include "platform/json/Json.h"

#include <mutex>
#include <string>
#include <vector>

namespace devservice {

// The analytics and error-report collectors: "POST /collect/events" and "POST /collect/errors"
// take {"token": text, "batch": [object, ...]}, record every item and answer 200; any other
// body gets 400 and nothing is recorded. "GET" on either path answers {"items": [...]}, the
// records collected so far, oldest first.
class Collector {
public:
    struct Item {
        std::string token;
        platform::json::Json record;
    };

    std::vector<Item> events() const;
    std::vector<Item> errorReports() const;
    void clear();

    // Records a batch; false when the body is not one.
    bool receive(const std::string& body, bool isErrorReport);

private:
    mutable std::mutex mutex_;
    std::vector<Item> events_;
    std::vector<Item> errorReports_;
};

} // namespace devservice
