/*
 * Interface to the state that an API client shares: its configuration, access token, active base
 * address and set of addresses. The objects are passed as shared pointers, so a change made
 * through one holder's pointer is seen by others holding the same object, without a call to the
 * setter.
 */
#pragma once

#include "frameworks/ZephCore/AccessTokenModel.h"
#include "frameworks/ZephCore/ApiBaseUrlModel.h"
#include "frameworks/ZephCore/ApiException.h"
#include "frameworks/ZephCore/ZephConfiguration.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zephcore {

using ValidateCompletion =
    std::function<void(std::shared_ptr<AccessTokenModel> token, std::optional<ApiException> error)>;

class ManagerProtocol {
public:
    // Virtual, so that an implementation can be destroyed through a pointer to this interface.
    virtual ~ManagerProtocol() = default;

    virtual std::shared_ptr<ZephConfiguration> zephConfiguration() const = 0;
    virtual void setZephConfiguration(std::shared_ptr<ZephConfiguration> value) = 0;
    virtual std::shared_ptr<AccessTokenModel> accessToken() const = 0;
    virtual void setAccessToken(std::shared_ptr<AccessTokenModel> value) = 0;
    virtual std::optional<std::string> activeBaseUrl() const = 0;
    virtual void setActiveBaseUrl(std::optional<std::string> value) = 0;
    virtual std::shared_ptr<ApiBaseUrlModel> apiUrl() const = 0;
    virtual void setApiUrl(std::shared_ptr<ApiBaseUrlModel> value) = 0;
};

} // namespace zephcore
