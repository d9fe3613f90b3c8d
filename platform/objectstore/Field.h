#pragma once

#include "platform/objectstore/Value.h"

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

namespace platform::objectstore {

// One field of a record class: its stored name, the JSON key the mapper uses (none: the mapper
// neither reads nor writes it), its kind, the class its link or list refers to, and access to
// the member. Made by RecordClassBuilder.
class Field {
public:
    using TargetClass = const RecordClass& (*)();
    // Reads and writes of the member, given the record and the field's member pointer (kept in
    // the field as its bytes): plain functions, so a field is copied and called without
    // allocating.
    struct Access {
        Value (*get)(const Record&, const void* member);
        ValueView (*view)(const Record&, const void* member);
        bool (*set)(Record&, const void* member, Value&&);
    };

    template <class MemberPointer>
    Field(std::string name, std::optional<std::string> jsonKey, FieldKind kind, TargetClass target,
          const Access& access, MemberPointer member)
        : name_(std::move(name)), jsonKey_(std::move(jsonKey)), kind_(kind), target_(target),
          access_(&access) {
        static_assert(std::is_member_object_pointer_v<MemberPointer> &&
                      sizeof(MemberPointer) <= sizeof(member_));
        std::memcpy(member_, &member, sizeof member);
    }

    const std::string& name() const { return name_; }
    const std::optional<std::string>& jsonKey() const { return jsonKey_; }
    FieldKind kind() const { return kind_; }
    // The class a link or list refers to. Only for Link and List fields.
    const RecordClass& target() const { return target_(); }

    Value get(const Record& record) const { return access_->get(record, member_); }
    // The value without a copy of texts or lists (see ValueView).
    ValueView view(const Record& record) const { return access_->view(record, member_); }
    // False (and the field unchanged) when the value does not fit the field.
    bool set(Record& record, Value value) const {
        return access_->set(record, member_, std::move(value));
    }

private:
    std::string name_;
    std::optional<std::string> jsonKey_;
    FieldKind kind_;
    TargetClass target_;
    const Access* access_;
    alignas(std::ptrdiff_t) unsigned char member_[sizeof(std::ptrdiff_t)];
};

} // namespace platform::objectstore
