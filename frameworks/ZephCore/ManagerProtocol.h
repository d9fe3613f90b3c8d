#pragma once

#include "frameworks/ZephCore/AccessTokenModel.h"
#include "frameworks/ZephCore/ApiBaseUrlModel.h"
#include "frameworks/ZephCore/TokenValidator.h"
#include "frameworks/ZephCore/ZephConfiguration.h"

#include <memory>
#include <optional>
#include <string>

namespace zephcore {

// The holder of an access token: its configuration, the token, the base address in use and the
// API addresses. The inventory library's access-token manager implements it.
class ManagerProtocol {
public:
    virtual ~ManagerProtocol() = default;

    virtual std::shared_ptr<ZephConfiguration> zephConfiguration() const = 0;
    virtual void setZephConfiguration(std::shared_ptr<ZephConfiguration> value) = 0;
    virtual std::shared_ptr<AccessTokenModel> accessToken() const = 0;
    virtual void setAccessToken(std::shared_ptr<AccessTokenModel> value) = 0;
    virtual std::optional<std::string> activeBaseUrl() const = 0;
    virtual void setActiveBaseUrl(std::optional<std::string> value) = 0;
    virtual std::shared_ptr<ApiBaseUrlModel> apiUrl() const = 0;
    virtual void setApiUrl(std::shared_ptr<ApiBaseUrlModel> value) = 0;

    // Obtains an inventory access token for this manager's configuration through
    // `TokenValidator::current()`. Calls `authToken` exactly once, with a token or an error;
    // ZephSDKError::tokenRefused (5003) means that the service refused the secret key. The
    // manager is read before this returns and not kept.
    void validate(ValidateCompletion authToken) const;
};

} // namespace zephcore
