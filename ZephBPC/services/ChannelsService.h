#pragma once

#include "ZephBPC/records/repositories/ChannelRepositoryProtocol.h"
#include "ZephBPC/services/ChannelProtocolDnsServiceProtocol.h"
#include "ZephBPC/services/ChannelsServiceProtocol.h"
#include "ZephBPC/services/DnsServiceProtocol.h"
#include "ZephBPC/services/MasterCustomAttributeService.h"
#include "ZephBPC/services/ProtocolsServiceProtocol.h"
#include "ZephBPC/services/ServiceResults.h"

#include "frameworks/ZephCore/ZephChannel.h"

#include <memory>

namespace zephbpc {

// The channels, keyed by id (absent: 0).
//
//   added:    when no channel has the id, a new record with the entry's name, new custom
//             attributes and, per stored protocol, a link per stored DNS entry; a stored
//             channel is left as it is
//   updated:  the stored record takes the entry's name; custom attributes and links change
//             (its protocol list stays; a link refreshed for an added protocol keeps its
//             state); it stays when "deleted" is set too
//   deleted:  the stored record is deleted (its links and attributes stay stored)
// The repository records the ZephChannel update kind for each committed save or delete.
class ChannelsService : public ChannelsServiceProtocol {
public:
    ChannelsService(std::shared_ptr<ChannelRepositoryProtocol> channelsRepository,
                    std::shared_ptr<ProtocolsServiceProtocol> protocolService,
                    std::shared_ptr<DnsServiceProtocol> dnsService,
                    std::shared_ptr<ChannelProtocolDnsServiceProtocol> channelProtocolDnsService,
                    std::shared_ptr<MasterCustomAttributeService> customAttributeObjService);

    void applyChannel(const ChannelsModel& entry, int& processedCount,
                      int& failureCounter) override;

    // The completion adapters of the channel queries: the result unchanged, or after an error
    // no result and ZephException 7301 holding it.
    static void
    forwardResult(std::optional<std::vector<std::shared_ptr<zephcore::ZephChannel>>> result,
                  const BaseExceptionPtr& error,
                  const ModelsResponse<zephcore::ZephChannel>& response);
    static void forwardResult(std::shared_ptr<zephcore::ZephChannel> result,
                              const BaseExceptionPtr& error,
                              const ModelResponse<zephcore::ZephChannel>& response);

private:
    void save(const std::shared_ptr<Channels>& record, int& processedCount);

    const std::shared_ptr<ChannelRepositoryProtocol> channelsRepository_;
    const std::shared_ptr<ProtocolsServiceProtocol> protocolService_;
    const std::shared_ptr<DnsServiceProtocol> dnsService_;
    const std::shared_ptr<ChannelProtocolDnsServiceProtocol> channelProtocolDnsService_;
    const std::shared_ptr<MasterCustomAttributeService> customAttributeObjService_;
};

} // namespace zephbpc
