#pragma once

// Strict decoding and encoding of the wire models (the reply envelope, the API-URL document and
// the inventory document). Included by the models' sources, and by a host that decodes an
// envelope of a body of its own (the library exports what is not a template here); each model
// lists its fields once, in `visitFields`, and these visitors read or write them.
//
// Decoding rules: the value must be a JSON object; keys match exactly; a missing key or JSON
// null leaves the field absent; a present value must have the field's JSON type (text from a
// string; an integer from a whole number that fits 64 bits, 42.0 included; a real from any
// number; a Boolean only from true or false; a model from an object; a list from an array
// whose every element decodes, a null element failing); any failure fails the whole document;
// other keys are ignored. Encoding writes present fields only.

#include "ZephBPC/ZephBPCExport.h"

#include "ZephBPC/network/WireModel.h"
#include "frameworks/ZephCore/IntOrString.h"
#include "platform/json/Json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephbpc::wire {

using platform::json::DecodeError;
using platform::json::Json;

// How many models may nest inside one another (an envelope holding a document counts two).
// Alternative protocols nest protocol entries without a bound of their own (a chain of a few
// hundred decodes); this keeps a hostile document from exhausting the stack.
inline constexpr int maxModelDepth = 256;

// A decoding error of a nested value, thrown again with the enclosing key in front of its path.
[[noreturn]] ZEPHBPC_EXPORT void rethrowWithin(const DecodeError& error, const std::string& prefix);

// Counts the models being decoded on this thread; throws past maxModelDepth.
class ZEPHBPC_EXPORT DepthGuard {
public:
    DepthGuard();
    ~DepthGuard();
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// The object to decode a model from: throws unless `value` is a JSON object.
ZEPHBPC_EXPORT const Json& requireObject(const Json& value);

class ZEPHBPC_EXPORT Decoder {
public:
    explicit Decoder(const Json& object) : object_(object) {}

    void operator()(std::string_view key, std::optional<std::string>& field) {
        field = platform::json::optString(object_, key);
    }
    void operator()(std::string_view key, std::optional<std::int64_t>& field) {
        field = platform::json::optInt64(object_, key);
    }
    void operator()(std::string_view key, std::optional<double>& field) {
        field = platform::json::optDouble(object_, key);
    }
    void operator()(std::string_view key, std::optional<bool>& field) {
        field = platform::json::optBool(object_, key);
    }
    void operator()(std::string_view key, std::optional<zephcore::IntOrString>& field);

    template <class M> void operator()(std::string_view key, std::shared_ptr<M>& field) {
        const Json* value = member(key);
        field = value ? nested<M>(*value, key) : nullptr;
    }

    template <class M> void operator()(std::string_view key, std::optional<ModelList<M>>& field) {
        const Json* value = member(key);
        if (!value) {
            field.reset();
            return;
        }
        if (!value->is_array())
            throw DecodeError(std::string(key),
                              std::string("expected a list, found ") + value->type_name());
        ModelList<M> list;
        list.reserve(value->size());
        for (std::size_t i = 0; i < value->size(); ++i)
            list.push_back(nested<M>((*value)[i], key, i));
        field = std::move(list);
    }

private:
    // The value under `key`; nothing when it is missing or null. Throws for a non-object.
    const Json* member(std::string_view key) const;

    // The path of a failure ("key" or "key[index]") is only built when one happens.
    template <class M>
    static std::shared_ptr<M> nested(const Json& value, std::string_view key,
                                     std::optional<std::size_t> index = std::nullopt) {
        try {
            return M::fromJson(value);
        } catch (const DecodeError& e) {
            rethrowWithin(e, std::string(key) +
                                 (index ? "[" + std::to_string(*index) + "]" : std::string()));
        }
    }

    const Json& object_;
};

class ZEPHBPC_EXPORT Encoder {
public:
    explicit Encoder(Json& object) : object_(object) {}

    void operator()(std::string_view key, const std::optional<std::string>& field);
    void operator()(std::string_view key, const std::optional<std::int64_t>& field);
    void operator()(std::string_view key, const std::optional<double>& field);
    void operator()(std::string_view key, const std::optional<bool>& field);
    void operator()(std::string_view key, const std::optional<zephcore::IntOrString>& field);

    template <class M> void operator()(std::string_view key, const std::shared_ptr<M>& field) {
        if (field)
            object_[std::string(key)] = field->toJson();
    }
    template <class M>
    void operator()(std::string_view key, const std::optional<ModelList<M>>& field) {
        if (!field)
            return;
        Json list = Json::array();
        for (const auto& element : *field)
            list.push_back(element ? element->toJson() : Json());
        object_[std::string(key)] = std::move(list);
    }

private:
    Json& object_;
};

// A model read from one JSON object by its field table.
template <class M> std::shared_ptr<M> decodeModel(const Json& value) {
    const Json& object = requireObject(value);
    DepthGuard depth;
    auto model = std::make_shared<M>();
    Decoder decoder(object);
    M::visitFields(decoder, *model);
    return model;
}

// A JSON object of the model's present fields.
template <class M> Json encodeModel(const M& model) {
    Json object = Json::object();
    Encoder encoder(object);
    M::visitFields(encoder, model);
    return object;
}

} // namespace zephbpc::wire

namespace zephbpc {

template <class T> std::shared_ptr<T> WireCodable<T>::fromJson(const nlohmann::json& json) {
    return wire::decodeModel<T>(json);
}

template <class T> nlohmann::json WireCodable<T>::toJson() const {
    return wire::encodeModel(static_cast<const T&>(*this));
}

} // namespace zephbpc
