#include "helpertool/HelperRequest.h"

#include "helpertool/HelperProtocol.h"
#include "platform/json/Json.h"

#include <set>

using platform::json::Json;

namespace {

// A request is an object holding one array: nothing legitimate nests deeper than this.
constexpr int maxDepth = 8;

struct Unreadable {};

// Parses `text`, refusing duplicate keys and deep nesting; nothing when it cannot be read.
std::optional<Json> parseStrictly(std::string_view text) {
    std::vector<std::set<std::string>> keysOfOpenObjects;
    const auto check = [&](int depth, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            if (depth >= maxDepth)
                throw Unreadable{};
            keysOfOpenObjects.emplace_back();
            break;
        case Json::parse_event_t::array_start:
            if (depth >= maxDepth)
                throw Unreadable{};
            break;
        case Json::parse_event_t::key:
            if (!keysOfOpenObjects.back().insert(parsed.get<std::string>()).second)
                throw Unreadable{};
            break;
        case Json::parse_event_t::object_end:
            keysOfOpenObjects.pop_back();
            break;
        default:
            break;
        }
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), check);
    } catch (const Unreadable&) {
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<HelperRequest> parseHelperRequest(std::string_view frame) {
    const auto message = parseStrictly(frame);
    if (!message)
        return std::nullopt;
    HelperRequest request;
    if (!message->is_object())
        return request;
    if (const auto id = message->find(HelperProtocol::idKey); id != message->end()) {
        try {
            request.id = platform::json::asInt64(*id);
        } catch (const platform::json::DecodeError&) {
            return request;
        }
    }
    const auto arguments = message->find(HelperProtocol::argumentsKey);
    if (arguments == message->end() || !arguments->is_array() || arguments->empty())
        return request;
    std::vector<std::string> words;
    for (const auto& argument : *arguments) {
        if (!argument.is_string())
            return request;
        words.push_back(argument.get<std::string>());
    }
    request.arguments = std::move(words);
    return request;
}
