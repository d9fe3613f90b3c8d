/*
 * Keeps one current API-URL document and refreshes it from the database or by download. getApiUrls
 * prefers the stored copy and then downloads anyway; fetchApiUrls merges overlapping calls into
 * one download, whose answer finishFetch hands to the waiting completions. A document becomes
 * current through store, which saves it first. The mutex guards the current document and the
 * waiting list, and is released before completions, the network or the repository are called.
 */
#include "ZephBPC/network/ApiUrlsService.h"
#include "ZephBPC/network/AccessTokenManager.h"
#include "ZephBPC/network/NetworkErrors.h"
#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/models/Extras.h"
#include "platform/json/Json.h"

namespace zephbpc {

ApiUrlsService::ApiUrlsService(std::shared_ptr<ApiUrlNetworkProtocol> apiUrlnetwork,
                               std::shared_ptr<ApiUrlsRepositoryProtocol> apiUrlRepository,
                               ResellerUidSource resellerUid)
    : apiUrlnetwork_(std::move(apiUrlnetwork)), apiUrlRepository_(std::move(apiUrlRepository)),
      resellerUid_(std::move(resellerUid)), apiUrlModel_(std::make_shared<ApiUrlsModel>()) {}

std::shared_ptr<const ApiUrlsModel> ApiUrlsService::apiUrlModel() const {
    std::lock_guard lock(mutex_);
    return apiUrlModel_;
}

void ApiUrlsService::fetchApiUrls(FetchCompletion completion) {
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(completion));
        // A non-empty list means a download is running: the first caller starts it, and a second
        // one finds size 2 and only waits for the same answer.
        if (waiting_.size() > 1)
            return;
    }
    std::vector<std::string> parts;
    if (resellerUid_)
        parts.push_back(resellerUid_());
    parts.push_back("config");
    parts.push_back("api_urls_v3.json");
    apiUrlnetwork_->downloadApiUrls(
        std::move(parts), [self = shared_from_this()](std::shared_ptr<ApiUrlsModel> document,
                                                      std::shared_ptr<BaseException> error) {
            if (document && !error)
                self->finishFetch(std::move(document), nullptr);
            else
                self->finishFetch(nullptr, NetworkErrors::apiUrlsFailed(error));
        });
}

void ApiUrlsService::finishFetch(std::shared_ptr<ApiUrlsModel> document,
                                 std::shared_ptr<ZephException> error) {
    std::vector<FetchCompletion> waiting;
    {
        std::lock_guard lock(mutex_);
        // Emptying the list under the lock marks the download as finished, so a completion that
        // calls fetchApiUrls again starts a new one instead of joining this one.
        waiting.swap(waiting_);
    }
    for (auto& completion : waiting)
        completion(document, error);
}

void ApiUrlsService::getApiUrls(std::function<void(bool)> completion) {
    // The waiting completion holds the service weakly: the download holds it while in flight, and
    // a download whose answer never comes (its queue closed) must not keep it for ever.
    auto download = [self = shared_from_this()](std::function<void(bool)> answer) {
        self->fetchApiUrls(
            [weak = self->weak_from_this(), answer = std::move(answer)](
                std::shared_ptr<ApiUrlsModel> document, std::shared_ptr<ZephException>) {
                // A service that is gone skips the storing, but the caller still learns whether
                // the download succeeded.
                if (auto service = weak.lock(); service && document)
                    service->store(document);
                if (answer)
                    answer(document != nullptr);
            });
    };
    if (auto stored = storedDocument()) {
        store(stored);
        if (completion)
            completion(true);
        // The caller has been answered from the stored copy, so the refresh runs without a
        // completion and a failure leaves that copy current.
        download(nullptr);
        return;
    }
    download(std::move(completion));
}

namespace {

// The stored API-URL record: the first Extras record in the database's order.
std::shared_ptr<Extras> storedExtras() {
    const auto records = DatabaseHelper::get<Extras>();
    return records.empty() ? nullptr : records.front();
}

} // namespace

std::optional<std::string> ApiUrlsService::activeBaseUrl() const {
    const auto extras = storedExtras();
    return extras ? extras->activeUrl : std::nullopt;
}

void ApiUrlsService::applyStoredApiUrls(AccessTokenManager& manager) const {
    // A null document is passed on as it is; applyApiUrls then takes the addresses from
    // apiUrlModel.
    manager.applyApiUrls(storedDocument());
}

void ApiUrlsService::saveActiveUrl(const std::string& url) {
    if (apiUrlRepository_)
        apiUrlRepository_->saveActiveUrl(url);
}

std::shared_ptr<ApiUrlsModel> ApiUrlsService::storedDocument() const {
    const auto extras = storedExtras();
    // Without an active address the stored document is ignored even if it would decode, so
    // getApiUrls waits for the download.
    if (!extras || !extras->activeUrl || !extras->apiUrlJson)
        return nullptr;
    try {
        auto document = ApiUrlsModel::fromJson(platform::json::parse(*extras->apiUrlJson));
        // A copy stored before addresses were checked is treated like one that does not decode.
        return document->hasSecureBaseUrls() ? document : nullptr;
    } catch (const platform::json::DecodeError&) {
        return nullptr;
    }
}

void ApiUrlsService::store(const std::shared_ptr<ApiUrlsModel>& document) {
    if (apiUrlRepository_)
        apiUrlRepository_->saveApiUrls(document->toJson());
    // Locked only for the swap, after saving. From here on readers may share the document, so it
    // must not be edited.
    std::lock_guard lock(mutex_);
    apiUrlModel_ = document;
}

} // namespace zephbpc
