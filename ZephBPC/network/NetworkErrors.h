#pragma once

#include "ZephBPC/records/BaseException.h"
#include "ZephBPC/records/ZephException.h"
#include "platform/error/Error.h"

#include <cstdint>
#include <memory>
#include <string>

// The errors of the request path, in one place.
namespace zephbpc::NetworkErrors {

// A URL that does not parse: ZephCoreNetworkError 4002 "Url Not Found", domain "ZephException".
platform::Error urlNotFound();

// Parameters that cannot be sent as JSON: 4007 "Parameter Encoding Failed", "ZephException".
platform::Error parameterEncodingFailed();

// A status other than 200: 1006 "Server Denied", domain "ZephException".
platform::Error serverDenied();

// A reply that did not decode as the expected document (domain "JSONDecoding").
platform::Error decodingError(const std::string& what);

// A failed attempt as the caller of a request sees it: 1006 when the failure's code is 1006,
// otherwise 1003, domain "ApiException", with the failure inside.
std::shared_ptr<BaseException> requestFailed(const platform::Error& failure);

// 1001, domain "ZephException", with the decoding error inside.
std::shared_ptr<BaseException> parsingFailed(const platform::Error& decodingError);

// 1009 "API General Error", domain "ZephException": a reply or request that has no better code.
std::shared_ptr<BaseException> generalError();

// The reply checks: 1011 (no envelope or header), 1012 (no body), and the server's own code
// with its message; domain "ZephException", nothing inside.
std::shared_ptr<BaseException> headerMissing();
std::shared_ptr<BaseException> bodyMissing();
std::shared_ptr<BaseException> serverError(std::int64_t code, const std::string& message);

// A header request that brought back no record: 1006, domain "NetworkException", with the
// failure inside.
std::shared_ptr<BaseException> noHeaderRecord(std::shared_ptr<BaseException> cause);

// The API-URL document could not be downloaded: ZephException 7303, domain "ApiException".
std::shared_ptr<ZephException> apiUrlsFailed(std::shared_ptr<BaseException> cause);

} // namespace zephbpc::NetworkErrors
