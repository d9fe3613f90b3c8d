/*
 * Describes the Datacenters record class, with dataCenterId as the primary key.
 */
#include "ZephBPC/records/models/Datacenters.h"

#include "ZephBPC/records/models/CustomAttributeObjects.h"

namespace zephbpc {

const platform::objectstore::RecordClass& Datacenters::descriptor() {
    // The address fields are optional and take no part in the key, so two data centres may share
    // an ip or hostname.
    static const platform::objectstore::RecordClass cls =
        describe("Datacenters")
            .field("dataCenterId", &Datacenters::dataCenterId)
            .field("name", &Datacenters::name)
            .field("ip", &Datacenters::ip)
            .field("hostname", &Datacenters::hostname)
            .field("custom_attributes", &Datacenters::custom_attributes)
            .field("active", &Datacenters::active)
            .primaryKey("dataCenterId")
            .build();
    return cls;
}

} // namespace zephbpc
