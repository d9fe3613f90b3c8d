/*
 * Declares a time stamp repository that reads from the mock inventory and ignores inserts.
 */
#pragma once

#include "ZephBPC/records/mocks/RepositoryMock.h"
#include "ZephBPC/records/repositories/TimestampRepositoryProtocol.h"

namespace zephbpc {

// Answers the time stamp from the mock inventory.
class TimestampRepositoryMock : public RepositoryMock, public TimestampRepositoryProtocol {
public:
    std::shared_ptr<RepoTimestamp> findTimestamp() override;
    void getTimestamp(const CoreModelCompletion<zephcore::ZephTimestamp>& completion) override;
    // The record is dropped, so both reads keep answering with the time stamp of the inventory.
    void insertTimestamp(const std::shared_ptr<RepoTimestamp>&,
                         const DatabaseCompletion&) override {}
};

} // namespace zephbpc
