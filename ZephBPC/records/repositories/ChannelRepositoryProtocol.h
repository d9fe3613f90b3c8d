#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephcore {
class ZephChannel;
}

namespace zephbpc {

struct Channels;

// The questions about channels: active records as core models, and the stored record lookup.
class ChannelRepositoryProtocol {
public:
    virtual ~ChannelRepositoryProtocol() = default;

    virtual void getChannels(const CoreModelsCompletion<zephcore::ZephChannel>& completion) = 0;
    virtual void getChannel(std::int64_t channelId,
                            const CoreModelCompletion<zephcore::ZephChannel>& completion) = 0;
    virtual void
    getChannelsByProtocol(const std::string& protocol,
                          const CoreModelsCompletion<zephcore::ZephChannel>& completion) = 0;
    virtual void
    getChannelsByPackage(const std::string& packageId,
                         const CoreModelsCompletion<zephcore::ZephChannel>& completion) = 0;
    // The group's channels (in its order) that the package holds too.
    virtual void
    getChannelsByPackageAndGroup(const std::string& packageId, const std::string& groupId,
                                 const CoreModelsCompletion<zephcore::ZephChannel>& completion) = 0;
    virtual void
    getChannelsByGroup(const std::string& groupId,
                       const CoreModelsCompletion<zephcore::ZephChannel>& completion) = 0;
    // The package's channels (in its order) that a link ties to the protocol.
    virtual void getChannelsByPackageAndProtocols(
        const std::string& packageId, const std::string& protocol,
        const CoreModelsCompletion<zephcore::ZephChannel>& completion) = 0;

    virtual std::shared_ptr<Channels> findChannel(std::int64_t channelId) = 0;
    // A committed write records the ZephChannel update kind.
    virtual void insertChannels(const std::vector<std::shared_ptr<Channels>>& records,
                                const DatabaseCompletion& completion) = 0;
    // True once the delete is committed.
    virtual bool deleteChannel(const Channels& record) = 0;
};

} // namespace zephbpc
