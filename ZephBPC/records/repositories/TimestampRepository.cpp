/*
 * Saves a time stamp record and reads it back, raw or as a core model; the model read substitutes
 * an empty model when the fetch yields none.
 */
#include "ZephBPC/records/repositories/TimestampRepository.h"

#include "ZephBPC/records/models/RepoTimestamp.h"

#include "frameworks/ZephCore/ZephTimestamp.h"

namespace zephbpc {

using zephcore::ZephTimestamp;

std::shared_ptr<RepoTimestamp> TimestampRepository::findTimestamp() {
    return findFirst<RepoTimestamp>({});
}

void TimestampRepository::getTimestamp(const CoreModelCompletion<ZephTimestamp>& completion) {
    fetchCoreModels<RepoTimestamp, ZephTimestamp>(
        {}, false,
        [&](std::optional<std::vector<std::shared_ptr<ZephTimestamp>>> models,
            BaseExceptionPtr error) {
            // A non-empty list wins and drops any error. An absent or empty list takes the other
            // branch, which passes the error on.
            if (models && !models->empty())
                completion(models->front(), nullptr);
            else
                completion(std::make_shared<ZephTimestamp>(), std::move(error));
        });
}

void TimestampRepository::insertTimestamp(const std::shared_ptr<RepoTimestamp>& record,
                                          const DatabaseCompletion& completion) {
    // insertRecords takes a list, so the single record is wrapped in one.
    insertRecords(std::vector{record}, DatabaseError::Timestamp, std::nullopt, completion);
}

} // namespace zephbpc
