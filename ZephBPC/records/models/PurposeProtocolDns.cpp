/*
 * Describes the purpose link record: describePairing supplies the shared fields and the id key,
 * and this class adds purposeId as the owner.
 */
#include "ZephBPC/records/models/PurposeProtocolDns.h"

#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/records/models/Protocols.h"

namespace zephbpc {

const platform::objectstore::RecordClass& PurposeProtocolDns::descriptor() {
    static const platform::objectstore::RecordClass cls =
        describePairing("PurposeProtocolDns", "purposeId", &PurposeProtocolDns::purposeId);
    return cls;
}

} // namespace zephbpc
