/*
 * Describes a purpose to the object store, keyed by purposeId, with links to its countries,
 * protocols, custom attributes and protocol-DNS pairings.
 */
#include "ZephBPC/records/models/Purposes.h"

#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/CustomAttributeObjects.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/models/PurposeProtocolDns.h"

namespace zephbpc {

const platform::objectstore::RecordClass& Purposes::descriptor() {
    // mappingOrder names the same seven fields as the field calls but puts purposeProtocolDns
    // before custom_attributes, so a field added or renamed here has to be changed in both lists.
    static const platform::objectstore::RecordClass cls =
        describe("Purposes")
            .field("purposeId", &Purposes::purposeId)
            .field("name", &Purposes::name)
            .field("countries", &Purposes::countries)
            .field("protocols", &Purposes::protocols)
            .field("custom_attributes", &Purposes::custom_attributes)
            .field("purposeProtocolDns", &Purposes::purposeProtocolDns)
            .field("active", &Purposes::active)
            .mappingOrder({"purposeId", "name", "countries", "protocols", "purposeProtocolDns",
                           "custom_attributes", "active"})
            .primaryKey("purposeId")
            .build();
    return cls;
}

} // namespace zephbpc
