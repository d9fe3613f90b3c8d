/*
 * Abstract interface to stored OpenVPN configurations and their per-protocol records. Both lookups
 * return the record directly, and inserting reports through a completion.
 */
#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

struct OvpnConfiguration;
// A stored record type, despite a name that resembles the Protocol suffix of the interfaces.
struct OvpnConfigurationProtocol;

// The stored OpenVPN configurations, by version and protocol.
class OvpnConfigurationRepositoryProtocol {
public:
    virtual ~OvpnConfigurationRepositoryProtocol() = default;
    virtual std::shared_ptr<OvpnConfiguration> getOvpnConfiguration(const std::string& version) = 0;
    // Needs both values, since the version alone does not pick out one protocol's record.
    virtual std::shared_ptr<OvpnConfigurationProtocol>
    getOvpnConfigurationProtocol(const std::string& version, const std::string& protocol) = 0;
    virtual void insertOvpnConfiguration(const std::shared_ptr<OvpnConfiguration>& record,
                                         const DatabaseCompletion& completion) = 0;
    // True once the delete is committed.
    virtual bool deleteOvpnConfiguration(const OvpnConfiguration& record) = 0;
};

} // namespace zephbpc
