#pragma once

#include "ZephBPC/records/ZephException.h"
#include "frameworks/ZephCore/ManagerProtocol.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zephbpc {

class ApiUrlsModel;
class ApiUrlsService;

// Where every request of the library finds its base address, and what the core framework's
// token validation works on: the host's configuration, the token once there is one, the base
// address in use, and the API addresses for the token request. The facade keeps one. Safe to
// use from any thread (the request path records the base address that answered).
class AccessTokenManager : public zephcore::ManagerProtocol {
public:
    using TokenCompletion = std::function<void(std::shared_ptr<zephcore::AccessTokenModel> token,
                                               std::shared_ptr<ZephException> error)>;

    // `apiUrlsService` is the container's API-URL service, null when it does not resolve. A
    // configured base address becomes the active one; otherwise the stored one last in use.
    // `apiUrl` takes the token path of the service's document and the base addresses of the
    // stored document (or of the service's current one). Reads the stored record: construct it
    // where the database may be used (see ApiUrlsService).
    AccessTokenManager(std::shared_ptr<zephcore::ZephConfiguration> zephConfiguration,
                       const std::shared_ptr<ApiUrlsService>& apiUrlsService);

    std::shared_ptr<zephcore::ZephConfiguration> zephConfiguration() const override;
    void setZephConfiguration(std::shared_ptr<zephcore::ZephConfiguration> value) override;
    std::shared_ptr<zephcore::AccessTokenModel> accessToken() const override;
    void setAccessToken(std::shared_ptr<zephcore::AccessTokenModel> value) override;
    std::optional<std::string> activeBaseUrl() const override;
    void setActiveBaseUrl(std::optional<std::string> value) override;
    std::shared_ptr<zephcore::ApiBaseUrlModel> apiUrl() const override;
    void setApiUrl(std::shared_ptr<zephcore::ApiBaseUrlModel> value) override;

    // Copies the document's two base addresses into `apiUrl`; without a document, those of the
    // API-URL service's current one (absent when there is no service).
    void applyApiUrls(const std::shared_ptr<const ApiUrlsModel>& document);

    // Turns the answer of a token validation into the library's: a token is passed on (any
    // error ignored); otherwise a ZephException with the core error's code (0 without one),
    // domain "ZephException", holding a BaseException with that code and the core message
    // (empty without one).
    static void mapApiException(std::shared_ptr<zephcore::AccessTokenModel> token,
                                const std::optional<zephcore::ApiException>& error,
                                const TokenCompletion& next);
    // The same, as a completion to hand to `validate`.
    static zephcore::ValidateCompletion mapApiException(TokenCompletion next);

private:
    mutable std::mutex mutex_;
    std::weak_ptr<ApiUrlsService> apiUrlsService_;
    std::shared_ptr<zephcore::ZephConfiguration> zephConfiguration_;
    std::shared_ptr<zephcore::AccessTokenModel> accessToken_;
    std::optional<std::string> activeBaseUrl_;
    std::shared_ptr<zephcore::ApiBaseUrlModel> apiUrl_;
};

} // namespace zephbpc
