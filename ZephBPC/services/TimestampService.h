#pragma once

#include "ZephBPC/network/TimestampModel.h"
#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/ZephException.h"
#include "ZephBPC/records/repositories/TimestampRepositoryProtocol.h"

#include <functional>
#include <memory>

namespace zephcore {
class ZephTimestamp;
}

namespace zephbpc {

// The time stamp of the stored inventory: the one RepoTimestamp record.
class TimestampServiceProtocol {
public:
    using TimestampCompletion =
        std::function<void(std::shared_ptr<zephcore::ZephTimestamp>, ZephExceptionPtr)>;

    virtual ~TimestampServiceProtocol() = default;

    // The stored time stamp; on a read error an empty one and ZephException 7301 holding it.
    virtual void readTimestamp(const TimestampCompletion& completion) = 0;
    // Replaces the stored time stamp by the document's (0 without one) in one transaction,
    // unless it is unchanged or none is stored. The completion is called once: nothing, or
    // DatabaseError::Timestamp after a failed write.
    virtual void updateTimestamp(const std::shared_ptr<TimestampModel>& timestamp,
                                 const DatabaseCompletion& completion) = 0;
};

class TimestampService : public TimestampServiceProtocol {
public:
    explicit TimestampService(std::shared_ptr<TimestampRepositoryProtocol> localtimpstamp);

    const std::shared_ptr<TimestampRepositoryProtocol> localtimpstamp;

    void readTimestamp(const TimestampCompletion& completion) override;
    void updateTimestamp(const std::shared_ptr<TimestampModel>& timestamp,
                         const DatabaseCompletion& completion) override;
};

} // namespace zephbpc
