/*
 * Serves channel queries from the mock inventory: the list passes through active(), while the
 * lookup compares only the id, so its predicate does not rule out an inactive channel.
 */
#include "ZephBPC/records/mocks/ChannelRepositoryMock.h"

#include "ZephBPC/records/models/Channels.h"

namespace zephbpc {

using zephcore::ZephChannel;

void ChannelRepositoryMock::getChannels(const CoreModelsCompletion<ZephChannel>& completion) {
    completion(active(mockData()->channels), nullptr);
}

std::shared_ptr<Channels> ChannelRepositoryMock::findChannel(std::int64_t channelId) {
    return firstRecord<Channels>(
        kept(mockData()->channels, [&](const ZephChannel& c) { return c.channelId == channelId; }));
}

} // namespace zephbpc
