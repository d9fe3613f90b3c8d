// The token service's reply to the inventory library's access-token request, as the core
// framework's validator reads it, under a success status and under an error status. Each reply
// gives exactly one answer, a token or an error; a token is never empty and encodes to a model
// that decodes to the same token.
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Property.h"

#include "frameworks/ZephCore/HttpTokenValidator.h"
#include "platform/http/HttpResponse.h"

#include <nlohmann/json.hpp>

#include <string>

namespace {

void answer(long status, std::string_view body) {
    platform::HttpResponse response;
    response.status = status;
    response.body = std::string(body);
    int answers = 0;
    zephcore::HttpTokenValidator::answerReply(
        response, [&answers](std::shared_ptr<zephcore::AccessTokenModel> token,
                             std::optional<zephcore::ApiException> error) {
            ++answers;
            fuzzsupport::require(bool(token) != error.has_value(),
                                 "a token reply gives a token or an error");
            if (!token)
                return;
            fuzzsupport::require(token->accessToken && !token->accessToken->empty(),
                                 "a token reply's token is not empty");
            const auto again = zephcore::AccessTokenModel::fromJson(token->toJson());
            fuzzsupport::require(again->toJson() == token->toJson(),
                                 "a token encodes to a model that decodes to the same token");
        });
    fuzzsupport::require(answers == 1, "a token reply is answered exactly once");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto body = fuzzsupport::text(data, size);
    answer(200, body);
    answer(401, body);
    return 0;
}
