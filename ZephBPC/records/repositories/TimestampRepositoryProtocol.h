#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephcore {
class ZephTimestamp;
}

namespace zephbpc {

struct RepoTimestamp;

class TimestampRepositoryProtocol {
public:
    virtual ~TimestampRepositoryProtocol() = default;
    // The first stored time stamp, or nothing.
    virtual std::shared_ptr<RepoTimestamp> findTimestamp() = 0;
    // The first stored time stamp as a core model, never nothing: an empty one (no positive
    // time) when none is stored or it cannot be read, the latter with the read error.
    virtual void getTimestamp(const CoreModelCompletion<zephcore::ZephTimestamp>& completion) = 0;
    virtual void insertTimestamp(const std::shared_ptr<RepoTimestamp>& record,
                                 const DatabaseCompletion& completion) = 0;
};

} // namespace zephbpc
