/*
 * Gives access to a record's fields by name, finding each in the descriptor returned by the
 * record's own virtual recordClass() before using its accessors.
 */
#include "platform/objectstore/Record.h"

#include "platform/objectstore/RecordClass.h"

namespace platform::objectstore {

std::optional<Value> Record::value(std::string_view field) const {
    const Field* f = recordClass().field(field);
    if (!f)
        return std::nullopt;
    return f->get(*this);
}

bool Record::setValue(std::string_view field, Value value) {
    const Field* f = recordClass().field(field);
    return f && f->set(*this, std::move(value));
}

} // namespace platform::objectstore
