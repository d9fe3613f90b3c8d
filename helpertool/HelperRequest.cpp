#include "helpertool/HelperRequest.h"

#include "helpertool/HelperProtocol.h"
#include "platform/json/Json.h"

#include <optional>
#include <set>
#include <vector>

using platform::json::Json;

namespace {

// A request is an object holding one array: nothing legitimate nests deeper than this.
constexpr std::size_t maxDepth = 8;

// Refuses duplicate keys and deep nesting in one pass that builds nothing, so a frame of many
// small values costs time in proportion to its size.
class StrictChecker : public nlohmann::json_sax<Json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        keysOfOpenContainers_.emplace_back(std::set<std::string>{});
        return keysOfOpenContainers_.size() <= maxDepth;
    }
    bool key(string_t& key) override { return keysOfOpenContainers_.back()->insert(key).second; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        keysOfOpenContainers_.emplace_back(std::nullopt);
        return keysOfOpenContainers_.size() <= maxDepth;
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool close() {
        keysOfOpenContainers_.pop_back();
        return true;
    }
    // The keys seen in each open object; nothing for an open array.
    std::vector<std::optional<std::set<std::string>>> keysOfOpenContainers_;
};

// Parses `text`, refusing duplicate keys and deep nesting; nothing when it cannot be read.
std::optional<Json> parseStrictly(std::string_view text) {
    StrictChecker checker;
    if (!Json::sax_parse(text.begin(), text.end(), &checker))
        return std::nullopt;
    try {
        return Json::parse(text.begin(), text.end());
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
