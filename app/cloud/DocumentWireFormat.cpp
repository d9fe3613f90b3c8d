#include "app/cloud/DocumentWireFormat.h"

#include "platform/log/LogText.h"

#include <limits>
#include <optional>
#include <vector>

using platform::json::DecodeError;
using platform::json::Json;

namespace {

// Each level of values takes two levels of JSON; the document and event around them a few more.
constexpr int maxJsonDepth = 2 * DocumentWireFormat::maxValueDepth + 16;

// Year 1 and year 9999 (the last second), as the database bounds its timestamps.
constexpr std::int64_t minSeconds = -62135596800;
constexpr std::int64_t maxSeconds = 253402300799;

platform::Error failure(const std::string& what) {
    return DocumentStoreError::make(DocumentStoreError::dataLoss, what);
}

// Where a value sits in a document ("fields.list[2].title"), spelt out only when it is refused:
// each level points at the one around it, so the values that decode cost no text.
class Where {
public:
    explicit Where(std::string_view name) : name_(name) {}
    Where(const Where& around, std::string_view key) : around_(&around), name_(key) {}
    Where(const Where& around, std::size_t index) : around_(&around), index_(index) {}

    // Refuses the value: its place, one excerpt however many long keys lead there, and why.
    [[noreturn]] void refuse(const std::string& why) const {
        throw DecodeError(platform::excerpt(text()), why);
    }

private:
    // The place as text, cut once it holds more than an excerpt shows.
    std::string text() const {
        constexpr std::size_t enough = 4 * (platform::excerptLength + 1); // 4 bytes a character
        std::vector<const Where*> levels;
        for (const Where* level = this; level; level = level->around_)
            levels.push_back(level);
        std::string text;
        for (auto it = levels.rbegin(); it != levels.rend() && text.size() < enough; ++it) {
            if ((*it)->index_) {
                text += "[" + std::to_string(*(*it)->index_) + "]";
            } else {
                if ((*it)->around_)
                    text += '.';
                text += (*it)->name_.substr(0, enough);
            }
        }
        return text;
    }

    const Where* around_ = nullptr;
    std::string_view name_;
    std::optional<std::size_t> index_;
};

const Json& member(const Json& object, const char* key, const Where& where) {
    auto it = object.find(key);
    if (it == object.end())
        where.refuse(std::string("missing \"") + key + "\"");
    return *it;
}

std::int64_t integer(const Json& value, const Where& where) {
    if (!value.is_number_integer())
        where.refuse("expected an integer");
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        where.refuse("integer out of range");
    return value.get<std::int64_t>();
}

Timestamp timestamp(const Json& value, const Where& where) {
    if (!value.is_object())
        where.refuse("expected a timestamp object");
    const Where secondsPlace(where, "seconds");
    const Where nanosPlace(where, "nanos");
    const auto seconds = integer(member(value, "seconds", where), secondsPlace);
    const auto nanos = integer(member(value, "nanos", where), nanosPlace);
    if (seconds < minSeconds || seconds > maxSeconds)
        secondsPlace.refuse("out of range");
    if (nanos < 0 || nanos > 999999999)
        nanosPlace.refuse("out of range");
    return {seconds, static_cast<std::int32_t>(nanos)};
}

DocumentValue value(const Json& json, const Where& where, int depth) {
    if (!json.is_object() || json.size() != 1)
        where.refuse("expected an object with one value kind");
    const auto entry = json.begin();
    const std::string& kind = entry.key();
    const Json& content = entry.value();
    if (kind == "null") {
        if (!content.is_null())
            where.refuse("expected null");
        return nullptr;
    }
    if (kind == "boolean") {
        if (!content.is_boolean())
            where.refuse("expected true or false");
        return content.get<bool>();
    }
    if (kind == "integer")
        return integer(content, where);
    if (kind == "double") {
        if (!content.is_number())
            where.refuse("expected a number");
        return content.get<double>();
    }
    if (kind == "string") {
        if (!content.is_string())
            where.refuse("expected a string");
        return content.get<std::string>();
    }
    if (kind == "timestamp")
        return timestamp(content, where);
    if (kind == "array" || kind == "map") {
        if (depth >= DocumentWireFormat::maxValueDepth)
            where.refuse("nested too deeply");
        if (kind == "array") {
            if (!content.is_array())
                where.refuse("expected a list");
            DocumentValue::Array list;
            list.reserve(content.size());
            for (std::size_t i = 0; i < content.size(); ++i)
                list.push_back(value(content[i], Where(where, i), depth + 1));
            return list;
        }
        if (!content.is_object())
            where.refuse("expected a map");
        DocumentValue::Map map;
        for (auto it = content.begin(); it != content.end(); ++it)
            map.emplace(it.key(), value(it.value(), Where(where, it.key()), depth + 1));
        return map;
    }
    where.refuse("unknown value kind \"" + platform::excerpt(kind) + "\"");
}

DocumentPath documentPath(const Json& json, const Where& where) {
    if (!json.is_string())
        where.refuse("expected a document path");
    auto path = DocumentPath::parse(json.get<std::string>());
    if (!path || !path->isDocument())
        where.refuse("not a document path");
    return *path;
}

DocumentSnapshot document(const Json& json) {
    const Where place("document");
    if (!json.is_object())
        place.refuse("expected an object");
    DocumentSnapshot snapshot{
        documentPath(member(json, "name", place), Where("name")), DocumentData{}, std::nullopt, {}};
    if (auto it = json.find("update_time"); it != json.end())
        snapshot.updateTime = timestamp(*it, Where("update_time"));
    const auto& fields = member(json, "fields", place);
    const Where fieldsPlace("fields");
    if (!fields.is_object())
        fieldsPlace.refuse("expected an object");
    for (auto it = fields.begin(); it != fields.end(); ++it)
        snapshot.data->emplace(it.key(), value(it.value(), Where(fieldsPlace, it.key()), 0));
    return snapshot;
}

// Decodes one document of an event, or records that it was refused.
void collect(const Json& json, DocumentWireFormat::ListenEvent& event) {
    auto result = DocumentWireFormat::decodeDocument(json);
    if (result.ok()) {
        event.documents.push_back(std::move(result).value());
        return;
    }
    std::optional<DocumentPath> path;
    if (json.is_object() && json.contains("name") && json["name"].is_string())
        if (auto parsed = DocumentPath::parse(json["name"].get<std::string>());
            parsed && parsed->isDocument())
            path = parsed;
    event.refused.push_back(std::move(path));
    if (!event.firstRefusal)
        event.firstRefusal = result.error();
}

const Json& list(const Json& object, const char* key) {
    const auto& entry = member(object, key, Where("event"));
    if (!entry.is_array())
        Where(key).refuse("expected a list");
    return entry;
}

} // namespace

