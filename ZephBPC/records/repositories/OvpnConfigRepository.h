/*
 * Declares the OpenVPN configuration repository on top of BaseRepository. The class name is
 * shorter than that of the interface it implements, OvpnConfigurationRepositoryProtocol, which
 * matters when searching for one from the other.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/OvpnConfigurationRepositoryProtocol.h"

namespace zephbpc {

class OvpnConfigRepository : public BaseRepository, public OvpnConfigurationRepositoryProtocol {
public:
    std::shared_ptr<OvpnConfiguration> getOvpnConfiguration(const std::string& version) override;
    std::shared_ptr<OvpnConfigurationProtocol>
    getOvpnConfigurationProtocol(const std::string& version, const std::string& protocol) override;
    void insertOvpnConfiguration(const std::shared_ptr<OvpnConfiguration>& record,
                                 const DatabaseCompletion& completion) override;
    bool deleteOvpnConfiguration(const OvpnConfiguration& record) override;
};

} // namespace zephbpc
