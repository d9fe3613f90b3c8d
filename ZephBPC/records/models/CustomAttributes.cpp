/*
 * Describes the CustomAttributes record class, a value with its definition link.
 */
#include "ZephBPC/records/models/CustomAttributes.h"

#include "ZephBPC/records/models/MasterCustomAttributes.h"

namespace zephbpc {

const platform::objectstore::RecordClass& CustomAttributes::descriptor() {
    // No primary key is declared, unlike in CustomAttributeObjects, so nothing here identifies a
    // single record.
    static const platform::objectstore::RecordClass cls =
        describe("CustomAttributes")
            .field("masterCustomAttributes", &CustomAttributes::masterCustomAttributes)
            .field("value", &CustomAttributes::value)
            .build();
    return cls;
}

} // namespace zephbpc
