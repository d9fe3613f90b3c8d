/*
 * An abstract set of getter and setter pairs through which code that holds only this base can read
 * and change a request's address, body, parameters, headers, reply and error state. It stores
 * nothing itself, so an implementing class supplies the storage and decides what a fresh object
 * holds. Getters return by value, so changing a returned map or JSON object leaves the request as
 * it was until the matching setter is called.
 */
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zephcore {

// What a request object of the inventory library exposes: the state of the request it runs.
class BaseNetworkProtocol {
public:
    using HeaderMap = std::map<std::string, std::string>;

    // Virtual, so that deleting an implementation through a pointer to this base runs its own
    // destructor.
    virtual ~BaseNetworkProtocol() = default;

    virtual std::string apiUrl() const = 0;
    virtual void setApiUrl(std::string value) = 0;
    virtual std::string apiEndPoint() const = 0;
    virtual void setApiEndPoint(std::string value) = 0;
    virtual std::string apiHttpBody() const = 0;
    virtual void setApiHttpBody(std::string value) = 0;
    // A JSON object: parameter name to any value.
    virtual nlohmann::json apiParameters() const = 0;
    virtual void setApiParameters(nlohmann::json value) = 0;
    // Nothing and an empty map are distinct values here.
    virtual std::optional<HeaderMap> apiHttpHeader() const = 0;
    virtual void setApiHttpHeader(std::optional<HeaderMap> value) = 0;
    virtual std::string apiHttpResponse() const = 0;
    virtual void setApiHttpResponse(std::string value) = 0;
    virtual std::string apiHttpMethod() const = 0;
    virtual void setApiHttpMethod(std::string value) = 0;
    virtual std::int64_t apiHttpResponseCode() const = 0;
    virtual void setApiHttpResponseCode(std::int64_t value) = 0;
    virtual std::string apiErrorCode() const = 0;
    virtual void setApiErrorCode(std::string value) = 0;
    virtual std::string apiErrorMessage() const = 0;
    virtual void setApiErrorMessage(std::string value) = 0;
    virtual std::int64_t successCode() const = 0;
    virtual void setSuccessCode(std::int64_t value) = 0;
    virtual bool apiRetry() const = 0;
    virtual void setApiRetry(bool value) = 0;
    virtual bool isAmazonS3call() const = 0;
    virtual void setIsAmazonS3call(bool value) = 0;
};

} // namespace zephcore
