#pragma once

#include "platform/objectstore/Value.h"

#include <vector>

namespace zephbpc {

// Which records a write of a record graph stores: what the graph reaches through links and
// lists, found class by class.
class RecordReach {
public:
    // Whether records of `from` can reach records of `to` (or are of it). Safe from any thread.
    static bool reaches(const platform::objectstore::RecordClass& from,
                        const platform::objectstore::RecordClass& to);
    // The records of class `to` among `records` and everything they reach, each once.
    static std::vector<platform::objectstore::Record*>
    recordsOf(const platform::objectstore::RecordClass& to,
              const platform::objectstore::RecordList& records);
};

} // namespace zephbpc
