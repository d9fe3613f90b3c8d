#pragma once

#include "ZephBPC/records/repositories/OvpnConfigurationRepositoryProtocol.h"
#include "ZephBPC/services/OvpnConfigurationServiceProtocol.h"
#include "ZephBPC/services/ProtocolsServiceProtocol.h"

#include <memory>
#include <string>

namespace zephbpc {

struct OvpnConfigurationProtocol;
struct Protocols;

// The OpenVPN configurations, keyed by version (compared exactly; absent: the empty version),
// each with one link per protocol holding that protocol's configuration text.
//
//   added:    when no configuration has the version, a new record with a link per protocol
//             entry (whatever its flags; without protocol when none of that name is stored)
//   updated:  per protocol entry of a stored protocol: marked added, its stored link takes the
//             entry's text (or a new link is made); marked updated or deleted, its stored link
//             takes the text and, when deleted, becomes inactive; it stays when "deleted" is
//             set too
//   deleted:  the stored record is deleted
// The configuration texts are stored as sent; whoever hands them to the VPN engine must check
// them. No update kind is recorded.
class OvpnConfigService : public OvpnConfigurationServiceProtocol {
public:
    OvpnConfigService(std::shared_ptr<OvpnConfigurationRepositoryProtocol> repository,
                      std::shared_ptr<ProtocolsServiceProtocol> protocolService);

    const std::vector<std::shared_ptr<OvpnConfiguration>>& allUpdateobjects() const {
        return allUpdateobjects_;
    }

    std::vector<std::shared_ptr<OvpnConfiguration>>
    applyOvpnConfigurations(const std::optional<ModelList<OvpnConfigurationModel>>& entries,
                            int& failureCounter) override;

private:
    void addOvpnConfiguration(const OvpnConfigurationModel& entry, int& processedCount);
    void updateOvpnConfiguration(const OvpnConfigurationModel& entry, int& processedCount,
                                 int& failureCounter);
    // The stored link of the configuration entry's version to the protocol entry's protocol
    // refreshed from the entries, made inactive when asked, and stored at once.
    void refreshLink(OvpnConfiguration& copy, const OvpnConfigurationProtocol& stored,
                     const ProtocolsModel& protocolEntry, const OvpnConfigurationModel& entry,
                     const std::shared_ptr<Protocols>& protocol, bool deactivate,
                     int& failureCounter);
    void insert(const std::shared_ptr<OvpnConfiguration>& record, int& processedCount);

    const std::shared_ptr<OvpnConfigurationRepositoryProtocol> repository_;
    const std::shared_ptr<ProtocolsServiceProtocol> protocolService_;
    std::vector<std::shared_ptr<OvpnConfiguration>> allUpdateobjects_;
};

} // namespace zephbpc
