/*
 * Turns a model class's single field list into decoding, encoding, direct text writing and deep
 * copying. The class's `visitFields` passes keys and members to a visitor, and the member's type
 * picks what that visitor does with it. `toJson` and `writeJson` are two routes to the same
 * document, one through a JSON tree and one straight to text, so a rule changed in Encoder has to
 * be changed in `writeField` as well. Nested models recurse through their own methods of the same
 * name.
 */
#pragma once

// Field visitors behind ZephModel<T>: included only by the model classes' sources, each of
// which instantiates ZephModel<T> for its own class.

#include "frameworks/ZephCore/ZephModel.h"
#include "platform/json/Json.h"
#include "platform/json/JsonWriter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zephcore::detail {

using platform::json::DecodeError;
using platform::json::Json;

// A decoding error of a nested value, re-thrown with the path of the enclosing key in front.
[[noreturn]] void rethrowWithin(const DecodeError& error, const std::string& prefix);

// Reads fields from one JSON object (see ZephModel for the rules).
class Decoder {
public:
    // Only a reference is kept, so the JSON object has to outlive the decoder.
    explicit Decoder(const Json& object) : object_(object) {}

    void operator()(std::string_view key, std::optional<std::string>& value) {
        value = platform::json::optString(object_, key);
    }
    void operator()(std::string_view key, std::string& value) {
        // When nothing is read, the member keeps the default its model gave it; the optional text
        // above is overwritten with nothing instead.
        if (auto v = platform::json::optString(object_, key))
            value = std::move(*v);
    }
    void operator()(std::string_view key, std::int64_t& value) {
        if (auto v = platform::json::optInt64(object_, key))
            value = *v;
    }
    void operator()(std::string_view key, double& value) {
        if (auto v = platform::json::optDouble(object_, key))
            value = *v;
    }
    void operator()(std::string_view key, bool& value) {
        if (auto v = platform::json::optBool(object_, key))
            value = *v;
    }
    template <class M> void operator()(std::string_view key, std::shared_ptr<M>& value) {
        // An absent or null key leaves the link as the model's constructor set it.
        if (const Json* v = member(key))
            value = nested<M>(*v, std::string(key));
    }
    template <class M>
    void operator()(std::string_view key, std::vector<std::shared_ptr<M>>& value) {
        const Json* v = member(key);
        if (!v)
            return;
        if (!v->is_array())
            throw DecodeError(std::string(key),
                              std::string("expected a list, found ") + v->type_name());
        // A list that is present replaces the default elements instead of adding to them, so an
        // empty list empties the member.
        value.clear();
        value.reserve(v->size());
        // The index goes into the path, so a bad "name" in the third element of "list" is reported
        // at "list[2].name". Null elements are not skipped here but handed to `fromJson` like the
        // others.
        for (std::size_t i = 0; i < v->size(); ++i)
            value.push_back(nested<M>((*v)[i], std::string(key) + "[" + std::to_string(i) + "]"));
    }

private:
    const Json* member(std::string_view key) const {
        // An explicit null is treated like a key that isn't there.
        auto it = object_.find(key);
        return it == object_.end() || it->is_null() ? nullptr : &*it;
    }

    template <class M>
    static std::shared_ptr<M> nested(const Json& value, const std::string& path) {
        try {
            return M::fromJson(value);
        } catch (const DecodeError& e) {
            // Needs no return after it, since rethrowWithin is declared [[noreturn]].
            rethrowWithin(e, path);
        }
    }

    const Json& object_;
};

// Writes fields into one JSON object (see ZephModel for the rules).
class Encoder {
public:
    explicit Encoder(Json& object) : object_(object) {}

    void operator()(std::string_view key, const std::optional<std::string>& value) {
        if (value)
            object_[std::string(key)] = *value;
    }
    // Takes these exact types only, so an `int` member fails to compile instead of being stored
    // through a silent conversion.
    template <class V>
    requires std::is_same_v<V, std::string> || std::is_same_v<V, std::int64_t> ||
        std::is_same_v<V, double> || std::is_same_v<V, bool>
    void operator()(std::string_view key, const V& value) { object_[std::string(key)] = value; }
    template <class M> void operator()(std::string_view key, const std::shared_ptr<M>& value) {
        if (value)
            object_[std::string(key)] = value->toJson();
    }
    template <class M>
    void operator()(std::string_view key, const std::vector<std::shared_ptr<M>>& value) {
        // The key is written even for an empty list, unlike an unset text or link. Null elements
        // are dropped, so the written list can be shorter than the vector.
        Json list = Json::array();
        for (const auto& element : value)
            if (element)
                list.push_back(element->toJson());
        object_[std::string(key)] = std::move(list);
    }

private:
    Json& object_;
};

