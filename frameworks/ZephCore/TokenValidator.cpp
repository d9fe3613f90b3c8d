/*
 * Holds the process-wide token validator behind one mutex; `current` hands out shared ownership,
 * so a validator in use survives a later `install`.
 */
#include "frameworks/ZephCore/TokenValidator.h"

#include "frameworks/ZephCore/HttpTokenValidator.h"
#include "platform/http/HttpClient.h"

#include <mutex>

namespace zephcore {

namespace {

std::mutex validatorMutex;
std::shared_ptr<TokenValidator> installedValidator;

} // namespace

std::shared_ptr<TokenValidator> TokenValidator::current() {
    std::lock_guard lock(validatorMutex);
    if (installedValidator)
        return installedValidator;
    // Built on the first call that finds nothing installed, then reused whenever the installed one
    // is reset to nullptr.
    static const auto http = std::make_shared<HttpTokenValidator>(platform::HttpClient::shared());
    return http;
}

void TokenValidator::install(std::shared_ptr<TokenValidator> validator) {
    std::lock_guard lock(validatorMutex);
    installedValidator = std::move(validator);
}

} // namespace zephcore
