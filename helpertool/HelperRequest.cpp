#include "helpertool/HelperRequest.h"

#include "helpertool/HelperProtocol.h"
#include "platform/json/Json.h"

using platform::json::Json;

namespace {

// The request's "id": nothing when absent; false in `valid` when present but not an integer.
std::optional<std::int64_t> requestId(const Json& message, bool& valid) {
    valid = true;
    const auto id = message.find(HelperProtocol::idKey);
    if (id == message.end())
        return std::nullopt;
    try {
        return platform::json::asInt64(*id);
    } catch (const platform::json::DecodeError&) {
        valid = false;
        return std::nullopt;
    }
}

// The request's argument array; nothing unless it is a non-empty array of strings.
std::optional<std::vector<std::string>> requestArguments(const Json& message) {
    const auto arguments = message.find(HelperProtocol::argumentsKey);
    if (arguments == message.end() || !arguments->is_array() || arguments->empty())
        return std::nullopt;
    std::vector<std::string> result;
    for (const auto& argument : *arguments) {
        if (!argument.is_string())
            return std::nullopt;
        result.push_back(argument.get<std::string>());
    }
    return result;
}

} // namespace

std::optional<HelperRequest> HelperRequest::parse(std::string_view frame) {
    const auto message = platform::json::tryParse(frame);
    if (!message)
        return std::nullopt;
    bool validId = false;
    HelperRequest request;
    request.id = message->is_object() ? requestId(*message, validId) : std::nullopt;
    if (validId)
        request.arguments = requestArguments(*message);
    return request;
}
