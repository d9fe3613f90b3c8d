#pragma once

#include "platform/objectstore/Value.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::objectstore {

namespace internal {
struct RecordIdentity;
}

// Base of every stored record class. A record class is a plain struct of fields deriving from
// `RecordBase<Self>` (or from `Record` directly, overriding `recordClass()`), with a static
// `descriptor()` that lists its fields (see RecordClass.h and README.md).
//
// Records are values held by std::shared_ptr. A record read from a store is a snapshot: changing
// it changes nothing stored until it is added again in a write transaction. A snapshot remembers
// which stored row it came from ("stored"); a copy made with the copy constructor does not, so
// `std::make_shared<T>(*snapshot)` is a detached copy that is written in full when added.
class Record {
public:
    virtual ~Record() = default;

    virtual const RecordClass& recordClass() const = 0;

    // Field access by name. Nothing for a name the class does not have; false when the name is
    // unknown or the value does not fit the field (another kind, a record of another class).
    std::optional<Value> value(std::string_view field) const;
    bool setValue(std::string_view field, Value value);

    // True for a snapshot read from a store (and not copied since).
    bool isStored() const { return storedRow_ != 0; }
    // True for a record that a read reached again through a cycle of links and lists (for
    // example protocols that list each other as switches). Its plain fields are loaded but its
    // links and lists are left empty, so the graph of shared pointers stays free of cycles.
    // Adding it writes its plain fields only and keeps its stored links and lists.
    bool isShallow() const { return shallow_; }

protected:
    Record() = default;
    Record(const Record& other) : shallow_(other.shallow_) {}
    Record& operator=(const Record& other) {
        shallow_ = other.shallow_;
        return *this;
    }

private:
    friend struct internal::RecordIdentity;

    std::uint64_t storeId_ = 0; // the file the snapshot was read from
    std::int64_t storedRow_ = 0;
    bool shallow_ = false;
};

// Gives a record class its `recordClass()` from its static `descriptor()`. `Base` lets record
// classes share a common base of their own that derives from Record.
template <class Self, class Base = Record> class RecordBase : public Base {
public:
    const RecordClass& recordClass() const override { return Self::descriptor(); }
};

} // namespace platform::objectstore