// Writes one field as the Encoder stores it, as JSON text. The model's keys are plain
// (FieldCollector::sortedOrder checks them once per class).
template <class V>
void writeField(platform::json::JsonWriter& writer, std::string_view key, const void* field) {
    // The cast is valid only if `field` points at a V. FieldCollector ensures this by taking the
    // address and the writer from the same argument.
    const V& value = *static_cast<const V*>(field);
    if constexpr (std::is_same_v<V, std::optional<std::string>>) {
        if (value) {
            writer.plainKey(key);
            writer.value(std::string_view(*value));
        }
    } else if constexpr (std::is_same_v<V, std::string>) {
        writer.plainKey(key);
        writer.value(std::string_view(value));
    } else if constexpr (std::is_same_v<V, std::int64_t> || std::is_same_v<V, double> ||
                         std::is_same_v<V, bool>) {
        writer.plainKey(key);
        writer.value(value);
    } else if constexpr (requires { value->writeJson(writer); }) {
        // Reached for pointers to models, the types for which `value->writeJson(writer)` compiles.
        // A null link leaves its key out, as in the Encoder.
        if (value) {
            writer.plainKey(key);
            value->writeJson(writer);
        }
    } else {
        // What remains is a list of links, whose key and brackets are written even when it is
        // empty.
        writer.plainKey(key);
        writer.beginArray();
        for (const auto& element : value)
            if (element)
                element->writeJson(writer);
        writer.endArray();
    }
}

// Collects one object's fields (key, member, writer) in field order. The slots are plain data
// and stay unset until filled: one collector is made for every object written.
class FieldCollector {
public:
    struct Field {
        // A pointer and a length instead of a string_view, whose default constructor would set all
        // 32 slots for each object written. The key's characters and the member are borrowed, so
        // both must outlive the collector.
        const char* keyData;
        std::size_t keySize;
        const void* member;
        // The instantiated writer remembers the member's type, which the untyped pointer beside it
        // has lost.
        void (*write)(platform::json::JsonWriter&, std::string_view, const void*);

        std::string_view key() const { return {keyData, keySize}; }
    };
    static constexpr std::size_t capacity = 32;

    template <class V> void operator()(std::string_view key, const V& member) {
        // The 32nd field goes to index 31; a 33rd throws instead of writing past the array.
        if (count_ == capacity)
            throw std::logic_error("too many fields in one model class");
        fields_[count_++] = {key.data(), key.size(), &member, &writeField<V>};
    }

    // Not checked: a slot at or beyond the number of collected fields holds no usable value.
    const Field& operator[](std::size_t i) const { return fields_[i]; }

    // The field indexes with their keys in sorted order, as a JSON object holds them.
    std::vector<std::uint8_t> sortedOrder() const {
        std::vector<std::uint8_t> order(count_);
        for (std::size_t i = 0; i < count_; ++i) {
            if (!platform::json::JsonWriter::isPlain(fields_[i].key()))
                throw std::logic_error("a model key needs escaping: " +
                                       std::string(fields_[i].key()));
            order[i] = static_cast<std::uint8_t>(i);
        }
        // Sorts indexes, not fields, so the result holds no addresses and serves other objects
        // too: keys "b" and "a" at indexes 0 and 1 give {1, 0}.
        std::sort(order.begin(), order.end(),
                  [this](auto a, auto b) { return fields_[a].key() < fields_[b].key(); });
        return order;
    }

private:
    std::array<Field, capacity> fields_;
    std::size_t count_ = 0;
};

// Replaces every link and list element of a shallow copy with a copy of its own.
class DeepCopier {
public:
    // Plain values need nothing, as the shallow copy already duplicated them; the more specialized
    // overloads below take the links and lists.
    template <class V> void operator()(std::string_view, V&) {}
    template <class M> void operator()(std::string_view, std::shared_ptr<M>& value) {
        if (value)
            value = value->deepCopy();
    }
    template <class M> void operator()(std::string_view, std::vector<std::shared_ptr<M>>& value) {
        for (auto& element : value)
            if (element)
                element = element->deepCopy();
    }
};

} // namespace zephcore::detail

namespace zephcore {

template <class T> std::shared_ptr<T> ZephModel<T>::fromJson(const nlohmann::json& json) {
    // Thrown with an empty path, because only the enclosing object knows the key; rethrowWithin
    // then uses that key alone as the path.
    if (!json.is_object())
        throw platform::json::DecodeError({}, std::string("expected an object, found ") +
                                                  json.type_name());
    auto model = std::make_shared<T>();
    detail::Decoder decoder(json);
    T::visitFields(decoder, *model);
    // Runs after the listed fields, so it finds them decoded and may overwrite them.
    T::decodeExtra(json, *model);
    return model;
}

template <class T> nlohmann::json ZephModel<T>::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    detail::Encoder encoder(json);
    T::visitFields(encoder, static_cast<const T&>(*this));
    return json;
}

template <class T> void ZephModel<T>::writeJson(platform::json::JsonWriter& writer) const {
    detail::FieldCollector fields;
    T::visitFields(fields, static_cast<const T&>(*this));
    // Every object of a class has the same fields: their order is found once.
    static const std::vector<std::uint8_t> order = fields.sortedOrder();
    writer.beginObject();
    for (const auto i : order)
        fields[i].write(writer, fields[i].key(), fields[i].member);
    writer.endObject();
}

template <class T> std::shared_ptr<T> ZephModel<T>::deepCopy() const {
    // The copy constructor still shares linked models with the original until the copier replaces
    // them. Links must not lead back to an object being copied, as the recursion has no other end.
    auto copy = std::make_shared<T>(static_cast<const T&>(*this));
    detail::DeepCopier copier;
    T::visitFields(copier, *copy);
    return copy;
}

template <class T> std::shared_ptr<T> ZephModel<T>::copyObject() const {
    // Callers have to expect null. Nested models are copied through `deepCopy`, which skips this
    // check, so only the outermost object's class counts.
    if (detail::copyShouldFail(T::className))
        return nullptr;
    return deepCopy();
}

} // namespace zephcore
