#pragma once

#include "frameworks/ZephCore/TokenValidator.h"
#include "platform/dispatch/Executor.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zephcore {

// A scripted TokenValidator for tests: answers every call with the token or error set last,
// at once inside `validate` or, when given an executor, from a task posted to it.
class FakeTokenValidator final : public TokenValidator {
public:
    // What a manager held when it was validated.
    struct Call {
        std::optional<std::string> secretKey;
        std::optional<std::string> activeBaseUrl;
    };

    explicit FakeTokenValidator(std::shared_ptr<platform::Executor> executor = nullptr);

    // The answer of the following calls. The default answer is a token "fake-token" of
    // reseller "1" / "reseller-uid".
    void answerWithToken(std::shared_ptr<AccessTokenModel> token);
    void answerWithError(ApiException error);
    // ZephSDKError::tokenRefused with the message.
    void answerWithRefusal(std::string message = "Invalid secret key");

    std::vector<Call> calls() const;

    void validate(const ManagerProtocol& manager, ValidateCompletion completion) override;

private:
    std::shared_ptr<platform::Executor> executor_;
    mutable std::mutex mutex_;
    std::shared_ptr<AccessTokenModel> token_;
    std::optional<ApiException> error_;
    std::vector<Call> calls_;
};

} // namespace zephcore
