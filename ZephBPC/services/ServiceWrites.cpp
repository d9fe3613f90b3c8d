/*
 * Runs the services' writes through one place that turns a missing database or a failed
 * transaction into a printed line and false, so callers need only check the result.
 */
#include "ZephBPC/services/ServiceWrites.h"

#include "ZephBPC/records/Database.h"
#include "ZephBPC/records/DatabaseHelper.h"

#include "platform/log/Log.h"

namespace zephbpc {

bool ServiceWrites::write(const std::function<void(DatabaseTransaction&)>& body) {
    Database* database = DatabaseHelper::databaseInstance();
    if (!database) {
        platform::printLine("Inventory write failed: no database");
        return false;
    }
    // The optional holds a value only when the write failed.
    if (auto error = database->write(body)) {
        platform::printLine("Inventory write failed: " + error->message);
        return false;
    }
    return true;
}

bool ServiceWrites::save(const platform::objectstore::RecordPtr& record) {
    return write([&](DatabaseTransaction& tx) { tx.add(record); });
}

} // namespace zephbpc
