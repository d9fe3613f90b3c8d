#pragma once

#include "platform/objectstore/Field.h"
#include "platform/objectstore/Record.h"

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace platform::objectstore {

// The descriptor of a record class: its stored name, its optional primary key and its fields in
// order. One descriptor drives the stored schema (one table per class, named after the class,
// with a column per field named after the field), field access by name, the dictionary form and
// the JSON mapping. Build one with `describe<T>("Name")`.
class RecordClass {
public:
    const std::string& name() const { return name_; }
    const std::vector<Field>& fields() const { return fields_; }
    // Nothing for a name the class does not have.
    const Field* field(std::string_view name) const;
    // The primary-key field, or nothing for a class without a primary key (every add of an
    // unstored record of such a class makes a new stored record).
    const Field* primaryKey() const {
        return primaryKey_ < 0 ? nullptr : &fields_[static_cast<std::size_t>(primaryKey_)];
    }
    // The order in which the JSON mapper handles the mapped fields (indexes into fields()):
    // field order unless the descriptor names another one.
    const std::vector<std::size_t>& mappingOrder() const { return mappingOrder_; }
    // A new record holding the class's defaults.
    RecordPtr create() const { return factory_(); }
    // A copy of a record of this class (the copy constructor's: a detached copy).
    RecordPtr copy(const Record& record) const { return copier_(record); }

private:
    template <class T> friend class RecordClassBuilder;
    RecordClass() = default;

    std::string name_;
    std::vector<Field> fields_;
    int primaryKey_ = -1;
    std::vector<std::size_t> mappingOrder_;
    RecordPtr (*factory_)() = nullptr;
    RecordPtr (*copier_)(const Record&) = nullptr;
};

// Marks a field that the JSON mapper skips (it is stored all the same).
struct NotMapped {};
inline constexpr NotMapped notMapped{};

namespace internal {

// The record as class T (or a class derived from it), or null: the exact class is a
// comparison of type information, anything else a dynamic cast.
template <class T> T* recordAs(Record& record) {
    if (typeid(record) == typeid(T))
        return static_cast<T*>(&record);
    return dynamic_cast<T*>(&record);
}

template <class T> std::shared_ptr<T> recordAs(const RecordPtr& record) {
    if (record && typeid(*record) == typeid(T))
        return std::static_pointer_cast<T>(record);
    return std::dynamic_pointer_cast<T>(record);
}

template <class M> struct FieldTraits {
    static_assert(sizeof(M) == 0,
                  "unsupported field type: use std::string, std::optional<std::string>, "
                  "std::int64_t, double, bool, Date, std::shared_ptr<Record class> or "
                  "std::vector<std::shared_ptr<Record class>>");
};

template <> struct FieldTraits<std::string> {
    static constexpr FieldKind kind = FieldKind::Text;
    static Value get(const std::string& m) { return m; }
    static ValueView view(const std::string& m) { return &m; }
    static bool set(std::string& m, Value&& v) {
        auto* s = std::get_if<std::string>(&v);
        if (s)
            m = std::move(*s);
        return s != nullptr;
    }
};

template <> struct FieldTraits<std::optional<std::string>> {
    static constexpr FieldKind kind = FieldKind::OptionalText;
    static Value get(const std::optional<std::string>& m) {
        return m ? Value(*m) : Value(std::monostate{});
    }
    static ValueView view(const std::optional<std::string>& m) {
        return m ? ValueView(&*m) : ValueView(std::monostate{});
    }
    static bool set(std::optional<std::string>& m, Value&& v) {
        if (auto* s = std::get_if<std::string>(&v)) {
            m = std::move(*s);
            return true;
        }
        if (std::holds_alternative<std::monostate>(v)) {
            m.reset();
            return true;
        }
        return false;
    }
};

template <> struct FieldTraits<std::int64_t> {
    static constexpr FieldKind kind = FieldKind::Int64;
    static Value get(std::int64_t m) { return m; }
    static ValueView view(std::int64_t m) { return m; }
    static bool set(std::int64_t& m, Value&& v) {
        auto* i = std::get_if<std::int64_t>(&v);
        if (i)
            m = *i;
        return i != nullptr;
    }
};

template <> struct FieldTraits<double> {
    static constexpr FieldKind kind = FieldKind::Double;
    static Value get(double m) { return m; }
    static ValueView view(double m) { return m; }
    static bool set(double& m, Value&& v) {
        if (auto* d = std::get_if<double>(&v)) {
            m = *d;
            return true;
        }
        if (auto* i = std::get_if<std::int64_t>(&v)) {
            m = static_cast<double>(*i);
            return true;
        }
        return false;
    }
};

template <> struct FieldTraits<bool> {
    static constexpr FieldKind kind = FieldKind::Bool;
    static Value get(bool m) { return m; }
    static ValueView view(bool m) { return m; }
    static bool set(bool& m, Value&& v) {
        auto* b = std::get_if<bool>(&v);
        if (b)
            m = *b;
        return b != nullptr;
    }
};

template <> struct FieldTraits<Date> {
    static constexpr FieldKind kind = FieldKind::Date;
    static Value get(Date m) { return m; }
    static ValueView view(Date m) { return m; }
    static bool set(Date& m, Value&& v) {
        auto* d = std::get_if<Date>(&v);
        if (d)
            m = *d;
        return d != nullptr;
    }
};

template <class T> struct FieldTraits<std::shared_ptr<T>> {
    static_assert(std::is_base_of_v<Record, T>, "a link must refer to a record class");
    static constexpr FieldKind kind = FieldKind::Link;
    static const RecordClass& target() { return T::descriptor(); }
    static Value get(const std::shared_ptr<T>& m) { return RecordPtr(m); }
    static ValueView view(const std::shared_ptr<T>& m) {
        return static_cast<const Record*>(m.get());
    }
    static bool set(std::shared_ptr<T>& m, Value&& v) {
        if (std::holds_alternative<std::monostate>(v)) {
            m.reset();
            return true;
        }
        auto* p = std::get_if<RecordPtr>(&v);
        if (!p)
            return false;
        auto typed = recordAs<T>(*p);
        if (*p && !typed)
            return false;
        m = std::move(typed);
        return true;
    }
};

template <class T> struct FieldTraits<std::vector<std::shared_ptr<T>>> {
    static_assert(std::is_base_of_v<Record, T>, "a list must hold records of one record class");
    static constexpr FieldKind kind = FieldKind::List;
    static const RecordClass& target() { return T::descriptor(); }
    static Value get(const std::vector<std::shared_ptr<T>>& m) {
        return RecordList(m.begin(), m.end());
    }
    static ValueView view(const std::vector<std::shared_ptr<T>>& m) {
        using List = std::vector<std::shared_ptr<T>>;
        return ListView(
            &m, [](const void* list) { return static_cast<const List*>(list)->size(); },
            [](const void* list, std::size_t index) -> const Record* {
                return (*static_cast<const List*>(list))[index].get();
            });
    }
    static bool set(std::vector<std::shared_ptr<T>>& m, Value&& v) {
        auto* list = std::get_if<RecordList>(&v);
        if (!list)
            return false;
        std::vector<std::shared_ptr<T>> typed;
        typed.reserve(list->size());
        for (auto& element : *list) {
            auto cast = recordAs<T>(element);
            if (element && !cast)
                return false;
            typed.push_back(std::move(cast));
        }
        m = std::move(typed);
        return true;
    }
};

// The access to member M of record class T, for Field.
template <class T, class M> struct MemberAccess {
    using Traits = FieldTraits<M>;
    using Pointer = M T::*;

    static Pointer pointer(const void* member) {
        Pointer typed;
        std::memcpy(&typed, member, sizeof typed);
        return typed;
    }
    static Value get(const Record& r, const void* member) {
        return Traits::get(static_cast<const T&>(r).*pointer(member));
    }
    static ValueView view(const Record& r, const void* member) {
        return Traits::view(static_cast<const T&>(r).*pointer(member));
    }
    static bool set(Record& r, const void* member, Value&& v) {
        T* self = recordAs<T>(r);
        return self && Traits::set(self->*pointer(member), std::move(v));
    }
    static constexpr Field::Access access{&get, &view, &set};
};

void validateDescriptor(const RecordClass& recordClass, const std::vector<Field>& fields,
                        int primaryKey);
// The mapping order from the names given to mappingOrder() (every mapped field once), or field
// order when none were given.
std::vector<std::size_t> resolveMappingOrder(const RecordClass& recordClass,
                                             const std::vector<Field>& fields,
                                             const std::vector<std::string>& names);

} // namespace internal

// Builds the descriptor of record class T:
//
//   const RecordClass& City::descriptor() {
//       static const RecordClass cls = describe<City>("City")
//           .field("cityId", &City::cityId)
//           .field("name", &City::name)
//           .field("data_centers", &City::data_centers)
//           .primaryKey("cityId")
//           .build();
//       return cls;
//   }
//
// A field's JSON key is its name unless given (`field("isVirtual", &Country::isVirtual,
// "is_virtual")`), or `notMapped`. Names must be identifiers that do not start with "__".
// A malformed descriptor is a programming error and throws std::logic_error from build().
template <class T> class RecordClassBuilder {
public:
    explicit RecordClassBuilder(std::string name) {
        cls_.name_ = std::move(name);
        cls_.fields_.reserve(16);
    }

    template <class M, class C> RecordClassBuilder& field(std::string name, M C::*member) {
        std::string key = name;
        return add(std::move(name), member, std::optional<std::string>(std::move(key)));
    }
    template <class M, class C>
    RecordClassBuilder& field(std::string name, M C::*member, std::string jsonKey) {
        return add(std::move(name), member, std::optional<std::string>(std::move(jsonKey)));
    }
    template <class M, class C>
    RecordClassBuilder& field(std::string name, M C::*member, NotMapped) {
        return add(std::move(name), member, std::nullopt);
    }

    RecordClassBuilder& primaryKey(std::string name) {
        primaryKeyName_ = std::move(name);
        return *this;
    }

    // The JSON mapper handles the mapped fields in this order instead of field order. Every
    // mapped field must be named once.
    RecordClassBuilder& mappingOrder(std::vector<std::string> names) {
        mappingOrderNames_ = std::move(names);
        return *this;
    }

    RecordClass build() {
        int index = -1;
        if (primaryKeyName_) {
            for (std::size_t i = 0; i < cls_.fields_.size(); ++i)
                if (cls_.fields_[i].name() == *primaryKeyName_)
                    index = static_cast<int>(i);
            if (index < 0)
                throw std::logic_error("record class " + cls_.name_ + ": no primary-key field " +
                                       *primaryKeyName_);
        }
        cls_.primaryKey_ = index;
        cls_.factory_ = [] { return RecordPtr(std::make_shared<T>()); };
        cls_.copier_ = [](const Record& record) {
            return RecordPtr(std::make_shared<T>(static_cast<const T&>(record)));
        };
        internal::validateDescriptor(cls_, cls_.fields_, index);
        cls_.mappingOrder_ = internal::resolveMappingOrder(cls_, cls_.fields_, mappingOrderNames_);
        cls_.fields_.shrink_to_fit(); // descriptors live as long as the process
        return std::move(cls_);
    }

private:
    template <class M, class C>
    RecordClassBuilder& add(std::string name, M C::*member, std::optional<std::string> jsonKey) {
        static_assert(std::is_base_of_v<C, T>, "the member must belong to the record class");
        static_assert(std::is_base_of_v<Record, T>, "a record class must derive from Record");
        using Traits = internal::FieldTraits<M>;
        M T::*typed = member;
        Field::TargetClass target = nullptr;
        if constexpr (Traits::kind == FieldKind::Link || Traits::kind == FieldKind::List)
            target = &Traits::target;
        cls_.fields_.emplace_back(std::move(name), std::move(jsonKey), Traits::kind, target,
                                  internal::MemberAccess<T, M>::access, typed);
        return *this;
    }

    RecordClass cls_;
    std::optional<std::string> primaryKeyName_;
    std::vector<std::string> mappingOrderNames_;
};

template <class T> RecordClassBuilder<T> describe(std::string name) {
    return RecordClassBuilder<T>(std::move(name));
}

} // namespace platform::objectstore
