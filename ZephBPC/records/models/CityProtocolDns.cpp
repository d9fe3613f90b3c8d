/*
 * Describes the record class of the city pairing, adding cityId to what describePairing sets up.
 */
#include "ZephBPC/records/models/CityProtocolDns.h"

#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/records/models/Protocols.h"

namespace zephbpc {

const platform::objectstore::RecordClass& CityProtocolDns::descriptor() {
    // Built once, on the first call.
    static const platform::objectstore::RecordClass cls =
        describePairing("CityProtocolDns", "cityId", &CityProtocolDns::cityId);
    return cls;
}

} // namespace zephbpc
