#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <string_view>

namespace platform::json {
class JsonWriter;
}

namespace zephcore {

namespace detail {
class DeepCopier;
}

// Base of the core model classes (`ZephCountry`, `ZephCity`, ...): shared reference types
// coded to and from JSON through one field table per class (`T::visitFields`).
//
// Decoding is strict about types and lenient about presence: a key that is missing or null
// leaves its field at the class's default; a present key must hold its field's JSON type (an
// integer a whole number that fits 64 bits, a Boolean true or false, a text a string, a link
// an object, a list an array whose elements are all objects). Keys not in the table are
// ignored. Lists are never absent: a missing list decodes as an empty one.
//
// Encoding writes every field that is present under its key: absent optional texts and links
// are left out (never null); numbers, flags and lists (empty ones too) are always written.
template <class T> class ZephModel {
public:
    // Decodes one JSON object; throws platform::json::DecodeError naming the failing key.
    static std::shared_ptr<T> fromJson(const nlohmann::json& json);

    nlohmann::json toJson() const;
    // Writes the text of toJson() (keys in sorted order) without building it.
    void writeJson(platform::json::JsonWriter& writer) const;

    // A new object equal to this one, its links and lists copied as well; nullptr when the
    // copy fails (only when the test hook below asks for it).
    std::shared_ptr<T> copyObject() const;

protected:
    // Decoding step after the field table, for a class with a key that the table can't express.
    static void decodeExtra(const nlohmann::json&, T&) {}

private:
    friend class detail::DeepCopier;
    std::shared_ptr<T> deepCopy() const;
};

// Test hook: while set, `copyObject()` of a class for which the hook answers true fails.
// Pass an empty function to remove it.
using CopyFailureHook = std::function<bool(std::string_view className)>;
void setCopyFailureHook(CopyFailureHook hook);

namespace detail {
bool copyShouldFail(std::string_view className);
}

} // namespace zephcore
