#pragma once

#include "platform/objectstore/Value.h"

#include <functional>
#include <optional>
#include <string>

namespace platform::objectstore {

// One field of a record class: its stored name, the JSON key the mapper uses (none: the mapper
// neither reads nor writes it), its kind, the class its link or list refers to, and access to
// the member. Made by RecordClassBuilder.
class Field {
public:
    using Getter = std::function<Value(const Record&)>;
    using Viewer = std::function<ValueView(const Record&)>;
    using Setter = std::function<bool(Record&, Value&&)>;
    using TargetClass = const RecordClass& (*)();

    Field(std::string name, std::optional<std::string> jsonKey, FieldKind kind, TargetClass target,
          Getter get, Viewer view, Setter set)
        : name_(std::move(name)), jsonKey_(std::move(jsonKey)), kind_(kind), target_(target),
          get_(std::move(get)), view_(std::move(view)), set_(std::move(set)) {}

    const std::string& name() const { return name_; }
    const std::optional<std::string>& jsonKey() const { return jsonKey_; }
    FieldKind kind() const { return kind_; }
    // The class a link or list refers to. Only for Link and List fields.
    const RecordClass& target() const { return target_(); }

    Value get(const Record& record) const { return get_(record); }
    // The value without a copy of texts or lists (see ValueView).
    ValueView view(const Record& record) const { return view_(record); }
    // False (and the field unchanged) when the value does not fit the field.
    bool set(Record& record, Value value) const { return set_(record, std::move(value)); }

private:
    std::string name_;
    std::optional<std::string> jsonKey_;
    FieldKind kind_;
    TargetClass target_;
    Getter get_;
    Viewer view_;
    Setter set_;
};

} // namespace platform::objectstore
