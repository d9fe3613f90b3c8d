#pragma once

#include "ZephBPC/records/repositories/SmartConnectRepositoryProtocol.h"
#include "ZephBPC/services/DnsServiceProtocol.h"
#include "ZephBPC/services/ProtocolsServiceProtocol.h"
#include "ZephBPC/services/SmartConnectProtocolDnsService.h"

#include <memory>

namespace zephbpc {

// Holds what the smart-connect entries would be written with; the document's "smart_connect"
// list is not applied, so it has no behaviour and is not registered in the container.
class SmartConnectService {
public:
    SmartConnectService(std::shared_ptr<SmartConnectRepositoryProtocol> smartConnectRepository,
                        std::shared_ptr<ProtocolsServiceProtocol> protocolService,
                        std::shared_ptr<DnsServiceProtocol> dnsService,
                        std::shared_ptr<SmartConnectProtocolDnsService> smartConnectProtocolDns)
        : smartConnectRepository_(std::move(smartConnectRepository)),
          protocolService_(std::move(protocolService)), dnsService_(std::move(dnsService)),
          smartConnectProtocolDns_(std::move(smartConnectProtocolDns)) {}

private:
    const std::shared_ptr<SmartConnectRepositoryProtocol> smartConnectRepository_;
    const std::shared_ptr<ProtocolsServiceProtocol> protocolService_;
    const std::shared_ptr<DnsServiceProtocol> dnsService_;
    const std::shared_ptr<SmartConnectProtocolDnsService> smartConnectProtocolDns_;
};

} // namespace zephbpc
