/*
 * Describes the CustomAttributeObjects record class, which joins a value to its attribute
 * definition.
 */
#include "ZephBPC/records/models/CustomAttributeObjects.h"

#include "ZephBPC/records/models/MasterCustomAttributes.h"

namespace zephbpc {

const platform::objectstore::RecordClass& CustomAttributeObjects::descriptor() {
    // The key is the value's own customAttributeId, not the id of the definition, so several
    // values can link to one definition.
    static const platform::objectstore::RecordClass cls =
        describe("CustomAttributeObjects")
            .field("customAttributeId", &CustomAttributeObjects::customAttributeId)
            .field("masterCustomAttribute", &CustomAttributeObjects::masterCustomAttribute)
            .field("value", &CustomAttributeObjects::value)
            .field("active", &CustomAttributeObjects::active)
            .primaryKey("customAttributeId")
            .build();
    return cls;
}

} // namespace zephbpc
