/*
 * Describes the Extras record class, keyed by id.
 */
#include "ZephBPC/records/models/Extras.h"

namespace zephbpc {

const platform::objectstore::RecordClass& Extras::descriptor() {
    // An id left at its default of 0 gives each such record the same key.
    static const platform::objectstore::RecordClass cls =
        describe("Extras")
            .field("id", &Extras::id)
            .field("apiUrlJson", &Extras::apiUrlJson)
            .field("activeUrl", &Extras::activeUrl)
            .primaryKey("id")
            .build();
    return cls;
}

} // namespace zephbpc
