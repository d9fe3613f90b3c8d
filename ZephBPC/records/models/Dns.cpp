/*
 * Describes the Dns record class, with dnsid as the primary key.
 */
#include "ZephBPC/records/models/Dns.h"

namespace zephbpc {

const platform::objectstore::RecordClass& Dns::descriptor() {
    // The field names are the same as the member names. Two entries with equal hostname and type
    // remain distinct records as long as their dnsid differs.
    static const platform::objectstore::RecordClass cls = describe("Dns")
                                                              .field("hostname", &Dns::hostname)
                                                              .field("type", &Dns::type)
                                                              .field("dnsid", &Dns::dnsid)
                                                              .field("active", &Dns::active)
                                                              .primaryKey("dnsid")
                                                              .build();
    return cls;
}

} // namespace zephbpc
