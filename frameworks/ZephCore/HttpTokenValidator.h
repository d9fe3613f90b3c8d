#pragma once

#include "frameworks/ZephCore/TokenValidator.h"
#include "platform/dispatch/Executor.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace platform {
class HttpClient;
struct HttpResponse;
} // namespace platform

namespace zephcore {

// Obtains the inventory access token from the token service of the inventory API.
//
// Request: POST <base address><auth_accessToken path> (the path is "auth/v1/accessToken" when the
// manager's API addresses name none) with the header "Content-Type: application/json" and the
// body {"secret_key": "<the configuration's secret key>"}. A base address set in the
// configuration is the only one tried. Otherwise the base addresses are tried in this order, each
// once, moving on only when no reply arrives: the manager's active base address, then its API
// addresses' `base_url` and `secondary_base_url`.
//
// Reply: the inventory API's envelope. Success:
//   200 {"header": {"response_code": 1, "message": "OK"},
//        "body": {"accessToken": "<token>", "resellerId": "<decimal>", "resellerUid": "<uid>"}}
// Refusal of the secret key (any HTTP status):
//   {"header": {"response_code": 5003, "message": "<why>"}}
//
// Answers (`ApiException` codes are ZephSDKError values): the token; for an envelope with another
// response code, that code and the envelope's message; 5001 without a secret key (nothing is
// sent); 5002 when no base address answered or the status is an error without an envelope;
// 5004 for a reply that can't be read or a success without a token. The completion runs once, on
// `executor` (the HTTP client's callback queue when none is given). The secret key is never
// logged.
class HttpTokenValidator final : public TokenValidator {
public:
    explicit HttpTokenValidator(platform::HttpClient& client,
                                std::shared_ptr<platform::Executor> executor = nullptr,
                                std::optional<std::filesystem::path> extraCaFile = std::nullopt);

    void validate(const ManagerProtocol& manager, ValidateCompletion completion) override;

    // The answer that one reply of the token service gives (above), called at once.
    static void answerReply(const platform::HttpResponse& response,
                            const ValidateCompletion& completion);

private:
    platform::HttpClient& client_;
    std::shared_ptr<platform::Executor> executor_;
    std::optional<std::filesystem::path> extraCaFile_;
};

} // namespace zephcore
