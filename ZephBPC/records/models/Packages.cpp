/*
 * Describes a package to the object store: its key and limits as plain values, then links to the
 * protocols, channels, countries, cities, purposes and custom attributes it takes in. Predicates
 * address these fields by the strings given here, as the channel lookups do with
 * protocols.protocol, so a renamed string must be changed there too.
 */
#include "ZephBPC/records/models/Packages.h"

#include "ZephBPC/records/models/Channels.h"
#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/CustomAttributeObjects.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/models/Purposes.h"

namespace zephbpc {

const platform::objectstore::RecordClass& Packages::descriptor() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; C++ runs this initialisation once even if several threads call at the same time.
    static const platform::objectstore::RecordClass cls =
        describe("Packages")
            .field("packageId", &Packages::packageId)
            .field("name", &Packages::name)
            .field("multi_login", &Packages::multi_login)
            .field("session_limit", &Packages::session_limit)
            .field("bandwidth", &Packages::bandwidth)
            .field("accounts", &Packages::accounts)
            .field("concurrent_users", &Packages::concurrent_users)
            .field("protocols", &Packages::protocols)
            .field("channels", &Packages::channels)
            .field("countries", &Packages::countries)
            .field("cities", &Packages::cities)
            .field("purposes", &Packages::purposes)
            .field("custom_attributes", &Packages::custom_attributes)
            .field("active", &Packages::active)
            .primaryKey("packageId")
            .build();
    return cls;
}

} // namespace zephbpc
