/*
 * Declares the city link lookups on top of BaseRepository. Despite the get in their names, both
 * methods return stored records directly and take no completion, unlike the get methods of
 * ChannelsRepository.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/CityProtocolDnsRepositoryProtocol.h"

namespace zephbpc {

class CityProtocolDnsRepository : public BaseRepository, public CityProtocolDnsRepositoryProtocol {
public:
    std::shared_ptr<CityProtocolDns> getCityProtocolDns(std::int64_t cityId,
                                                        const std::string& protocol,
                                                        std::int64_t dnsId) override;
    std::vector<std::shared_ptr<CityProtocolDns>>
    getCityProtocolDnsList(std::int64_t cityId, const std::string& protocol) override;
};

} // namespace zephbpc
