#pragma once

#include "ZephBPC/network/ApiUrlNetworkProtocol.h"
#include "ZephBPC/network/ApiUrlServiceProtocol.h"
#include "ZephBPC/network/ApiUrlsModel.h"
#include "ZephBPC/records/ZephException.h"
#include "ZephBPC/records/repositories/ApiUrlsRepositoryProtocol.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

class AccessTokenManager;

// Keeps the current API-URL document: the last good copy from the database, or a download from
// object storage. One instance per container, made with std::make_shared. Readers take the
// current document from `apiUrlModel` (from any thread), which is replaced, never edited. The
// operations that read the stored record (`getApiUrls`, `activeBaseUrl`, `applyStoredApiUrls`)
// run where the database may be used: on the library's queue once DatabaseHelper names one
// (elsewhere they find no stored record).
class ApiUrlsService : public ApiUrlServiceProtocol,
                       public std::enable_shared_from_this<ApiUrlsService> {
public:
    // The identifier of the first stored reseller (empty when none is stored or it has none).
    using ResellerUidSource = std::function<std::string()>;

    // Starts with the plain document. Without a reseller source (no reseller service), the
    // download path has no reseller part.
    ApiUrlsService(std::shared_ptr<ApiUrlNetworkProtocol> apiUrlnetwork,
                   std::shared_ptr<ApiUrlsRepositoryProtocol> apiUrlRepository,
                   ResellerUidSource resellerUid = {});

    std::shared_ptr<const ApiUrlsModel> apiUrlModel() const override;

    // Downloads the document (<reseller>/config/api_urls_v3.json below the object storage):
    // the document, or ZephException 7303 "ApiException" with the failure inside. Calls made
    // while a download runs share its answer.
    void fetchApiUrls(FetchCompletion completion) override;

    // Makes `apiUrlModel` current: from the stored copy when there is one with an active
    // address (true at once, then a fresh download replaces it if that succeeds), otherwise from
    // a download (true when it succeeded, false otherwise). Documents are stored as they arrive.
    void getApiUrls(std::function<void(bool)> completion) override;

    // The base address last in use, from the stored record.
    std::optional<std::string> activeBaseUrl() const;

    // Hands the stored document (when there is one with an active address) to the manager's
    // `applyApiUrls`, otherwise nothing, so it takes the current document's addresses.
    void applyStoredApiUrls(AccessTokenManager& manager) const;

    // Records the base address that answered in the stored record.
    void saveActiveUrl(const std::string& url);

private:
    // The stored document, when the record has an active address and a document that decodes.
    std::shared_ptr<ApiUrlsModel> storedDocument() const;
    void store(const std::shared_ptr<ApiUrlsModel>& document);
    void finishFetch(std::shared_ptr<ApiUrlsModel> document, std::shared_ptr<ZephException> error);

    const std::shared_ptr<ApiUrlNetworkProtocol> apiUrlnetwork_;
    const std::shared_ptr<ApiUrlsRepositoryProtocol> apiUrlRepository_;
    const ResellerUidSource resellerUid_;

    mutable std::mutex mutex_;
    std::shared_ptr<const ApiUrlsModel> apiUrlModel_;
    std::vector<FetchCompletion> waiting_; // completions of the download in flight
};

} // namespace zephbpc
