/*
 * Puts the time stamp interface on top of BaseRepository: a raw lookup, a core model read that
 * reports through a completion, and an insert of a single record.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/TimestampRepositoryProtocol.h"

namespace zephbpc {

class TimestampRepository : public BaseRepository, public TimestampRepositoryProtocol {
public:
    std::shared_ptr<RepoTimestamp> findTimestamp() override;
    void getTimestamp(const CoreModelCompletion<zephcore::ZephTimestamp>& completion) override;
    void insertTimestamp(const std::shared_ptr<RepoTimestamp>& record,
                         const DatabaseCompletion& completion) override;
};

} // namespace zephbpc