DocumentWireFormat::Result<DocumentSnapshot>
DocumentWireFormat::decodeDocument(std::string_view text) {
    const auto json = platform::json::tryParse(text, maxJsonDepth);
    if (!json)
        return failure("document: not JSON");
    return decodeDocument(*json);
}

DocumentWireFormat::Result<DocumentSnapshot> DocumentWireFormat::decodeDocument(const Json& json) {
    try {
        return document(json);
    } catch (const DecodeError& e) {
        return failure(e.what());
    }
}

DocumentWireFormat::Result<DocumentValue> DocumentWireFormat::decodeValue(const Json& json) {
    try {
        return value(json, Where("value"), 0);
    } catch (const DecodeError& e) {
        return failure(e.what());
    }
}

DocumentWireFormat::Result<DocumentWireFormat::ListenEvent>
DocumentWireFormat::decodeListenEvent(std::string_view type, std::string_view data,
                                      bool documentTarget) {
    ListenEvent event;
    if (type == "state")
        event.kind = ListenEvent::Kind::State;
    else if (type == "changes" && !documentTarget)
        event.kind = ListenEvent::Kind::Changes;
    else
        return failure("event: unexpected type \"" + platform::excerpt(type) + "\"");
    Json json;
    try {
        json = platform::json::parse(data, maxJsonDepth);
    } catch (const DecodeError& e) {
        return failure(std::string("event: not JSON: ") + e.what());
    }
    if (!json.is_object())
        return failure("event: expected a JSON object");
    try {
        if (event.kind == ListenEvent::Kind::State && documentTarget) {
            const auto& entry = member(json, "document", Where("event"));
            if (!entry.is_null())
                collect(entry, event);
        } else {
            for (const auto& entry : list(json, "documents"))
                collect(entry, event);
        }
        if (event.kind == ListenEvent::Kind::Changes)
            for (const auto& entry : list(json, "removed"))
                event.removed.push_back(documentPath(entry, Where("removed")));
    } catch (const DecodeError& e) {
        return failure(e.what());
    }
    return event;
}

Json DocumentWireFormat::encodeValue(const DocumentValue& value) {
    return std::visit(
        [](const auto& content) -> Json {
            using T = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return {{"null", nullptr}};
            } else if constexpr (std::is_same_v<T, bool>) {
                return {{"boolean", content}};
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return {{"integer", content}};
            } else if constexpr (std::is_same_v<T, double>) {
                return {{"double", content}};
            } else if constexpr (std::is_same_v<T, std::string>) {
                return {{"string", content}};
            } else if constexpr (std::is_same_v<T, Timestamp>) {
                return {{"timestamp", {{"seconds", content.seconds}, {"nanos", content.nanoseconds}}}};
            } else if constexpr (std::is_same_v<T, DocumentValue::Array>) {
                Json list = Json::array();
                for (const auto& element : content)
                    list.push_back(encodeValue(element));
                return {{"array", list}};
            } else {
                return {{"map", encodeFields(content)}};
            }
        },
        value.storage());
}

Json DocumentWireFormat::encodeFields(const DocumentData& fields) {
    Json object = Json::object();
    for (const auto& [key, element] : fields)
        object[key] = encodeValue(element);
    return object;
}

Json DocumentWireFormat::encodeDocument(const DocumentSnapshot& document) {
    Json json = {{"name", document.path.string()},
                 {"fields", document.data ? encodeFields(*document.data) : Json::object()}};
    if (document.updateTime)
        json["update_time"] = {{"seconds", document.updateTime->seconds},
                               {"nanos", document.updateTime->nanoseconds}};
    return json;
}
