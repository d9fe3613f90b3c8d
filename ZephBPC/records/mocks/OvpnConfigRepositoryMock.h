/*
 * Stands in for the OpenVPN configuration repository with two lookups that work independently: the
 * protocol lookup does not go through the configuration lookup first.
 */
#pragma once

#include "ZephBPC/records/mocks/RepositoryMock.h"
#include "ZephBPC/records/repositories/OvpnConfigurationRepositoryProtocol.h"

namespace zephbpc {

// Answers the OpenVPN configuration lookups from the mock inventory.
class OvpnConfigRepositoryMock : public RepositoryMock, public OvpnConfigurationRepositoryProtocol {
public:
    std::shared_ptr<OvpnConfiguration> getOvpnConfiguration(const std::string& version) override;
    std::shared_ptr<OvpnConfigurationProtocol>
    getOvpnConfigurationProtocol(const std::string& version, const std::string& protocol) override;
    // The configuration is not kept and the completion is not called, so both lookups answer as
    // before.
    void insertOvpnConfiguration(const std::shared_ptr<OvpnConfiguration>&,
                                 const DatabaseCompletion&) override {}
    bool deleteOvpnConfiguration(const OvpnConfiguration&) override { return true; }
};

} // namespace zephbpc
