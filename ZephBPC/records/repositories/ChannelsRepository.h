/*
 * Declares the store-backed channel lookups. The get methods answer with core models through a
 * completion, while the last three methods take or return stored records.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/ChannelRepositoryProtocol.h"

namespace zephbpc {

class ChannelsRepository : public BaseRepository, public ChannelRepositoryProtocol {
public:
    void getChannels(const CoreModelsCompletion<zephcore::ZephChannel>& completion) override;
    void getChannel(std::int64_t channelId,
                    const CoreModelCompletion<zephcore::ZephChannel>& completion) override;
    // This lookup and the ones by package alone or by group alone call the completion before they
    // return, so a caller must not hold a lock that its completion needs as well.
    void
    getChannelsByProtocol(const std::string& protocol,
                          const CoreModelsCompletion<zephcore::ZephChannel>& completion) override;
    void
    getChannelsByPackage(const std::string& packageId,
                         const CoreModelsCompletion<zephcore::ZephChannel>& completion) override;
    // If the group lookup fails, the completion gets nullopt and that error.
    void getChannelsByPackageAndGroup(
        const std::string& packageId, const std::string& groupId,
        const CoreModelsCompletion<zephcore::ZephChannel>& completion) override;
    void getChannelsByGroup(const std::string& groupId,
                            const CoreModelsCompletion<zephcore::ZephChannel>& completion) override;
    void getChannelsByPackageAndProtocols(
        const std::string& packageId, const std::string& protocol,
        const CoreModelsCompletion<zephcore::ZephChannel>& completion) override;

    std::shared_ptr<Channels> findChannel(std::int64_t channelId) override;
    void insertChannels(const std::vector<std::shared_ptr<Channels>>& records,
                        const DatabaseCompletion& completion) override;
    bool deleteChannel(const Channels& record) override;
};

} // namespace zephbpc
