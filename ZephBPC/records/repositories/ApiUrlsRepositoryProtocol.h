#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/Json.h"

namespace zephbpc {

// Keeps the API-URL document and the base URL in use in the one Extras record.
class ApiUrlsRepositoryProtocol {
public:
    virtual ~ApiUrlsRepositoryProtocol() = default;
    // Replaces the Extras record by one holding the document as JSON text (nothing: the JSON
    // null) and the user default "activeUrl".
    virtual void saveApiUrls(const std::optional<platform::json::Json>& document) = 0;
    // Sets the base URL in use on the stored Extras record; nothing without one.
    virtual void saveActiveUrl(const std::string& url) = 0;
};

} // namespace zephbpc
