#pragma once

#include "platform/json/Json.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace devservice {

// The inventory the service hands out, from the inventory API and as the stored document. It
// is generated from the options on first use unless a test or the data folder sets another.
class InventoryFixture {
public:
    explicit InventoryFixture(inventorygen::Options options = {});

    // Replaces the document (the envelope's body) and its date.
    void setDocument(platform::json::Json body, std::chrono::system_clock::time_point lastModified =
                                                    std::chrono::system_clock::now());
    // A delta served to an API request that carries `fromTimestamp`.
    void addDelta(std::int64_t fromTimestamp, platform::json::Json body);

    // The stored document: the envelope text, and its date.
    std::shared_ptr<const std::string> documentText();
    std::chrono::system_clock::time_point lastModified();
    std::int64_t timestamp(); // "extras"."time_stamp" of the document, 0 when it has none

    // The envelope text an inventory API request gets: the whole document without a time stamp;
    // a document without changes for the current one; the delta recorded for an older one; and
    // otherwise the whole document marked "override".
    std::shared_ptr<const std::string> replyFor(std::optional<std::int64_t> fromTimestamp);

private:
    void ensureDocument();
    std::int64_t currentTimestamp();

    inventorygen::Options options_;
    std::mutex mutex_;
    std::optional<platform::json::Json> body_;
    std::shared_ptr<const std::string> text_;
    std::chrono::system_clock::time_point lastModified_;
    std::map<std::int64_t, std::shared_ptr<const std::string>> deltas_;
};

} // namespace devservice
