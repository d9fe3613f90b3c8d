/*
 * Describes the record class of the country pairing, whose owner field is a text slug, not a
 * number.
 */
#include "ZephBPC/records/models/CountryProtocolDns.h"

#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/records/models/Protocols.h"

namespace zephbpc {

const platform::objectstore::RecordClass& CountryProtocolDns::descriptor() {
    // Built once, on the first call.
    static const platform::objectstore::RecordClass cls =
        describePairing("CountryProtocolDns", "country", &CountryProtocolDns::country);
    return cls;
}

} // namespace zephbpc
