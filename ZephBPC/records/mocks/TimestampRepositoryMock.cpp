/*
 * Serves the mock inventory's one time stamp, either as a record or as the core model.
 */
#include "ZephBPC/records/mocks/TimestampRepositoryMock.h"

#include "ZephBPC/records/models/RepoTimestamp.h"

namespace zephbpc {

std::shared_ptr<RepoTimestamp> TimestampRepositoryMock::findTimestamp() {
    auto timestamp = mockData()->timestamp;
    if (!timestamp)
        return nullptr;
    return firstRecord<RepoTimestamp>(std::vector{timestamp});
}

void TimestampRepositoryMock::getTimestamp(
    const CoreModelCompletion<zephcore::ZephTimestamp>& completion) {
    auto timestamp = mockData()->timestamp;
    // An absent time stamp gives a default-constructed model here, where findTimestamp gives null.
    completion(timestamp ? timestamp : std::make_shared<zephcore::ZephTimestamp>(), nullptr);
}

} // namespace zephbpc
