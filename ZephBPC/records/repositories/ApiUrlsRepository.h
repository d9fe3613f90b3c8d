/*
 * Declares the store-backed form of ApiUrlsRepositoryProtocol; BaseRepository brings the lookup
 * with which saveActiveUrl finds the stored record.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/ApiUrlsRepositoryProtocol.h"

namespace zephbpc {

class ApiUrlsRepository : public BaseRepository, public ApiUrlsRepositoryProtocol {
public:
    void saveApiUrls(const std::optional<platform::json::Json>& document) override;
    void saveActiveUrl(const std::string& url) override;
};

} // namespace zephbpc
