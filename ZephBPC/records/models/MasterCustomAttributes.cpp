/*
 * Describes the MasterCustomAttributes record class, the definitions that custom attribute values
 * link to.
 */
#include "ZephBPC/records/models/MasterCustomAttributes.h"

namespace zephbpc {

const platform::objectstore::RecordClass& MasterCustomAttributes::descriptor() {
    // The key is id, so two definitions may carry the same attribute name.
    static const platform::objectstore::RecordClass cls =
        describe("MasterCustomAttributes")
            .field("id", &MasterCustomAttributes::id)
            .field("attribute", &MasterCustomAttributes::attribute)
            .field("datatype", &MasterCustomAttributes::datatype)
            .field("active", &MasterCustomAttributes::active)
            .primaryKey("id")
            .build();
    return cls;
}

} // namespace zephbpc
