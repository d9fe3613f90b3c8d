#pragma once

#include "ZephBPC/records/DatabaseTransaction.h"

#include "platform/objectstore/Record.h"

#include <functional>
#include <memory>
#include <vector>

namespace zephbpc {

// The write transactions the entity services run themselves (the repositories run their own).
class ServiceWrites {
public:
    // Runs the body in one write transaction of the library's database; true once committed. A
    // failure (or no database) is printed.
    static bool write(const std::function<void(DatabaseTransaction&)>& body);
    // Stores the record, replacing every field of the stored record with its primary key, with
    // the unstored records it reaches; stored records it reaches are only referenced.
    static bool save(const platform::objectstore::RecordPtr& record);
};

} // namespace zephbpc
