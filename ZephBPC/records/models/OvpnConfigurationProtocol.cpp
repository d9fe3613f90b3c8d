/*
 * Describes the record that holds the OpenVPN configuration of one protocol, keyed by
 * ovpnConfigurationId.
 */
#include "ZephBPC/records/models/OvpnConfigurationProtocol.h"

#include "ZephBPC/records/models/Protocols.h"

namespace zephbpc {

const platform::objectstore::RecordClass& OvpnConfigurationProtocol::descriptor() {
    // configuration_version is a plain field here, although it is the key of OvpnConfiguration, so
    // the records of several protocols can carry the same version.
    static const platform::objectstore::RecordClass cls =
        describe("OvpnConfigurationProtocol")
            .field("ovpnConfigurationId", &OvpnConfigurationProtocol::ovpnConfigurationId)
            .field("configuration", &OvpnConfigurationProtocol::configuration)
            .field("configuration_version", &OvpnConfigurationProtocol::configuration_version)
            .field("protocols", &OvpnConfigurationProtocol::protocols)
            .field("active", &OvpnConfigurationProtocol::active)
            .primaryKey("ovpnConfigurationId")
            .build();
    return cls;
}

} // namespace zephbpc
