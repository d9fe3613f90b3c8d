#include "frameworks/ZephCore/TokenValidator.h"

#include "frameworks/ZephCore/ZephSDKError.h"

#include <mutex>

namespace zephcore {

namespace {

// Stands in until a validator is installed.
class NoTokenService final : public TokenValidator {
public:
    void validate(const ManagerProtocol&, ValidateCompletion completion) override {
        completion(nullptr,
                   ApiException{static_cast<std::int64_t>(ZephSDKError::tokenRequestFailed),
                                "No token service"});
    }
};

std::mutex validatorMutex;
std::shared_ptr<TokenValidator> installedValidator;

} // namespace

std::shared_ptr<TokenValidator> TokenValidator::current() {
    std::lock_guard lock(validatorMutex);
    if (installedValidator)
        return installedValidator;
    static const auto fallback = std::make_shared<NoTokenService>();
    return fallback;
}

void TokenValidator::install(std::shared_ptr<TokenValidator> validator) {
    std::lock_guard lock(validatorMutex);
    installedValidator = std::move(validator);
}

} // namespace zephcore
