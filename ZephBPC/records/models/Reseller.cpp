/*
 * Describes the reseller to the object store; resellerId is the key, while resellerUId, a text, is
 * stored as a plain field.
 */
#include "ZephBPC/records/models/Reseller.h"

namespace zephbpc {

const platform::objectstore::RecordClass& Reseller::descriptor() {
    static const platform::objectstore::RecordClass cls =
        describe("Reseller")
            .field("resellerId", &Reseller::resellerId)
            .field("resellerUId", &Reseller::resellerUId)
            .field("active", &Reseller::active)
            .primaryKey("resellerId")
            .build();
    return cls;
}

} // namespace zephbpc
