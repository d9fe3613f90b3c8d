/*
 * Reads and writes OpenVPN configurations by version, and reads the per-protocol records that
 * belong to a version. Only whole configurations can be inserted or deleted here; the protocol
 * records are read only.
 */
#include "ZephBPC/records/repositories/OvpnConfigRepository.h"

#include "ZephBPC/records/models/OvpnConfiguration.h"
#include "ZephBPC/records/models/OvpnConfigurationProtocol.h"

namespace zephbpc {

namespace os = platform::objectstore;

std::shared_ptr<OvpnConfiguration>
OvpnConfigRepository::getOvpnConfiguration(const std::string& version) {
    return findFirst<OvpnConfiguration>(os::key("configuration_version") == version);
}

std::shared_ptr<OvpnConfigurationProtocol>
OvpnConfigRepository::getOvpnConfigurationProtocol(const std::string& version,
                                                   const std::string& protocol) {
    // The version condition goes in first and protocolLinkPredicate extends it with the protocol,
    // so a record of another version cannot match merely because its protocol does.
    return findFirst<OvpnConfigurationProtocol>(
        protocolLinkPredicate(os::key("configuration_version") == version, protocol));
}

void OvpnConfigRepository::insertOvpnConfiguration(const std::shared_ptr<OvpnConfiguration>& record,
                                                   const DatabaseCompletion& completion) {
    insertRecords(std::vector{record}, DatabaseError::OVPNConfiguration, std::nullopt, completion);
}

bool OvpnConfigRepository::deleteOvpnConfiguration(const OvpnConfiguration& record) {
    return deleteRecord(record, std::nullopt);
}

} // namespace zephbpc
