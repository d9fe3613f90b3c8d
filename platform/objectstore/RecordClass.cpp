/*
 * Finds fields by name and checks descriptors as they are built. RecordClassBuilder::build() calls
 * validateDescriptor first and resolveMappingOrder after it, and both report a malformed
 * descriptor by throwing std::logic_error.
 */
#include "platform/objectstore/RecordClass.h"

namespace platform::objectstore {

// Scans the fields in order. The result points into fields_, so it must not outlive the
// descriptor.
const Field* RecordClass::field(std::string_view name) const {
    for (const Field& f : fields_)
        if (f.name() == name)
            return &f;
    return nullptr;
}

namespace internal {

namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// An ASCII identifier that does not start with "__".
bool isIdentifier(const std::string& name) {
    // With position 0, rfind can match only at the start, which makes this a prefix test: "_id"
    // passes and "__id" does not.
    if (name.empty() || name.rfind("__", 0) == 0 || !isLetter(name[0]))
        return false;
    for (char c : name)
        if (!isLetter(c) && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

} // namespace

void validateDescriptor(const RecordClass& recordClass, const std::vector<Field>& fields,
                        int primaryKey) {
    const std::string& name = recordClass.name();
    if (!isIdentifier(name))
        throw std::logic_error("record class name '" + name + "' is not a plain identifier");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        if (!isIdentifier(f.name()))
            throw std::logic_error("record class " + name + ": field name '" + f.name() +
                                   "' is not a plain identifier");
        for (std::size_t before = 0; before < i; ++before)
            if (fields[before].name() == f.name())
                throw std::logic_error("record class " + name + ": field " + f.name() + " twice");
    }
    // A negative index means the class has no primary key; otherwise it must be a valid index into
    // the fields, as it is used unchecked.
    if (primaryKey >= 0) {
        FieldKind kind = fields[static_cast<std::size_t>(primaryKey)].kind();
        if (kind != FieldKind::Text && kind != FieldKind::OptionalText && kind != FieldKind::Int64)
            throw std::logic_error("record class " + name +
                                   ": a primary key must be text, optional text or int64");
    }
}

std::vector<std::size_t> resolveMappingOrder(const RecordClass& recordClass,
                                             const std::vector<Field>& fields,
                                             const std::vector<std::string>& names) {
    std::vector<std::size_t> order;
    // Without names the order is simply 0, 1, 2 and so on, and it includes fields that have no
    // JSON key. An order built from names never does.
    if (names.empty()) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            order.push_back(i);
        return order;
    }
    // For fields a, b and c with b unmapped, this count is 2. The names {"c", "a"} then give the
    // order {2, 0}, while {"c"} alone gives one entry and is refused at the end.
    std::size_t mapped = 0;
    for (const Field& f : fields)
        mapped += f.jsonKey() ? 1 : 0;
    for (const std::string& name : names) {
        std::size_t i = 0;
        while (i < fields.size() && fields[i].name() != name)
            ++i;
        if (i == fields.size() || !fields[i].jsonKey())
            throw std::logic_error("record class " + recordClass.name() + ": mapping order names " +
                                   name + ", which is no mapped field");
        for (std::size_t seen : order)
            if (seen == i)
                throw std::logic_error("record class " + recordClass.name() +
                                       ": mapping order names " + name + " twice");
        order.push_back(i);
    }
    // The loop admitted only mapped fields and no index twice, so equal counts prove that no
    // mapped field was left out.
    if (order.size() != mapped)
        throw std::logic_error("record class " + recordClass.name() +
                               ": the mapping order must name every mapped field");
    return order;
}

} // namespace internal

} // namespace platform::objectstore
