/*
 * Reads and replaces the inventory's one time stamp record. An update finds the stored record
 * through the repository but runs its own write transaction, and skips it when nothing would
 * change. Both methods call their completion without checking it, so it must not be empty.
 */
#include "ZephBPC/services/TimestampService.h"

#include "ZephBPC/records/Database.h"
#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/models/RepoTimestamp.h"

#include "frameworks/ZephCore/ZephTimestamp.h"
#include "platform/log/Log.h"

namespace zephbpc {

TimestampService::TimestampService(std::shared_ptr<TimestampRepositoryProtocol> localtimpstamp)
    : localtimpstamp(std::move(localtimpstamp)) {}

void TimestampService::readTimestamp(const TimestampCompletion& completion) {
    // The callback holds the completion by reference, so it has to run before this method returns.
    localtimpstamp->getTimestamp(
        [&](std::shared_ptr<zephcore::ZephTimestamp> stamp, BaseExceptionPtr error) {
            if (error)
                completion(std::make_shared<zephcore::ZephTimestamp>(),
                           std::make_shared<ZephException>(7301, zephExceptionDomain, error));
            else
                completion(stamp ? stamp : std::make_shared<zephcore::ZephTimestamp>(), nullptr);
        });
}

void TimestampService::updateTimestamp(const std::shared_ptr<TimestampModel>& timestamp,
                                       const DatabaseCompletion& completion) {
    const auto stored = localtimpstamp->findTimestamp();
    // A missing document or a missing value counts as 0, so a stored 1700 is replaced by 0 rather
    // than kept.
    const std::int64_t value =
        timestamp && timestamp->time_stamp ? *timestamp->time_stamp : std::int64_t(0);
    if (!stored || stored->localTimeStamp == value) {
        completion(std::nullopt);
        return;
    }
    auto replacement = std::make_shared<RepoTimestamp>();
    replacement->localTimeStamp = value;
    // The old record goes in the same transaction, so there is always exactly one.
    Database* database = DatabaseHelper::databaseInstance();
    // Without a database an error is made here, so both failures take the same path: one printed
    // line, then DatabaseError::Timestamp.
    auto error = database ? database->write([&](DatabaseTransaction& tx) {
        tx.remove(*stored);
        tx.add(replacement);
    })
                          : std::optional<platform::Error>(platform::Error(
                                repositoryExceptionDomain, 77310, "Database File Not Exist"));
    if (error)
        platform::printLine("The inventory time stamp was not stored: " + error->message);
    completion(error ? std::optional(DatabaseError::Timestamp) : std::nullopt);
}

} // namespace zephbpc
