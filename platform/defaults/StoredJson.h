#pragma once

#include "platform/defaults/UserDefaults.h"
#include "platform/json/Json.h"

#include <optional>
#include <string>
#include <vector>

// Structured values in the user defaults database: one value as one data item holding its JSON
// encoding, a list as an array of such data items. Types take part through nlohmann-json's
// to_json/from_json. A value that is missing, of another type or no longer decodes reads as
// nothing; nothing is reported.
namespace platform {

namespace storedjson_detail {
template <typename T> std::optional<Data> encode(const T& value) {
    try {
        json::Json j = value;
        std::string text = json::dump(j);
        return Data(text.begin(), text.end());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
template <typename T> std::optional<T> decode(const Data& data) {
    try {
        const auto j = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()),
                                                    data.size()));
        return j.template get<T>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
} // namespace storedjson_detail

// The list under `key`: nothing when absent, not an array, or when any item is not data;
// items that fail to decode are skipped, order kept.
template <typename T>
std::optional<std::vector<T>> decodedArray(const UserDefaults& defaults, const std::string& key) {
    auto array = defaults.arrayForKey(key);
    if (!array)
        return std::nullopt;
    std::vector<T> items;
    for (const auto& item : *array) {
        const auto* data = item.get<Data>();
        if (!data)
            return std::nullopt;
        if (auto decoded = storedjson_detail::decode<T>(*data))
            items.push_back(std::move(*decoded));
    }
    return items;
}

// Stores the list as an array of JSON data items, or removes the key when given nothing.
// An element that fails to encode is left out.
template <typename T>
void setEncodedArray(UserDefaults& defaults, const std::optional<std::vector<T>>& list,
                     const std::string& key) {
    if (!list) {
        defaults.removeObjectForKey(key);
        return;
    }
    DefaultsArray items;
    for (const auto& element : *list)
        if (auto data = storedjson_detail::encode(element))
            items.emplace_back(std::move(*data));
    defaults.set(key, std::move(items));
}

// The value under `key`, decoded from its JSON data; nothing when absent or undecodable.
template <typename T>
std::optional<T> decodable(const UserDefaults& defaults, const std::string& key) {
    auto data = defaults.dataForKey(key);
    if (!data)
        return std::nullopt;
    return storedjson_detail::decode<T>(*data);
}

// Stores the value's JSON data; an absent value, or one that fails to encode, removes the key.
template <typename T>
void setEncodable(UserDefaults& defaults, const std::optional<T>& value, const std::string& key) {
    std::optional<Data> data;
    if (value)
        data = storedjson_detail::encode(*value);
    if (data)
        defaults.set(key, std::move(*data));
    else
        defaults.removeObjectForKey(key);
}

} // namespace platform
