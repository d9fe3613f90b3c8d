/*
 * Finds OpenVPN configurations by version, and their protocol entries by version and protocol
 * name, in the mock inventory.
 */
#include "ZephBPC/records/mocks/OvpnConfigRepositoryMock.h"

#include "ZephBPC/records/models/OvpnConfiguration.h"
#include "ZephBPC/records/models/OvpnConfigurationProtocol.h"

namespace zephbpc {

namespace zc = zephcore;

std::shared_ptr<OvpnConfiguration>
OvpnConfigRepositoryMock::getOvpnConfiguration(const std::string& version) {
    return firstRecord<OvpnConfiguration>(
        kept(mockData()->ovpn_configuration, [&](const zc::ZephOvpnConfiguration& c) {
            return c.configuration_version == version;
        }));
}

std::shared_ptr<OvpnConfigurationProtocol>
OvpnConfigRepositoryMock::getOvpnConfigurationProtocol(const std::string& version,
                                                       const std::string& protocol) {
    const std::string name = upper(protocol);
    // Entries are gathered across the configurations and then matched on their own
    // configuration_version, not on that of the configuration that lists them.
    return firstRecord<OvpnConfigurationProtocol>(
        kept(gathered(mockData()->ovpn_configuration, &zc::ZephOvpnConfiguration::protocols),
             [&](const zc::ZephOvpnConfigurationProtocol& p) {
                 // The pointer test has to stay ahead of the name comparison, which dereferences
                 // it; an entry without a protocol is passed over.
                 return p.configuration_version == version && p.protocols &&
                        p.protocols->protocol == name;
             }));
}

} // namespace zephbpc
