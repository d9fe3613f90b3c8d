/*
 * Records each validation and replies with a scripted token or error. The setters and `validate`
 * share the script and the call list under one mutex, and setting one kind of answer clears the
 * other. `validate` takes its snapshot under the lock and delivers it after the release, so a
 * completion may call back into this object without a deadlock.
 */
#include "frameworks/ZephCore/FakeTokenValidator.h"

#include "frameworks/ZephCore/ManagerProtocol.h"
#include "frameworks/ZephCore/ZephSDKError.h"

namespace zephcore {

FakeTokenValidator::FakeTokenValidator(std::shared_ptr<platform::Executor> executor)
    : executor_(std::move(executor)) {
    auto token = std::make_shared<AccessTokenModel>();
    token->accessToken = "fake-token";
    token->resellerId = "1";
    token->resellerUid = "reseller-uid";
    token_ = std::move(token);
}

void FakeTokenValidator::answerWithToken(std::shared_ptr<AccessTokenModel> token) {
    std::lock_guard lock(mutex_);
    // A null token here makes later calls answer with neither a token nor an error.
    token_ = std::move(token);
    error_.reset();
}

void FakeTokenValidator::answerWithError(ApiException error) {
    std::lock_guard lock(mutex_);
    token_.reset();
    error_ = std::move(error);
}

void FakeTokenValidator::answerWithRefusal(std::string message) {
    answerWithError(
        ApiException{static_cast<std::int64_t>(ZephSDKError::tokenRefused), std::move(message)});
}

std::vector<FakeTokenValidator::Call> FakeTokenValidator::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeTokenValidator::validate(const ManagerProtocol& manager, ValidateCompletion completion) {
    std::shared_ptr<AccessTokenModel> token;
    std::optional<ApiException> error;
    const auto configuration = manager.zephConfiguration();
    Call call{configuration ? configuration->secretKey : std::nullopt, manager.activeBaseUrl()};
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        token = token_ ? token_->copyObject() : nullptr;
        error = error_;
    }
    // The answer holds its own token and error, so a posted task doesn't touch this object and
    // later script changes don't reach it.
    auto answer = [completion = std::move(completion), token, error] { completion(token, error); };
    if (executor_)
        executor_->post(std::move(answer));
    else
        answer();
}

} // namespace zephcore
