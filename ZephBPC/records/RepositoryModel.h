#pragma once

#include "ZephBPC/records/BaseRepositoryModel.h"

#include "platform/objectstore/RecordClass.h"

#include <optional>
#include <string>

namespace zephbpc {

// The start of a record class's descriptor: the stored class name and the base's `modelID`,
// which record classes store but do not map.
template <class Self>
platform::objectstore::RecordClassBuilder<Self> describeRecord(std::string name) {
    auto builder = platform::objectstore::describe<Self>(std::move(name));
    builder.field("modelID", &BaseRepositoryModel::modelID, platform::objectstore::notMapped);
    return builder;
}

// What every record class shares: its descriptor (the stored schema, led by the base's
// `modelID`) and the name of its primary-key field.
template <class Self, class Base = BaseRepositoryModel>
class RepositoryModel : public platform::objectstore::RecordBase<Self, Base> {
public:
    // The name of the primary-key field, or nothing for a class without one.
    static std::optional<std::string> primaryKey() {
        const auto* field = Self::descriptor().primaryKey();
        return field ? std::optional<std::string>(field->name()) : std::nullopt;
    }

protected:
    static platform::objectstore::RecordClassBuilder<Self> describe(std::string name) {
        return describeRecord<Self>(std::move(name));
    }
};

} // namespace zephbpc
