// The account server's reply envelope {"header": {"response_code", "message"}, "body"}, decoded
// as the application's client decodes every reply: the envelope with its empty-body rule, and the
// bare body for the bucket host. Each reply is decoded for every reply type below. A decoding
// failure becomes the application error that the client reports.
//
// Reply types: the client's decoding depends only on whether a type has a required field, so
// stand-ins cover it until the account models exist; each account reply model joins the list of
// `decodeAsEveryType` when it is added.
#include "fuzz/support/FuzzInput.h"

#include "app/core/ApiResponse.h"
#include "app/core/ApplicationError.h"
#include "platform/json/Json.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace pj = platform::json;

// A reply with a required field.
struct RequiredFieldReply {
    std::string name;
    static constexpr std::array<std::string_view, 1> keys = {"name"};
    static const std::array<std::string_view, 1>& codingKeys() { return keys; }
};
void from_json(const pj::Json& json, RequiredFieldReply& reply) {
    reply.name = pj::getString(json, "name");
}

// A reply whose fields are all optional.
struct OptionalFieldsReply {
    std::optional<std::string> note;
    std::optional<bool> enabled;
    static constexpr std::array<std::string_view, 2> keys = {"note", "enabled"};
    static const std::array<std::string_view, 2>& codingKeys() { return keys; }
};
void from_json(const pj::Json& json, OptionalFieldsReply& reply) {
    reply.note = pj::optString(json, "note");
    reply.enabled = pj::optBool(json, "enabled");
}

// A reply with a number and a list of nested objects.
struct NestedReply {
    struct Entry {
        std::string identifier;
        std::optional<std::int64_t> port;
    };
    std::int64_t count = 0;
    std::vector<Entry> entries;
    static constexpr std::array<std::string_view, 2> keys = {"count", "entries"};
    static const std::array<std::string_view, 2>& codingKeys() { return keys; }
};
void from_json(const pj::Json& json, NestedReply::Entry& entry) {
    entry.identifier = pj::getString(json, "identifier");
    entry.port = pj::optInt64(json, "port");
}
void from_json(const pj::Json& json, NestedReply& reply) {
    reply.count = pj::getInt64(json, "count");
    reply.entries = pj::require(json, "entries").get<std::vector<NestedReply::Entry>>();
}

// What the client makes of a reply: the body, the server's error, or the decoding failure.
template <EmptyObjectRepresentable T> void decodeReply(const pj::Json& document) {
    try {
        ApiResponse<T>::decode(document);
    } catch (const std::exception& failure) {
        makeAppError(DecodingError::make(failure));
    }
    try {
        document.get<T>(); // the bucket host's bare reply
    } catch (const std::exception& failure) {
        makeAppError(DecodingError::make(failure));
    }
}

void decodeAsEveryType(const pj::Json& document) {
    decodeReply<RequiredFieldReply>(document);
    decodeReply<OptionalFieldsReply>(document);
    decodeReply<NestedReply>(document);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<pj::Json> document;
    try {
        document = pj::parse(fuzzsupport::text(data, size));
    } catch (const std::exception& failure) {
        makeAppError(DecodingError::make(failure));
        return 0;
    }
    decodeAsEveryType(*document);
    return 0;
}
