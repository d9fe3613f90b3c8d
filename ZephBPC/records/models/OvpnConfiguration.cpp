/*
 * Describes one OpenVPN configuration version to the object store: the version is the primary key,
 * and the protocols list links to the records that hold the configuration of each protocol.
 */
#include "ZephBPC/records/models/OvpnConfiguration.h"

#include "ZephBPC/records/models/OvpnConfigurationProtocol.h"

namespace zephbpc {

const platform::objectstore::RecordClass& OvpnConfiguration::descriptor() {
    static const platform::objectstore::RecordClass cls =
        describe("OvpnConfiguration")
            .field("configuration_version", &OvpnConfiguration::configuration_version)
            .field("protocols", &OvpnConfiguration::protocols)
            .field("active", &OvpnConfiguration::active)
            .primaryKey("configuration_version")
            .build();
    return cls;
}

} // namespace zephbpc
