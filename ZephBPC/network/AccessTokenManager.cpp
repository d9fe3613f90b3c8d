/*
 * Holds the configuration, the token, the active base address and the API addresses behind one
 * mutex, and returns them by value. The constructor fills them from the configuration and the
 * API-URL service, then lets that service call back into applyApiUrls with the stored document.
 * Later callers read and replace them through the accessors, while mapApiException only translates
 * token answers and touches none of this state.
 */
#include "ZephBPC/network/AccessTokenManager.h"
#include "ZephBPC/network/ApiUrlsModel.h"
#include "ZephBPC/network/ApiUrlsService.h"

namespace zephbpc {

AccessTokenManager::AccessTokenManager(
    std::shared_ptr<zephcore::ZephConfiguration> zephConfiguration,
    const std::shared_ptr<ApiUrlsService>& apiUrlsService)
    : apiUrlsService_(apiUrlsService), zephConfiguration_(std::move(zephConfiguration)),
      apiUrl_(std::make_shared<zephcore::ApiBaseUrlModel>()) {
    if (apiUrlsService)
        apiUrl_->auth_accessToken = apiUrlsService->apiUrlModel()->auth_accessToken;
    if (zephConfiguration_ && zephConfiguration_->baseUrl)
        activeBaseUrl_ = zephConfiguration_->baseUrl;
    else if (apiUrlsService)
        activeBaseUrl_ = apiUrlsService->activeBaseUrl();
    // This comes last because the service calls applyApiUrls on this object, which needs apiUrl_
    // to be set and, when there is no stored document, asks the service again through
    // apiUrlsService_.
    if (apiUrlsService)
        apiUrlsService->applyStoredApiUrls(*this);
}

std::shared_ptr<zephcore::ZephConfiguration> AccessTokenManager::zephConfiguration() const {
    std::lock_guard lock(mutex_);
    return zephConfiguration_;
}

void AccessTokenManager::setZephConfiguration(std::shared_ptr<zephcore::ZephConfiguration> value) {
    std::lock_guard lock(mutex_);
    zephConfiguration_ = std::move(value);
}

std::shared_ptr<zephcore::AccessTokenModel> AccessTokenManager::accessToken() const {
    std::lock_guard lock(mutex_);
    return accessToken_;
}

void AccessTokenManager::setAccessToken(std::shared_ptr<zephcore::AccessTokenModel> value) {
    std::lock_guard lock(mutex_);
    accessToken_ = std::move(value);
}

std::optional<std::string> AccessTokenManager::activeBaseUrl() const {
    std::lock_guard lock(mutex_);
    return activeBaseUrl_;
}

void AccessTokenManager::setActiveBaseUrl(std::optional<std::string> value) {
    std::lock_guard lock(mutex_);
    activeBaseUrl_ = std::move(value);
}

std::shared_ptr<zephcore::ApiBaseUrlModel> AccessTokenManager::apiUrl() const {
    std::lock_guard lock(mutex_);
    return apiUrl_;
}

void AccessTokenManager::setApiUrl(std::shared_ptr<zephcore::ApiBaseUrlModel> value) {
    std::lock_guard lock(mutex_);
    apiUrl_ = std::move(value);
}

void AccessTokenManager::applyApiUrls(const std::shared_ptr<const ApiUrlsModel>& document) {
    std::shared_ptr<const ApiUrlsModel> source = document;
    // The service is held weakly and may be gone by now. The source then stays null and both base
    // addresses become absent, while the other fields keep their copied values.
    if (!source)
        if (const auto service = apiUrlsService_.lock())
            source = service->apiUrlModel();
    // Locked only after the service has answered: apiUrlModel takes the service's own mutex, so
    // the two locks are not held together.
    std::lock_guard lock(mutex_);
    if (!apiUrl_)
        return;
    // The model is replaced, not edited: a reader may hold the old one.
    auto updated = std::make_shared<zephcore::ApiBaseUrlModel>(*apiUrl_);
    updated->base_url = source ? source->base_url : std::nullopt;
    updated->secondary_base_url = source ? source->secondary_base_url : std::nullopt;
    apiUrl_ = std::move(updated);
}

void AccessTokenManager::mapApiException(std::shared_ptr<zephcore::AccessTokenModel> token,
                                         const std::optional<zephcore::ApiException>& error,
                                         const TokenCompletion& next) {
    if (token)
        return next(std::move(token), nullptr);
    // A core error with code 401 and no message gives 401 in both the outer and the inner
    // exception, with an empty inner message.
    const std::int64_t code = error ? error->errorCode : 0;
    auto inner = std::make_shared<BaseException>(
        code, error ? error->errorMessage.value_or("") : std::string(), zephExceptionDomain,
        InnerException{});
    next(nullptr, std::make_shared<ZephException>(code, zephExceptionDomain, std::move(inner)));
}

zephcore::ValidateCompletion AccessTokenManager::mapApiException(TokenCompletion next) {
    // The completion is moved into the closure, so it lives until the validation answers.
    return [next = std::move(next)](std::shared_ptr<zephcore::AccessTokenModel> token,
                                    std::optional<zephcore::ApiException> error) {
        mapApiException(std::move(token), error, next);
    };
}

} // namespace zephbpc
