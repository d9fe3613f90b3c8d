#pragma once

#include "platform/json/Json.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace devservice {

// The analytics and error-report collectors: "POST /collect/events" and "POST /collect/errors"
// take {"token": text, "batch": [object, ...]}, record every item and answer 200; a batch of more
// than maxBatchItems items gets 413, any other body 400, and nothing is recorded. Each collector
// keeps the newest maxKeptItems items whose records come to at most maxKeptBytes, dropping the
// oldest. "GET" on either path answers {"items": [...]}, the records kept, oldest first.
class Collector {
public:
    // Twenty times the batches the application sends.
    static constexpr std::size_t maxBatchItems = 1000;
    static constexpr std::size_t maxKeptItems = 10000;
    // Of the records' JSON text and tokens.
    static constexpr std::size_t maxKeptBytes = std::size_t(16) << 20;

    struct Item {
        std::string token;
        platform::json::Json record;
    };

    enum class Outcome { Recorded, NotABatch, TooLarge };

    std::vector<Item> events() const;
    std::vector<Item> errorReports() const;
    void clear();

    Outcome receive(const std::string& body, bool isErrorReport);

private:
    struct Kept {
        struct Entry {
            Item item;
            std::size_t size; // its share of `bytes`
        };
        std::deque<Entry> entries;
        std::size_t bytes = 0;

        std::vector<Item> items() const;
    };

    mutable std::mutex mutex_;
    Kept events_;
    Kept errorReports_;
};

} // namespace devservice
