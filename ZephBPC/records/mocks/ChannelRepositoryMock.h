/*
 * Stands in for the channel repository with two working queries, the full list and the lookup by
 * id. The remaining overrides fill out the interface: the filtered queries and the insert ignore
 * their arguments, and the delete reports success without touching the inventory.
 */
#pragma once

#include "ZephBPC/records/mocks/RepositoryMock.h"
#include "ZephBPC/records/repositories/ChannelRepositoryProtocol.h"

namespace zephbpc {

// Answers the channel list and the record lookup from the mock inventory.
class ChannelRepositoryMock : public RepositoryMock, public ChannelRepositoryProtocol {
public:
    void getChannels(const CoreModelsCompletion<zephcore::ZephChannel>& completion) override;
    // The empty body leaves the completion uncalled, here and in the filtered queries below, so a
    // test that waits for a reply must use getChannels.
    void getChannel(std::int64_t, const CoreModelCompletion<zephcore::ZephChannel>&) override {}
    void getChannelsByProtocol(const std::string&,
                               const CoreModelsCompletion<zephcore::ZephChannel>&) override {}
    void getChannelsByPackage(const std::string&,
                              const CoreModelsCompletion<zephcore::ZephChannel>&) override {}
    void getChannelsByPackageAndGroup(const std::string&, const std::string&,
                                      const CoreModelsCompletion<zephcore::ZephChannel>&) override {
    }
    void getChannelsByGroup(const std::string&,
                            const CoreModelsCompletion<zephcore::ZephChannel>&) override {}
    void
    getChannelsByPackageAndProtocols(const std::string&, const std::string&,
                                     const CoreModelsCompletion<zephcore::ZephChannel>&) override {}

    std::shared_ptr<Channels> findChannel(std::int64_t channelId) override;
    void insertChannels(const std::vector<std::shared_ptr<Channels>>&,
                        const DatabaseCompletion&) override {}
    // The record stays in the inventory, so findChannel can still return it after this has
    // answered true.
    bool deleteChannel(const Channels&) override { return true; }
};

} // namespace zephbpc
