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
//
// A batch is read in one pass that builds no document: its items are counted as they come, and
// each record is kept as its compact JSON text, so what the collector holds is what it counts.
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

    // The items kept, oldest first, each record parsed from its text.
    std::vector<Item> events() const;
    std::vector<Item> errorReports() const;
    // {"items": [record, ...]} of the items kept, oldest first, as JSON text.
    std::string listing(bool errorReports) const;
    void clear();

    Outcome receive(const std::string& body, bool isErrorReport);

private:
    struct Kept {
        struct Entry {
            std::string token;
            std::string record; // compact JSON text
        };
        std::deque<Entry> entries;
        std::size_t bytes = 0;

        std::vector<Item> items() const;
        static std::size_t size(const Entry& entry) {
            return entry.token.size() + entry.record.size();
        }
    };

    mutable std::mutex mutex_;
    Kept events_;
    Kept errorReports_;
};

} // namespace devservice
