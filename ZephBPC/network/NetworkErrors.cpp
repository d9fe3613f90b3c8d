/*
 * Builds the error values of the request path in two layers: plain platform errors for a single
 * failure, and exceptions that carry such a failure to the caller. `requestFailed` and
 * `parsingFailed` wrap a platform error, and `noHeaderRecord` and `apiUrlsFailed` can wrap the
 * result once more, so the root cause may sit several levels down. Nothing here keeps state
 * between calls.
 */
#include "ZephBPC/network/NetworkErrors.h"
#include "frameworks/ZephCore/CoreHelperMethods.h"
#include "frameworks/ZephCore/ZephCoreNetworkError.h"

namespace zephbpc::NetworkErrors {

platform::Error urlNotFound() {
    return zephcore::CoreHelperMethods::errorWithCode(
        std::int64_t(zephcore::ZephCoreNetworkError::urlNotFound), "Url Not Found",
        zephExceptionDomain);
}

platform::Error parameterEncodingFailed() {
    return zephcore::CoreHelperMethods::errorWithCode(
        std::int64_t(zephcore::ZephCoreNetworkError::parameterEncodingFailed),
        "Parameter Encoding Failed", zephExceptionDomain);
}

platform::Error serverDenied() {
    return zephcore::CoreHelperMethods::errorWithCode(1006, "Server Denied", zephExceptionDomain);
}

platform::Error decodingError(const std::string& what) {
    return platform::Error("JSONDecoding", 1, what);
}

// Only 1006 keeps its code on the outside: `serverDenied()` comes out as 1006, while 4002 from
// `urlNotFound()` and 4007 from `parameterEncodingFailed()` both come out as 1003. The specific
// code is then found only on the inner error.
std::shared_ptr<BaseException> requestFailed(const platform::Error& failure) {
    return std::make_shared<BaseException>(failure.code == 1006 ? 1006 : 1003, apiExceptionDomain,
                                           failure);
}

std::shared_ptr<BaseException> parsingFailed(const platform::Error& decodingError) {
    return std::make_shared<BaseException>(1001, zephExceptionDomain, decodingError);
}

std::shared_ptr<BaseException> generalError() {
    return std::make_shared<BaseException>(1009, zephExceptionDomain);
}

std::shared_ptr<BaseException> headerMissing() {
    return std::make_shared<BaseException>(1011, zephExceptionDomain);
}

std::shared_ptr<BaseException> bodyMissing() {
    return std::make_shared<BaseException>(1012, zephExceptionDomain);
}

// The code and message pass through unchanged, so a server code can equal one of the fixed codes
// used above.
std::shared_ptr<BaseException> serverError(std::int64_t code, const std::string& message) {
    return std::make_shared<BaseException>(code, message, zephExceptionDomain, InnerException{});
}

std::shared_ptr<BaseException> noHeaderRecord(std::shared_ptr<BaseException> cause) {
    return std::make_shared<BaseException>(1006, networkExceptionDomain, std::move(cause));
}

std::shared_ptr<ZephException> apiUrlsFailed(std::shared_ptr<BaseException> cause) {
    return std::make_shared<ZephException>(7303, apiExceptionDomain, std::move(cause));
}

} // namespace zephbpc::NetworkErrors
