/*
 * Interface for storing API address data: the two texts are saved separately and read back
 * together as one record, or nullopt when there is none.
 */
#pragma once

#include <optional>
#include <string>

namespace zephbpc {

struct StoredExtras {
    std::optional<std::string> apiUrlJson;
    std::optional<std::string> activeUrl;
};

class ApiUrlsRepositoryProtocol {
public:
    virtual ~ApiUrlsRepositoryProtocol() = default;
    virtual void saveApiUrls(const std::optional<std::string>& apiUrlJson) = 0;
    virtual void saveActiveUrl(const std::string& activeUrl) = 0;
    virtual std::optional<StoredExtras> firstExtras() = 0;
};

} // namespace zephbpc
