#pragma once

#include "ZephBPC/records/RecordMapper.h"

#include "platform/json/Json.h"

#include <memory>
#include <optional>
#include <vector>

namespace zephbpc {

// The mapper's transform between a JSON array of objects and a list of records of class T.
template <class T> class ListTransform {
public:
    using List = std::vector<std::shared_ptr<T>>;

    // A new list of records, each made by T's mapping from one object of the array, in array
    // order; nothing when the value is absent or not an array.
    std::optional<List> transformFromJSON(const std::optional<platform::json::Json>& value) const {
        if (!value)
            return std::nullopt;
        auto records = recordMapper().makeList(T::descriptor(), *value);
        if (!records)
            return std::nullopt;
        List list;
        list.reserve(records->size());
        for (auto& record : *records)
            list.push_back(std::static_pointer_cast<T>(std::move(record)));
        return list;
    }

    // An array with each record's JSON object, in list order; nothing for no list.
    std::optional<platform::json::Json> transformToJSON(const std::optional<List>& list) const {
        if (!list)
            return std::nullopt;
        platform::json::Json array = platform::json::Json::array();
        for (const auto& record : *list)
            if (record)
                array.push_back(recordMapper().toJson(*record));
        return array;
    }
};

} // namespace zephbpc
